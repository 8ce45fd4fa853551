// label: registry
#include "store/PermissionManager.h"

#include "platform/linux/FileSystemAccessRecords.h"
#include "store/PermissionAlert.h"
#include "store/UserDefaults.h"
#include "ui/common/PermissionAlertBox.h"

#include "fakes/RegistryFakes.h"
#include "support/ShownMessageBox.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace wisp;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// File-system records whose answers a test can bend: every resolution stale,
// or no new record can be made.
class ScriptedAccessRecords final : public AccessRecords {
public:
    // Applied after a successful resolution only, so a record that fails to resolve still fails
    // instead of turning stale.
    bool forceStale = false;
    bool failMake = false;
    // Counts the requests passed on to the real records. A refused one returns before the
    // increment, and tests set this to 0 after their setup so that it shows renewals alone.
    int made = 0;

    std::optional<QByteArray> makeRecord(const QString& path, QString* error) override
    {
        if (failMake) {
            // The caller may pass no error target, so the text is written only when there is one.
            if (error)
                *error = QStringLiteral("record refused");
            return std::nullopt;
        }
        ++made;
        return real.makeRecord(path, error);
    }
    std::optional<Resolution> resolve(const QByteArray& record, QString* error) override
    {
        auto r = real.resolve(record, error);
        // An empty optional has no flag to change, hence the check before the write.
        if (r && forceStale)
            r->isStale = true;
        return r;
    }
    bool startAccessing(const QString& path) override { return real.startAccessing(path); }
    void stopAccessing(const QString& path) override { real.stopAccessing(path); }
    int accessCount(const QString& path) const override { return real.accessCount(path); }

    // Does the real work and keeps the access counts, so accessCount reports what the manager
    // really opened and released even while the answers above are bent.
    FileSystemAccessRecords real;
};

// Counts matches by searching again one character after each hit, so overlapping matches count
// too: "aa" occurs twice in "aaa". Tests use it where a message must appear an exact number of
// times, not just at least once.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class PermissionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new folder per test keeps saved bookmarks from leaking between tests. The path is kept
        // in a member so that a test can open the same settings file a second time.
        settingsPath = test::TestEnvironment::makeTempDir("settings") + "/settings.json";
        defaults = std::make_unique<UserDefaults>(settingsPath);
    }

    // Builds a manager on raw pointers to the fixture's members, which the fixture goes on owning.
    // A manager must therefore be gone before these are, and one made earlier does not follow when
    // a test replaces defaults.
    std::unique_ptr<PermissionManager> makeManager()
    {
        return std::make_unique<PermissionManager>(
            PermissionManager::Dependencies{defaults.get(), &records, &chooser, &revealer});
    }

    QString settingsPath;
    std::unique_ptr<UserDefaults> defaults;
    ScriptedAccessRecords records;
    test::FakeFolderChooser chooser;
    test::FakeFileRevealer revealer;
};

} // namespace

// Errors pile up in call order and a path that passes adds none, so one list compared at the end
// checks both the wording and which test failed first for each path.
TEST_F(PermissionManagerTest, ValidatePathReportsTheFirstFailingTest)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->hasFullDiskAccess());
    EXPECT_TRUE(manager->hasDocumentsAccess());

    const QString folder = test::TestEnvironment::makeTempDir("ok");
    EXPECT_TRUE(manager->validatePath(folder));
    EXPECT_TRUE(manager->permissionErrors().isEmpty());

    const QString file = folder + "/file.txt";
    ASSERT_TRUE(test::writeFile(file, "x"));
    const QString missing = folder + "/missing";
    EXPECT_FALSE(manager->validatePath(file));
    EXPECT_FALSE(manager->validatePath(missing));
    EXPECT_FALSE(manager->validatePath(QString()));
    // Same order as the three calls above. The empty path is reported as not existing, with
    // nothing after the colon.
    QStringList expected{"Path is not a directory: " + file, "Path does not exist: " + missing,
                         "Path does not exist: "};

    // Root can read a folder whatever its permission bits say, so the unreadable case would not
    // fail for that user and is left out.
    if (::geteuid() != 0) {
        const QString locked = test::TestEnvironment::makeTempDir("locked");
        // With write permission alone the folder still exists and is still a directory, so
        // validation gets past those two tests and stops at the read test.
        QFile::setPermissions(locked, QFile::WriteOwner);
        EXPECT_FALSE(manager->validatePath(locked));
        expected << "No read access to path: " + locked;
        // Gives the owner full rights back, since a folder without read and search permission
        // cannot be listed or emptied later.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(manager->permissionErrors(), expected);
}

// Walks through the outcomes in turn: already readable, chooser cancelled, another folder picked,
// and the wanted folder appearing while the chooser is open. The answer concerns the folder asked
// for, whatever was picked.
TEST_F(PermissionManagerTest, RequestDirectoryAccessAnswersForTheFolderAskedFor)
{
    auto manager = makeManager();
    const QString readable = test::TestEnvironment::makeTempDir("readable");
    EXPECT_TRUE(manager->requestDirectoryAccess(readable));
    // A folder that is already readable is answered without opening the chooser.
    EXPECT_TRUE(chooser.requests.isEmpty());

    const QString parent = test::TestEnvironment::makeTempDir("parent");
    // Not created on purpose: its parent exists, so the chooser is expected to start there.
    const QString wanted = parent + "/wanted";

    // Cancel: false, nothing stored.
    EXPECT_FALSE(manager->requestDirectoryAccess(wanted));
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].prompt, "Select Directory");
    EXPECT_EQ(chooser.requests[0].message, "Please select the directory to grant access to: " + wanted);
    EXPECT_EQ(chooser.requests[0].startDirectory, parent);
    EXPECT_FALSE(defaults->contains(PermissionManager::bookmarkKey));

    // Another folder picked: its record is kept, but the folder asked for is
    // still out of reach, so the answer is false.
    const QString other = test::TestEnvironment::makeTempDir("other");
    chooser.answer = other;
    EXPECT_FALSE(manager->requestDirectoryAccess(wanted));
    EXPECT_TRUE(defaults->dictionary(PermissionManager::bookmarkKey)->contains(other));
    EXPECT_EQ(manager->permissionErrors().last(), "Path does not exist: " + wanted);

    // The folder asked for became reachable while the chooser was open.
    chooser.answer = wanted;
    // The hook creates the folder during the request, so a true answer shows that the path is
    // checked again after the chooser returns. It holds a reference to the local path and must not
    // run once this test body has ended.
    chooser.whileOpen = [&] { QDir().mkpath(wanted); };
    EXPECT_TRUE(manager->requestDirectoryAccess(wanted));
}

TEST_F(PermissionManagerTest, BookmarkMapKeepsOneEntryPerPathAndDiscardsAMapWithNonData)
{
    auto manager = makeManager();
    const QString a = test::TestEnvironment::makeTempDir("a");
    const QString b = test::TestEnvironment::makeTempDir("b");
    EXPECT_TRUE(manager->saveBookmark(QUrl::fromLocalFile(a)));
    EXPECT_TRUE(manager->saveBookmark(QUrl::fromLocalFile(b)));
    // Saving the first folder a second time must replace its entry, leaving two keys rather than
    // three.
    EXPECT_TRUE(manager->saveBookmark(QUrl::fromLocalFile(a)));
    // Keys of a QVariantMap come out sorted, not in the order saved, so the expected list relies
    // on the first path sorting before the second.
    EXPECT_EQ(defaults->dictionary(PermissionManager::bookmarkKey)->keys(), (QStringList{a, b}));

    // One value that is not data makes the whole map count as empty.
    QVariantMap bad = *defaults->dictionary(PermissionManager::bookmarkKey);
    bad.insert("/somewhere", QStringLiteral("not data"));
    defaults->set(PermissionManager::bookmarkKey, bad);
    CaptureStdout();
    manager->restoreSavedBookmarks();
    // The count is 0 although two good records are still in the map: a single bad value rules out
    // its neighbours as well.
    EXPECT_EQ(GetCapturedStdout(), "Restored 0 security-scoped bookmarks\n");
    EXPECT_TRUE(manager->saveBookmark(QUrl::fromLocalFile(b)));
    // This save started from an empty map, so both the bad entry and the good one for the first
    // folder are gone.
    EXPECT_EQ(defaults->dictionary(PermissionManager::bookmarkKey)->keys(), QStringList{b});

    const QString missing = a + "/gone";
    CaptureStdout();
    EXPECT_FALSE(manager->saveBookmark(QUrl::fromLocalFile(missing)));
    // A failed save is reported twice with different wording: the log line says "security-scoped
    // bookmark", the error list just "bookmark".
    EXPECT_TRUE(GetCapturedStdout().starts_with("Failed to save security-scoped bookmark: "));
    EXPECT_TRUE(manager->permissionErrors().last().startsWith("Failed to save bookmark: "));
}

// Gives three saved folders one fate each and checks that a later manager tells them apart: kept
// is opened, replaced is stale, and removed fails to resolve.
TEST_F(PermissionManagerTest, SavedFoldersAreReachedAgainAfterARestart)
{
    const QString kept = test::TestEnvironment::makeTempDir("kept");
    const QString replaced = test::TestEnvironment::makeTempDir("replaced");
    const QString removed = test::TestEnvironment::makeTempDir("removed");
    {
        // The inner scope ends this manager before defaults is replaced below, because it holds a
        // pointer to the old object.
        auto first = makeManager();
        for (const QString& folder : {kept, replaced, removed})
            ASSERT_TRUE(first->saveBookmark(QUrl::fromLocalFile(folder)));
    }
    // Renaming and then creating the folder anew leaves a valid path that leads to a different
    // directory. The record has to notice this, as the path alone looks unchanged.
    ASSERT_TRUE(QDir().rename(replaced, replaced + "-old"));
    ASSERT_TRUE(QDir().mkpath(replaced));
    ASSERT_TRUE(QDir(removed).removeRecursively());

    // A new process: settings read from the file, no access held.
    defaults = std::make_unique<UserDefaults>(settingsPath);
    // Starts with no accesses, as a new process would. It is declared before the manager that uses
    // it and so is destroyed after it.
    ScriptedAccessRecords fresh;
    CaptureStdout();
    // Nothing here calls restoreSavedBookmarks, yet the log holds its messages: the constructor
    // does the restoring, which is why the capture starts before it.
    auto later = std::make_unique<PermissionManager>(
        PermissionManager::Dependencies{defaults.get(), &fresh, &chooser, &revealer});
    const std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Restored access to: " + kept.toStdString() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Bookmark is stale for: " + replaced.toStdString() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to restore bookmark for " + removed.toStdString() + ": "), std::string::npos) << log;
    // Of the three saved folders just one counts as restored; the stale one and the failed one are
    // left out.
    EXPECT_NE(log.find("Restored 1 security-scoped bookmarks\n"), std::string::npos) << log;
    EXPECT_EQ(fresh.accessCount(kept), 1);
    EXPECT_EQ(fresh.accessCount(replaced), 0);
    // A stale bookmark is logged but is no error, so the removed folder accounts for the single
    // entry.
    ASSERT_EQ(later->permissionErrors().size(), 1);
    EXPECT_TRUE(later->permissionErrors()[0].startsWith("Failed to restore bookmark for " + removed + ": "));

    // Restoring again does not pile up accesses.
    later->restoreSavedBookmarks();
    EXPECT_EQ(fresh.accessCount(kept), 1);
    // Destroying the manager must give back the access it holds, bringing the count from 1 to 0.
    later.reset();
    EXPECT_EQ(fresh.accessCount(kept), 0);
}

// Checks the renewal path: the stale record is replaced by a new one for the same path, which is
// then resolved and opened in the same call.
TEST_F(PermissionManagerTest, ProjectFolderReplacedAtItsPathIsRenewedOnce)
{
    auto manager = makeManager();
    const QString folder = test::TestEnvironment::makeTempDir("project");
    const QString destination = test::TestEnvironment::makeTempDir("dest");
    Project project;
    project.name = "P";
    project.path = folder;
    // Saving writes the record into the project itself, where restoreProjectBookmarks later finds
    // it.
    ASSERT_TRUE(manager->saveProjectPathBookmark(project));
    ASSERT_TRUE(manager->saveDestinationBookmark(project, destination));
    EXPECT_TRUE(manager->restoreProjectBookmarks(project));
    EXPECT_EQ(records.accessCount(folder), 1);
    EXPECT_EQ(records.accessCount(destination), 1);

    // Copied before the restore, which overwrites the project's record, so that the two can be
    // compared afterwards.
    const QByteArray oldRecord = *project.pathBookmarkData;
    ASSERT_TRUE(QDir().rename(folder, folder + "-old"));
    ASSERT_TRUE(QDir().mkpath(folder));
    CaptureStdout();
    EXPECT_TRUE(manager->restoreProjectBookmarks(project));
    const std::string log = GetCapturedStdout();
    // One stale message, one save and one restore show a single renewal. A second round would
    // raise the first two counts to 2.
    EXPECT_EQ(occurrences(log, "Project path bookmark is stale for: " + folder.toStdString() + "\n"), 1) << log;
    EXPECT_EQ(occurrences(log, "Saved security-scoped bookmark for project path: " + folder.toStdString()), 1);
    EXPECT_EQ(occurrences(log, "Restored access to project path: " + folder.toStdString()), 1);
    EXPECT_EQ(occurrences(log, "Restored access to destination path for project: P"), 1);
    EXPECT_NE(*project.pathBookmarkData, oldRecord);
    // The folder was opened by the first restore and again by this one, yet the count stays 1, so
    // repeated restores do not stack accesses.
    EXPECT_EQ(records.accessCount(folder), 1);
}

// Guards against endless renewal: if the new record is stale too, the restore gives up and reports
// false for the project folder.
TEST_F(PermissionManagerTest, ARecordStaleAgainAfterRenewalIsNotRenewedAgain)
{
    auto manager = makeManager();
    const QString folder = test::TestEnvironment::makeTempDir("project");
    const QString destination = test::TestEnvironment::makeTempDir("dest");
    Project project;
    project.name = "P";
    project.path = folder;
    BackupConfiguration configuration;
    configuration.destinationPath = destination;
    setBackupConfiguration(project, configuration);
    ASSERT_TRUE(manager->saveProjectPathBookmark(project));
    ASSERT_TRUE(manager->saveDestinationBookmark(project, destination));

    records.forceStale = true;
    // Setup made two records, one for the folder and one for the destination. Clearing the count
    // leaves the renewal alone to be measured.
    records.made = 0;
    CaptureStdout();
    EXPECT_FALSE(manager->restoreProjectBookmarks(project));
    std::string log = GetCapturedStdout();
    // The saved record is stale, one new record is made, and that one is stale as well: two
    // messages for one renewal.
    EXPECT_EQ(occurrences(log, "Project path bookmark is stale for: "), 2) << log;
    EXPECT_EQ(records.made, 1);
    EXPECT_EQ(occurrences(log, "destination"), 0) << log; // destination untouched
    EXPECT_EQ(records.accessCount(folder), 0);

    // Folder fine, destination always stale: renewed once, then reported; the
    // result stays the folder's.
    ScriptedAccessRecords destinationOnly;
    auto second = std::make_unique<PermissionManager>(
        PermissionManager::Dependencies{defaults.get(), &destinationOnly, &chooser, &revealer});
    ASSERT_TRUE(second->saveProjectPathBookmark(project));
    ASSERT_TRUE(second->saveDestinationBookmark(project, destination));
    project.destinationBookmarkData = project.destinationBookmarkData->append('\0'); // damaged: fails to resolve
    CaptureStdout();
    // The result speaks for the project folder, which resolves normally here. The damaged
    // destination record costs one log line and does not turn it to false.
    EXPECT_TRUE(second->restoreProjectBookmarks(project));
    log = GetCapturedStdout();
    EXPECT_EQ(occurrences(log, "Failed to restore destination bookmark: "), 1) << log;
}

// Makes staleness depend on the resolved path, so the project folder restores normally while the
// destination goes through one renewal and is then given up.
TEST_F(PermissionManagerTest, DestinationStaleEveryTimeIsRenewedOnlyOnce)
{
    // Records made for the destination resolve stale, the project folder's do not.
    class StaleDestination final : public AccessRecords {
    public:
        QString destination;
        int made = 0;
        FileSystemAccessRecords real;
        std::optional<QByteArray> makeRecord(const QString& path, QString* error) override
        {
            ++made;
            return real.makeRecord(path, error);
        }
        std::optional<Resolution> resolve(const QByteArray& record, QString* error) override
        {
            auto r = real.resolve(record, error);
            // The comparison uses the path found by the real resolution, so a renewed record for
            // the destination comes back stale as well.
            if (r && r->path == destination)
                r->isStale = true;
            return r;
        }
        bool startAccessing(const QString& path) override { return real.startAccessing(path); }
        void stopAccessing(const QString& path) override { real.stopAccessing(path); }
        int accessCount(const QString& path) const override { return real.accessCount(path); }
    } stale;
    stale.destination = test::TestEnvironment::makeTempDir("dest");
    auto manager = std::make_unique<PermissionManager>(
        PermissionManager::Dependencies{defaults.get(), &stale, &chooser, &revealer});
    const QString folder = test::TestEnvironment::makeTempDir("project");
    Project project;
    project.name = "P";
    project.path = folder;
    BackupConfiguration configuration;
    configuration.destinationPath = stale.destination;
    setBackupConfiguration(project, configuration);
    ASSERT_TRUE(manager->saveProjectPathBookmark(project));
    ASSERT_TRUE(manager->saveDestinationBookmark(project, stale.destination));
    // Drops the two records made by the saves above, so a final count of 1 means one renewal.
    stale.made = 0;

    CaptureStdout();
    EXPECT_TRUE(manager->restoreProjectBookmarks(project));
    const std::string log = GetCapturedStdout();
    // First the saved record and then its replacement are found stale, giving two messages, and no
    // third attempt follows.
    EXPECT_EQ(occurrences(log, "Destination bookmark is stale for project: P\n"), 2) << log;
    EXPECT_EQ(stale.made, 1);
    // A destination that stays stale is not opened, while the folder is open and the result is
    // still true.
    EXPECT_EQ(stale.accessCount(stale.destination), 0);
    EXPECT_EQ(stale.accessCount(folder), 1);
}

TEST_F(PermissionManagerTest, ProjectBookmarkEdgeCases)
{
    auto manager = makeManager();
    const QString destination = test::TestEnvironment::makeTempDir("dest");

    // A destination record but no folder record: false, destination still opened.
    Project noFolder;
    noFolder.name = "N";
    ASSERT_TRUE(manager->saveDestinationBookmark(noFolder, destination));
    // The project was never given a path, so there is no folder to make a record for.
    EXPECT_FALSE(manager->saveProjectPathBookmark(noFolder));
    EXPECT_FALSE(manager->restoreProjectBookmarks(noFolder));
    EXPECT_EQ(records.accessCount(destination), 1);

    // A stale folder record that cannot be renewed: false, destination left alone.
    const QString folder = test::TestEnvironment::makeTempDir("project");
    const QString otherDestination = test::TestEnvironment::makeTempDir("dest2");
    Project project;
    project.path = folder;
    ASSERT_TRUE(manager->saveProjectPathBookmark(project));
    ASSERT_TRUE(manager->saveDestinationBookmark(project, otherDestination));
    // Both switches are set after the saves, since failMake would have refused the setup records
    // too.
    records.forceStale = true;
    records.failMake = true;
    CaptureStdout();
    // The folder record resolves as stale, the renewal is refused, and the restore returns false
    // before it reaches the destination.
    EXPECT_FALSE(manager->restoreProjectBookmarks(project));
    const std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Project path bookmark is stale for: " + folder.toStdString()), std::string::npos);
    EXPECT_NE(log.find("Failed to save project path bookmark: record refused"), std::string::npos);
    EXPECT_EQ(records.accessCount(otherDestination), 0);
    // The reason given by the records, "record refused", must reach both the log and the error
    // list behind the same prefix.
    EXPECT_EQ(manager->permissionErrors().last(), "Failed to save project path bookmark: record refused");
}

namespace {

// Returns the first button whose text matches exactly, or null if there is none. The box keeps
// ownership of the button.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST_F(PermissionManagerTest, PermissionAlertRevealsTheNearestExistingFolder)
{
    PermissionAlertBox box;
    // Registers a box that lives on this test's stack, so it has to be unregistered before the
    // test returns.
    PermissionAlert::install(&box);
    auto manager = makeManager();
    const QString base = test::TestEnvironment::makeTempDir("base");

    manager->showPermissionAlert(base + "/missing/deeper");
    // showPermissionAlert returns without waiting for an answer, so the test has to wait for the
    // box to appear. The QPointer turns null when the box is deleted, which is checked further
    // down.
    QPointer<QMessageBox> alert = test::waitForShownMessageBox();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Permission Required");
    EXPECT_EQ(alert->informativeText(),
              "This app needs access to your project directories to perform backups. Please grant the necessary "
              "permissions in System Preferences.");
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(alert->buttons().size(), 2);
    QAbstractButton* open = buttonNamed(alert, "Open System Preferences");
    QAbstractButton* cancel = buttonNamed(alert, "Cancel");
    ASSERT_TRUE(open);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(alert->buttonRole(open), QMessageBox::AcceptRole);
    EXPECT_EQ(alert->defaultButton(), open);

    cancel->click();
    EXPECT_TRUE(revealer.revealed.isEmpty());
    // Waiting for the deletion also makes sure that the box found next belongs to the second
    // alert.
    ASSERT_TRUE(test::waitUntil([&] { return alert.isNull(); })); // gone once closed

    manager->showPermissionAlert(base + "/missing/deeper");
    alert = test::waitForShownMessageBox();
    ASSERT_TRUE(alert);
    buttonNamed(alert, "Open System Preferences")->click();
    // The search climbs from base/missing/deeper through base/missing, neither of which exists,
    // and stops at base.
    EXPECT_EQ(revealer.revealed, QStringList{base});

    // An empty path has no parent to climb to, so the home folder is the answer.
    EXPECT_EQ(PermissionManager::nearestExistingPath(QString()), QDir::homePath());
    EXPECT_EQ(PermissionManager::nearestExistingPath(base), base);
    // Clears the registration while the local box is still alive; later alerts would otherwise use
    // a dangling pointer.
    PermissionAlert::install(nullptr);
}

TEST_F(PermissionManagerTest, WithoutAnAlertWindowThePermissionAlertIsOnlyLogged)
{
    PermissionAlert::install(nullptr);
    auto manager = makeManager();
    CaptureStdout();
    manager->showPermissionAlert("/nowhere/at/all");
    // Lets pending events run, so that a box shown with a delay would be there for the check
    // below.
    test::spinEventLoop(20);
    EXPECT_NE(GetCapturedStdout().find("Permission Required (no alert window to show it): /nowhere/at/all"),
              std::string::npos);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible());
    EXPECT_TRUE(revealer.revealed.isEmpty());
}
