// label: backup
#include "backup/BackupManager.h"
#include "backup/CloudSyncHandOff.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/BackupTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs a BackupManager on temporary project folders and judges it by what it leaves behind:
// archive contents read back with 7z, history records, requests held by a fake notification center
// and, in places, text printed to stdout. The fixture gives each test a manager with its own
// backup directory, and a derived fixture swaps that manager for one with a permission manager and
// a chooser. Backups finish asynchronously, so a test waits through backUpAndWait or waitUntil
// before it reads results. The history is newest first: index 0 is the backup that ended last.
class BackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before makeManager runs, which copies it into the dependencies.
        backupDirectory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup"));
        manager = makeManager();
    }

    // Sets just the directory and the notification center; the other dependencies keep their
    // initial values. The center is passed as a plain pointer to the fixture's member, so a
    // manager made here must not outlive the fixture.
    std::unique_ptr<BackupManager> makeManager()
    {
        BackupManager::Dependencies deps;
        deps.backupDirectory = backupDirectory;
        deps.notifications = &notifications;
        return std::make_unique<BackupManager>(deps);
    }

    // Each call asks for a temporary parent of its own, so a test can put sibling folders next to
    // the project. A list entry ending in a slash, such as docs/empty/, stands for an empty
    // folder. With an empty list, mkpath still leaves the bare project folder.
    QString makeProjectFolder(const QString& name, const QStringList& files)
    {
        const QString folder = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        makeTree(folder, files);
        return folder;
    }

    // Files in a folder other than the history and the moved-aside copies.
    QStringList archivesIn(const QString& folder) const
    {
        // Files may still be on their way to disk from the background writer; listing before it is
        // idle could give a different answer from run to run.
        BackgroundFileWriter::shared().waitForIdle();
        // Hidden and system entries are asked for too, so a leftover with a dot name or a dangling
        // link cannot escape a test that expects an empty folder.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("backup_history.json"));
        names.sort();
        return names;
    }

    QString backupDirectory;
    FakeNotificationCenter notifications;
    // Declared last and so destroyed first, while the notification center it points to still
    // exists.
    std::unique_ptr<BackupManager> manager;
};

// Every exclusion switch on, a custom pattern, hidden files not wanted, the
// best compression and AES: the archive holds exactly what the filtered
// layout keeps, straight from the project folder.
TEST_F(BackupManagerTest, FilteredLayoutHoldsExactlyTheKeptEntries)
{
    // The names sit at different depths because the filter reaches the top level and the one below
    // it, no deeper: debug.log and only_excluded/a.log go, while src/app/x.log stays. The custom
    // pattern likewise drops both the folder dist and the plain file src/dist.
    const QString folder = makeProjectFolder(
        "MyApp", {"README.md", ".env", ".git/HEAD", ".DS_Store", "node_modules/x/index.js", ".vscode/settings.json",
                  ".idea/ws.xml", "debug.log", "a.tmp", "b.cache", "__MACOSX/x", "dist/bundle.js", "src/main.c",
                  "src/.DS_Store", "src/dist", "src/app/.DS_Store", "src/app/node_modules/m.js", "src/app/x.log",
                  "src/app/.hidden", "docs/empty/", "only_excluded/a.log"});
    // A relative link to a sibling folder still resolves (it would dangle in a
    // scratch copy elsewhere).
    makeTree(QFileInfo(folder).absolutePath() + QStringLiteral("/Shared"), {"lib.c", ".hidden", "x.log"});
    ASSERT_TRUE(QFile::link(QStringLiteral("../Shared/lib.c"), folder + QStringLiteral("/lib.c")));
    // A top-level link to a folder is one item: archived whole, as a copy of
    // the link would have been.
    ASSERT_TRUE(QFile::link(QStringLiteral("../Shared"), folder + QStringLiteral("/vendor")));
    // The exclusion switches are not touched here, because they are on in a fresh configuration;
    // only the custom pattern has to be added.
    BackupConfiguration config;
    config.customExclusions = {"dist"};
    config.compressionLevel = CompressionLevel::best;
    config.usePassword = true;
    // The non-ASCII letter and the space check that the password is encoded the way 7z encodes it
    // and survives as one argument.
    config.password = QStringLiteral("pässword 1");
    config.encryptionMethod = EncryptionMethod::aes256;
    const auto project = makeProject("MyApp", folder, config);

    // A private temporary folder, to see that nothing of the project lands there.
    const QString temporary = TestEnvironment::makeTempDir(QStringLiteral("tmp"));
    // Set after the project folders are made and before the backup starts, so that the check below
    // looks at what the backup itself leaves there.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // Fixes the time stamp in the archive's name: 14:05 on 7 March 2025 becomes 2025-03-07_1405.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
    // No configuration is passed, so the one stored in the project applies; the record's config is
    // compared with it further down. The result is an optional, and an empty one is unequal to
    // true as well, so a backup that never reported back fails here too.
    ASSERT_EQ(backUpAndWait(*manager, project, std::nullopt, QStringLiteral("every switch")), true);
    EXPECT_TRUE(QDir(temporary).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    const QString archive = backupDirectory + QStringLiteral("/MyApp_2025-03-07_1405_every switch.zip");
    ASSERT_TRUE(QFile::exists(archive));
    const ArchiveListing listing = listWith7z(archive, config.password);
    ASSERT_TRUE(listing.ok) << listing.output.toStdString();
    // only_excluded/ loses its one file to the filter but stays as an empty folder. Nothing inside
    // vendor is filtered, since the link counts as a single item: vendor/.hidden and vendor/x.log
    // are there although both would be dropped from an ordinary folder at that depth.
    EXPECT_EQ(listing.entries, (QStringList{"README.md", "docs/empty/", "lib.c", "only_excluded/", "src/app/.DS_Store",
                                            "src/app/.hidden", "src/app/node_modules/m.js", "src/app/x.log",
                                            "src/main.c", "vendor/.hidden", "vendor/lib.c", "vendor/x.log"}))
        << listing.output.toStdString();
    QString output;
    EXPECT_TRUE(testWith7z(archive, config.password, &output)) << output.toStdString();
    // Without this check an archive that was never encrypted would pass the one above.
    EXPECT_FALSE(testWith7z(archive, QStringLiteral("wrong")));

    ASSERT_EQ(manager->backupHistory().size(), 1);
    // Refers into the manager's own list, so it is to be read before another backup changes the
    // history.
    const BackupRecord& record = manager->backupHistory().first();
    EXPECT_TRUE(record.success);
    EXPECT_EQ(record.backupPath, archive);
    EXPECT_EQ(record.sourcePath, folder);
    EXPECT_EQ(record.fileSize, QFileInfo(archive).size());
    EXPECT_EQ(record.config, config);
    EXPECT_FALSE(record.errorMessage.has_value());
    // The archive must be the only file, so no partial or temporary one may remain beside it.
    EXPECT_EQ(archivesIn(backupDirectory), QStringList{QFileInfo(archive).fileName()});
}

// Nothing matches a pattern anywhere: everything is archived under the
// folder's name, hidden items included whatever includeHiddenFiles says.
TEST_F(BackupManagerTest, DirectLayoutKeepsEverythingUnderTheFolderName)
{
    // A hidden name alone is not a pattern match: .env and src/.hidden/x do not switch the archive
    // to the filtered layout, where they would be left out.
    const QString folder = makeProjectFolder("Plain", {".env", "src/main.c", "src/.hidden/x", "empty/"});
    BackupConfiguration config;
    config.destinationPath = folder + QStringLiteral("/backups"); // inside the project
    // The project has no stored configuration here; the one passed as an argument decides the
    // destination.
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Plain", folder), config), true);

    const QStringList made = archivesIn(config.destinationPath);
    ASSERT_EQ(made.size(), 1);
    const ArchiveListing listing = listWith7z(config.destinationPath + QLatin1Char('/') + made.first());
    ASSERT_TRUE(listing.ok) << listing.output.toStdString();
    // The backups folder is missing from the list although it lies inside the source: neither it
    // nor the archive being written there may be packed.
    EXPECT_EQ(listing.entries,
              (QStringList{"Plain/.env", "Plain/empty/", "Plain/src/.hidden/x", "Plain/src/main.c"}))
        << listing.output.toStdString();
}

// Hidden items wanted and the git switch off: the relative layout (a pattern
// matched) keeps .git and .env; the switches still in force leave theirs out.
TEST_F(BackupManagerTest, HiddenItemsWantedAreKeptInTheRelativeLayout)
{
    // .DS_Store and a.log are the matches that bring about the relative layout, so the entries
    // below carry no Dots/ prefix.
    const QString folder = makeProjectFolder("Dots", {".git/HEAD", ".env", ".DS_Store", "a.log", "src/a.c"});
    BackupConfiguration config;
    config.excludeGit = false;
    config.includeHiddenFiles = true;
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Dots", folder), config), true);
    const ArchiveListing listing = listWith7z(manager->backupHistory().first().backupPath);
    EXPECT_EQ(listing.entries, (QStringList{".env", ".git/HEAD", "src/a.c"})) << listing.output.toStdString();
}

// Both files would match a pattern under the initial switches. With the switches off nothing can
// match, so the names start with the folder's own name, Raw/.
TEST_F(BackupManagerTest, EveryExclusionOffGivesTheDirectLayoutWithGitIncluded)
{
    const QString folder = makeProjectFolder("Raw", {".git/HEAD", "a.log"});
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Raw", folder), configurationWithoutExclusions()), true);
    const ArchiveListing listing = listWith7z(manager->backupHistory().first().backupPath);
    EXPECT_EQ(listing.entries, (QStringList{"Raw/.git/HEAD", "Raw/a.log"})) << listing.output.toStdString();
}

// One parameter of the encryption test. The label doubles as the test's name suffix, so it must be
// unique and hold only letters, digits or underscores.
struct EncryptionCase {
    const char* label;
    EncryptionMethod method;
};

// Adds the parameter to the ordinary fixture, so the encryption test gets the same manager and
// folders as the others.
class EncryptedBackup : public BackupManagerTest, public ::testing::WithParamInterface<EncryptionCase> {};

TEST_P(EncryptedBackup, OpensWithThePasswordOnly)
{
    const QString folder = makeProjectFolder("Secret", {"notes.txt", "src/a.c"});
    BackupConfiguration config = configurationWithoutExclusions();
    config.usePassword = true;
    config.password = QStringLiteral("correct horse");
    config.encryptionMethod = GetParam().method;
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Secret", folder), config), true);
    const QString archive = manager->backupHistory().first().backupPath;
    QString output;
    EXPECT_TRUE(testWith7z(archive, config.password, &output)) << output.toStdString();
    // An archive that opens with any password would satisfy the check above, so a wrong one has to
    // be refused.
    EXPECT_FALSE(testWith7z(archive, QStringLiteral("battery staple")));
    const ArchiveListing listing = listWith7z(archive, config.password);
    EXPECT_EQ(listing.entries, (QStringList{"Secret/notes.txt", "Secret/src/a.c"}));
    // Opening with the right password does not show which cipher was used; 7z names the method in
    // its listing, and that tells the two cases apart.
    EXPECT_TRUE(listing.output.contains(GetParam().method == EncryptionMethod::aes256 ? QStringLiteral("AES-256")
                                                                                       : QStringLiteral("ZipCrypto")))
        << listing.output.toStdString();
}

// GoogleTest finds this function through the parameter's namespace, so it has to stay in the same
// one as EncryptionCase. Without it a failure message would show the raw bytes of the struct.
void PrintTo(const EncryptionCase& c, std::ostream* os)
{
    *os << c.label;
}

// The lambda turns the label into the last part of the test name, as in
// Methods/EncryptedBackup.OpensWithThePasswordOnly/aes256, which makes a single case easy to
// filter.
INSTANTIATE_TEST_SUITE_P(Methods, EncryptedBackup,
                         ::testing::Values(EncryptionCase{"aes256", EncryptionMethod::aes256},
                                           EncryptionCase{"zipCrypto", EncryptionMethod::zipCrypto}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BackupManagerTest, StoredPasswordIsIgnoredWithoutUsePassword)
{
    const QString folder = makeProjectFolder("Open", {"a.txt"});
    BackupConfiguration config = configurationWithoutExclusions();
    // The switch alone decides. A password left over in the configuration must not lock the
    // archive, which therefore has to test good without it.
    config.usePassword = false;
    config.password = QStringLiteral("unused");
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Open", folder), config), true);
    QString output;
    EXPECT_TRUE(testWith7z(manager->backupHistory().first().backupPath, QString(), &output)) << output.toStdString();
}

TEST_F(BackupManagerTest, SameNameNeverReplacesAnEarlierOrQueuedArchive)
{
    const QString folder = makeProjectFolder("Twice", {"a.txt"});
    const auto project = makeProject("Twice", folder);
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
    // This archive is finished on disk before the next two are requested, so the test covers a
    // clash with an existing file as well as with a name that is only queued.
    ASSERT_EQ(backUpAndWait(*manager, project, std::nullopt, QStringLiteral("fix")), true);
    const QString first = backupDirectory + QStringLiteral("/Twice_2025-03-07_1405_fix.zip");
    // Kept to show later that the first archive was not rewritten; its name alone would not reveal
    // that.
    const QByteArray firstBytes = readFile(first);
    ASSERT_FALSE(firstBytes.isEmpty());

    // Two more in the same minute, the second asked for while the first waits.
    int done = 0;
    // Adding the bool counts successes only. If either backup failed, done would stay below 2 and
    // the wait would run out.
    manager->performBackup(project, std::nullopt, QStringLiteral("fix"), [&](bool ok) { done += ok; });
    manager->performBackup(project, std::nullopt, QStringLiteral("fix"), [&](bool ok) { done += ok; });
    // Checked before the event loop runs again: both archives are still pending, so the second
    // name cannot be chosen just by looking at the files on disk.
    EXPECT_EQ(manager->pendingArchiveCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, 60000));

    // The numbered copies come first because the list is sorted by character and the space before
    // the bracket sorts ahead of the dot in .zip.
    EXPECT_EQ(archivesIn(backupDirectory),
              (QStringList{"Twice_2025-03-07_1405_fix (2).zip", "Twice_2025-03-07_1405_fix (3).zip",
                           "Twice_2025-03-07_1405_fix.zip"}));
    EXPECT_EQ(readFile(first), firstBytes);
    ASSERT_EQ(manager->backupHistory().size(), 3);
    // Indexes 0 and 1 are the two queued backups; each record must carry its own path.
    EXPECT_NE(manager->backupHistory()[0].backupPath, manager->backupHistory()[1].backupPath);
}

TEST_F(BackupManagerTest, LongDescriptionKeepsEveryCopyWithin255Bytes)
{
    const QString folder = makeProjectFolder("Long", {"a.txt"});
    const auto project = makeProject("Long", folder);
    const QString description = QString(300, QChar(0x00E9)); // 600 bytes
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
    // The second run, in the same fixed minute and with the same description, needs a copy number,
    // which has to fit within the limit as well.
    ASSERT_EQ(backUpAndWait(*manager, project, std::nullopt, description), true);
    ASSERT_EQ(backUpAndWait(*manager, project, std::nullopt, description), true);
    const QStringList names = archivesIn(backupDirectory);
    ASSERT_EQ(names.size(), 2);
    for (const QString& name : names) {
        // The bytes before the description, Long_2025-03-07_1405_, number 21, and .zip takes 4.
        // That leaves 230, or 115 two-byte letters, for a total of 255. The copy's extra " (2)"
        // takes 4 more and leaves 226, or 113 letters, again 255 in all.
        EXPECT_LE(name.toUtf8().size(), 255);
        // The lower bound makes sure that no more of the description is cut than necessary; a
        // two-byte letter can cost at most one unused byte, as it cannot be split.
        EXPECT_GE(name.toUtf8().size(), 254);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Long_2025-03-07_1405_\u00E9")));
    }
    // Shortening must come out of the description, not off the end, or the copy number would be
    // lost and the two names would clash.
    EXPECT_TRUE(names[0].endsWith(QStringLiteral(" (2).zip")) || names[1].endsWith(QStringLiteral(" (2).zip")));
}

TEST_F(BackupManagerTest, ProjectWithoutStoredConfigurationUsesTheInitialValues)
{
    const QString folder = makeProjectFolder("Fresh", {".git/HEAD", ".env", "main.c"});
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Fresh", folder)), true);
    const BackupRecord& record = manager->backupHistory().first();
    // The record holds the configuration really used, even though neither the project nor the
    // caller supplied one.
    EXPECT_EQ(record.config, BackupConfiguration{});
    EXPECT_TRUE(record.backupPath.startsWith(backupDirectory + QLatin1Char('/')));
    // The initial switches leave out .git and .env. Since .git matched a pattern, the remaining
    // file is stored without the Fresh/ prefix.
    EXPECT_EQ(listWith7z(record.backupPath).entries, QStringList{"main.c"});
}

TEST_F(BackupManagerTest, UnreadableStoredConfigurationFailsInsteadOfUsingDefaults)
{
    const QString folder = makeProjectFolder("Damaged", {"main.c"});
    auto project = makeProject("Damaged", folder);
    // The stored text stays valid JSON and lacks a single key, so it is the conversion to a
    // configuration that fails, not the parsing.
    QJsonObject json = BackupConfiguration{}.toJson();
    json.remove(QStringLiteral("password"));
    project->backupConfigData = QJsonDocument(json).toJson();

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(backUpAndWait(*manager, project), false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Stored backup configuration cannot be read for project: Damaged"), std::string::npos) << out;

    ASSERT_EQ(manager->backupHistory().size(), 1);
    const BackupRecord& record = manager->backupHistory().first();
    EXPECT_FALSE(record.success);
    EXPECT_EQ(record.errorMessage, QStringLiteral("Stored backup configuration cannot be read"));
    // With nothing readable there is no configuration to record; initial values here would suggest
    // that they had been used.
    EXPECT_FALSE(record.config.has_value());
    EXPECT_TRUE(archivesIn(backupDirectory).isEmpty());
    // The request arrives some time after the backup's callback, hence the wait. Unlike a missing
    // source folder, this failure is announced to the user.
    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
    EXPECT_EQ(notifications.requests[0].title, QStringLiteral("Backup Failed"));
}

TEST_F(BackupManagerTest, OutcomesWithoutAnArchive)
{
    // No name: nothing at all.
    auto nameless = makeProject("x", "/tmp");
    // The name is optional in the project; without one the backup ends before a history record is
    // made.
    nameless->name.reset();
    EXPECT_EQ(backUpAndWait(*manager, nameless), false);
    EXPECT_TRUE(manager->backupHistory().isEmpty());

    // Missing folder: the record carries the configuration argument (none),
    // not the stored one; no notification.
    BackupConfiguration stored;
    stored.defaultDescription = QStringLiteral("stored");
    EXPECT_EQ(backUpAndWait(*manager, makeProject("Gone", "/nonexistent/Gone", stored)), false);
    ASSERT_EQ(manager->backupHistory().size(), 1);
    EXPECT_EQ(manager->backupHistory()[0].errorMessage, QStringLiteral("Source directory does not exist"));
    EXPECT_FALSE(manager->backupHistory()[0].config.has_value());
    // A failed backup has no archive, so the path stays empty rather than naming a file that was
    // never made.
    EXPECT_EQ(manager->backupHistory()[0].backupPath, QString());

    // A destination that cannot be a folder.
    const QString folder = makeProjectFolder("Blocked", {"a.txt"});
    const QString blocker = TestEnvironment::makeTempDir(QStringLiteral("dest")) + QStringLiteral("/file");
    // A plain file used as a parent folder makes creation fail even for root, which a read-only
    // folder would not.
    ASSERT_TRUE(writeFile(blocker, "not a folder"));
    BackupConfiguration config;
    config.destinationPath = blocker + QStringLiteral("/sub");
    EXPECT_EQ(backUpAndWait(*manager, makeProject("Blocked", folder), config), false);
    ASSERT_EQ(manager->backupHistory().size(), 2);
    // Only the fixed start of the message is compared, as more text follows the colon.
    EXPECT_TRUE(manager->backupHistory()[0].errorMessage->startsWith(
        QStringLiteral("Failed to create destination directory: ")))
        << manager->backupHistory()[0].errorMessage->toStdString();
    // Here the configuration was passed as an argument, so it appears in the record, unlike in the
    // missing folder case above.
    EXPECT_EQ(manager->backupHistory()[0].config, config);

    spinEventLoop(100); // failures notify nothing here: no event to wait for, none may come
    EXPECT_TRUE(notifications.requests.isEmpty());
}

// The folder and destination access roads, with a real permission manager on
// temporary settings and a folder chooser the test answers.
class BackupPermissionTest : public BackupManagerTest, protected PermissionWorld {
protected:
    // The base SetUp has to come first, since it chooses the backup directory reused here. The
    // manager it builds is then replaced by one that also knows the permission manager and the
    // readability check.
    void SetUp() override
    {
        BackupManagerTest::SetUp();
        BackupManager::Dependencies deps;
        deps.backupDirectory = backupDirectory;
        deps.notifications = &notifications;
        deps.permissions = permissions.get();
        // The list is consulted at the time of the call, so a test can add paths after SetUp. Real
        // file permissions would not do, as root can read everything.
        deps.canReadFolder = [this](const QString& path) { return !unreadable.contains(path); };
        manager = std::make_unique<BackupManager>(deps);
    }

    // Runs one backup and returns what it printed.
    std::string backUp(const ProjectPtr& project, std::optional<bool>* result,
                       const std::optional<BackupConfiguration>& config = std::nullopt)
    {
        ::testing::internal::CaptureStdout();
        *result = backUpAndWait(*manager, project, config);
        // GoogleTest allows one stdout capture at a time, so it has to end here before a test
        // calls backUp again.
        return ::testing::internal::GetCapturedStdout();
    }

    // Paths the manager is told it cannot read, whatever the file system says.
    QStringList unreadable;
};

TEST_F(BackupPermissionTest, ReadableFolderAndDefaultDestinationNeverAskForAccess)
{
    const QString folder = makeProjectFolder("Open", {"a.txt"});
    std::optional<bool> result;
    const std::string out = backUp(makeProject("Open", folder), &result);
    EXPECT_EQ(result, true);
    EXPECT_EQ(out.find("No permission to read directory"), std::string::npos) << out;
    // A backup to the default directory must not touch destination access at all, not even to try
    // and fail.
    EXPECT_EQ(out.find("destination bookmark"), std::string::npos) << out;
    EXPECT_TRUE(chooser.requests.isEmpty());
}

TEST_F(BackupPermissionTest, UnreadableFolderIsRepairedOrRecordedAsRefused)
{
    // Access granted through the chooser: the backup goes on and the
    // folder's access record is kept for next time.
    const QString granted = makeProjectFolder("Granted", {"a.txt"});
    // The folder itself remains readable; only the check says otherwise. That is why the archive
    // can really be written once access is granted.
    unreadable << granted;
    const auto project = makeProject("Granted", granted);
    std::optional<bool> result;
    std::string out = backUp(project, &result);
    EXPECT_EQ(result, true);
    EXPECT_NE(out.find("No permission to read directory: " + granted.toStdString()), std::string::npos) << out;
    EXPECT_NE(out.find("Permission granted for backup: " + granted.toStdString()), std::string::npos) << out;
    // The access record is stored in the project object itself, so the second run has to use the
    // same project to find it.
    EXPECT_TRUE(project->pathBookmarkData.has_value());

    // The kept record restores access without asking again.
    chooser.requests.clear();
    // The folder is still listed as unreadable, so this run passes through the repair again, this
    // time by way of the stored record.
    out = backUp(project, &result);
    EXPECT_EQ(result, true);
    EXPECT_NE(out.find("Restored bookmarks for project: Granted"), std::string::npos) << out;
    EXPECT_TRUE(chooser.requests.isEmpty());

    // Refused: something stands at the path that the permission manager
    // cannot validate either, and the user cancels the chooser.
    const QString refused = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QStringLiteral("/Refused");
    // The path must exist, or the backup would end earlier with the missing directory error and
    // never reach the permission step.
    ASSERT_TRUE(writeFile(refused, "not a folder"));
    unreadable << refused;
    BackupConfiguration passed;
    passed.defaultDescription = QStringLiteral("passed");
    out = backUp(makeProject("Refused", refused), &result, passed);
    EXPECT_EQ(result, false);
    EXPECT_NE(out.find("Permission denied for backup: " + refused.toStdString()), std::string::npos) << out;
    // The list was cleared before the second run, which asked nothing, so the one request belongs
    // to the refusal.
    EXPECT_EQ(chooser.requests.size(), 1);
    const BackupRecord& record = manager->backupHistory().first();
    EXPECT_FALSE(record.success);
    EXPECT_EQ(record.errorMessage, QStringLiteral("No permission to read directory"));
    EXPECT_EQ(record.config, passed);
    EXPECT_EQ(record.backupPath, QString());
    // Waits for the two expected requests first and then a little longer, so that a late third one
    // would be caught by the exact count.
    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() >= 2; }));
    spinEventLoop(100); // nothing may follow for the refusal
    EXPECT_EQ(notifications.requests.size(), 2) << "the two successes only";
}

TEST_F(BackupPermissionTest, ChosenDestinationGetsItsAccessRecord)
{
    const QString folder = makeProjectFolder("Dest", {"a.txt"});
    BackupConfiguration config;
    // A folder other than the default one, which is what brings in the destination's access
    // record.
    config.destinationPath = TestEnvironment::makeTempDir(QStringLiteral("dest"));
    auto project = makeProject("Dest", folder, config);
    std::optional<bool> result;
    const std::string out = backUp(project, &result);
    EXPECT_EQ(result, true);
    // The project starts without a stored record, so restoring fails first and a new one is made;
    // the message marks that path.
    EXPECT_NE(out.find("Failed to restore destination bookmark, trying to create new one"), std::string::npos)
        << out;
    EXPECT_TRUE(project->destinationBookmarkData.has_value()) << out;
    EXPECT_TRUE(manager->backupHistory().first().backupPath.startsWith(config.destinationPath + QLatin1Char('/')));
}

TEST_F(BackupManagerTest, FailedArchiveLeavesNoFileAndIsNotified)
{
    const QString folder = makeProjectFolder("Broken", {"a.txt", "b.txt"});
    // A file whose size is not what can be read from it (tests may run as
    // root, so unreadable files are no way to make a backup fail).
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/status"), folder + QStringLiteral("/status")));
    ::testing::internal::CaptureStdout();
    // Without exclusions nothing filters the link out, so the archiver has to read it. The file
    // behind it reports a size of 0 yet delivers text.
    EXPECT_EQ(backUpAndWait(*manager, makeProject("Broken", folder), configurationWithoutExclusions()), false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ZipTool compression failed"), std::string::npos) << out;
    EXPECT_NE(out.find("Zip backup failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("[ZipTool]"), std::string::npos) << "the log says why: " << out;

    // The half-written archive has to be gone as well, or it could later be taken for a usable
    // backup.
    EXPECT_TRUE(archivesIn(backupDirectory).isEmpty()) << archivesIn(backupDirectory).join(", ").toStdString();
    ASSERT_EQ(manager->backupHistory().size(), 1);
    const BackupRecord& record = manager->backupHistory().first();
    EXPECT_EQ(record.errorMessage, QStringLiteral("Backup operation failed"));
    EXPECT_EQ(record.backupPath, QString());
    // Path and size are reset together: a failed record describes no file at all.
    EXPECT_EQ(record.fileSize, 0);
    EXPECT_EQ(record.config, configurationWithoutExclusions());
    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
    EXPECT_EQ(notifications.requests[0].title, QStringLiteral("Backup Failed"));
    EXPECT_EQ(notifications.requests[0].body, QStringLiteral("Failed to backup Broken"));
    EXPECT_EQ(notifications.requests[0].userInfo, (QVariantMap{{"type", "failure"}}));
}

TEST_F(BackupManagerTest, SuccessNotifiesWithTheArchiveAndHandsItToCloudSync)
{
    // Stands in for cloud sync and collects what it is handed. The two flags answer the manager's
    // questions separately, so one can be switched off while the other stays on.
    struct FakeCloud : CloudSyncHandOff {
        bool enabled = true;
        bool onBackup = true;
        QList<BackupRecord> synced;
        bool isEnabled() const override { return enabled; }
        bool syncOnBackup() const override { return onBackup; }
        void syncBackup(const BackupRecord& record) override { synced.append(record); }
    } cloud;
    CloudSyncHandOff::registerFactory([&cloud] { return &cloud; });

    const QString folder = makeProjectFolder("Cloudy", {"a.txt"});
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Cloudy", folder)), true);
    ASSERT_EQ(cloud.synced.size(), 1);
    // The record handed over is the finished one, equal to the history entry, so the receiver can
    // rely on its path and size.
    EXPECT_EQ(cloud.synced[0], manager->backupHistory().first());

    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
    const NotificationRequest& note = notifications.requests[0];
    EXPECT_EQ(note.title, QStringLiteral("Backup Completed"));
    EXPECT_EQ(note.body, QStringLiteral("Successfully backed up Cloudy"));
    EXPECT_TRUE(note.playSound);
    // Equal to its own upper-case form, so the identifier must contain no lower-case letters.
    EXPECT_EQ(note.identifier, note.identifier.toUpper());
    // The exact map matters: a click on the notification gets these values back and needs both the
    // action and the path to open the archive.
    EXPECT_EQ(note.userInfo, (QVariantMap{{"type", "success"},
                                          {"action", "open_backup"},
                                          {"backupPath", manager->backupHistory().first().backupPath}}));

    // Cloud sync stays enabled and only its use after a backup is turned off; the count below must
    // therefore remain at 1.
    cloud.onBackup = false;
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Cloudy", folder)), true);
    EXPECT_EQ(cloud.synced.size(), 1);
    // The registered lambda refers to the local cloud object, so it is replaced before that object
    // goes out of scope; later tests would otherwise be handed a dead pointer.
    CloudSyncHandOff::registerFactory({});
}

TEST_F(BackupManagerTest, SingleBackupLeavesTheWritersLastProgress)
{
    const QString folder = makeProjectFolder("Progress", {"a", "b", "c", "d"});
    QSignalSpy progress(manager.get(), &BackupManager::backupProgressChanged);
    ASSERT_EQ(backUpAndWait(*manager, makeProject("Progress", folder)), true);
    // A single backup leaves the value at 1.0 when it ends, while a batch sets it back to 0 after
    // its closing pause.
    EXPECT_FLOAT_EQ(manager->backupProgress(), 1.0f);
    EXPECT_FALSE(manager->isBackingUp());
}

TEST_F(BackupManagerTest, GuiThreadStaysResponsiveDuringALargeBackup)
{
    // About 48 MB that does not compress.
    const QString folder = makeProjectFolder("Large", {});
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < 48; ++i) {
        // fillRange counts 32-bit values, not bytes: 1,048,576 bytes divided by 4 gives 262,144 of
        // them. Random content keeps the compressor busy and the archive large.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/blob%1.bin").arg(i), chunk));
    }
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;
    int ticks = 0;
    QTimer timer;
    // The default coarse timer may shift its ticks by several percent, which would blur the gaps
    // measured here.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The longest stretch between two ticks is the longest time the event loop was blocked.
        // Since last starts at 0, the wait for the first tick counts too.
        worstGap = std::max(worstGap, now - last);
        last = now;
        ++ticks;
    });
    BackupConfiguration config = configurationWithoutExclusions();
    config.compressionLevel = CompressionLevel::best;
    clock.start();
    timer.start();
    const auto result = backUpAndWait(*manager, makeProject("Large", folder), config, std::nullopt, 300000);
    const qint64 took = clock.elapsed();
    timer.stop();
    ASSERT_EQ(result, true);
    // A tick is due every 20 ms and half of them may be lost. A backup of 2000 ms has 100 due and
    // needs more than 50.
    EXPECT_GT(ticks, took / 20 / 2) << "took " << took << " ms";
    // The tick count alone could hide one long freeze among many punctual ticks, so the worst
    // single gap is limited as well.
    EXPECT_LT(worstGap, 250) << "took " << took << " ms";
}

TEST_F(BackupManagerTest, BatchCountsOnlySuccessesAndPublishesItsProgress)
{
    // Two projects that can succeed enclose two that cannot, which shows that a failure in the
    // middle does not stop the batch.
    const auto a = makeProject("A", makeProjectFolder("A", {"a.txt"}));
    const auto missing = makeProject("Missing", "/nonexistent/Missing");
    auto nameless = makeProject("x", makeProjectFolder("N", {"n.txt"}));
    nameless->name.reset();
    const auto b = makeProject("B", makeProjectFolder("B", {"b.txt"}));

    QList<float> progress;
    QStringList names;
    QObject::connect(manager.get(), &BackupManager::backupProgressChanged, [&](float p) { progress.append(p); });
    QObject::connect(manager.get(), &BackupManager::currentBackupProjectChanged,
                     [&](const QString& n) { names.append(n); });

    QElapsedTimer took;
    took.start();
    std::optional<BackupManager::BatchResult> result;
    manager->backupProjects({a, missing, nameless, b}, QStringLiteral("Schedule"),
                            [&](const BackupManager::BatchResult& r) { result = r; });
    // The busy state is set before backupProjects returns, so a caller sees it without waiting for
    // the event loop.
    EXPECT_TRUE(manager->isBackingUp());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60000));
    // The batch must not end sooner than this, however quickly its projects are dealt with.
    EXPECT_GE(took.elapsed(), 400);
    EXPECT_EQ(result->succeeded, 2);
    // The successful projects keep the order in which they were passed in.
    EXPECT_EQ(result->succeededProjects, (QList<ProjectPtr>{a, b}));
    // With four projects each accounts for a quarter, failed ones included: 0.25, 0.5 and 0.75
    // appear on the way to 1.0.
    EXPECT_TRUE(progress.contains(0.25f));
    EXPECT_TRUE(progress.contains(0.5f));
    EXPECT_TRUE(progress.contains(0.75f));
    EXPECT_EQ(progress.last(), 1.0f);
    // A project without a name is still announced, under a substitute, and a closing entry follows
    // the last project.
    EXPECT_EQ(names, (QStringList{"A", "Missing", "Unknown Project", "B", "Completed"}));
    // The result callback comes before the batch clears its state, so the closing text and the
    // busy flag are still in place here.
    EXPECT_TRUE(manager->isBackingUp());
    EXPECT_EQ(manager->currentBackupProject(), QStringLiteral("Completed"));
    // The description reaches every archive.
    EXPECT_TRUE(manager->backupHistory()[0].backupPath.endsWith(QStringLiteral("_Schedule.zip")));

    // The closing state goes away by itself after a short time; only then are progress and name
    // back at their idle values.
    ASSERT_TRUE(waitUntil([&] { return !manager->isBackingUp(); }, 3000));
    EXPECT_EQ(manager->backupProgress(), 0.0f);
    EXPECT_EQ(manager->currentBackupProject(), QString());
}

TEST_F(BackupManagerTest, EmptyBatch)
{
    std::optional<int> succeeded;
    // Even with nothing to do the callback must come, or a caller waiting for the batch would
    // hang.
    manager->backupProjects({}, std::nullopt, [&](const BackupManager::BatchResult& r) { succeeded = r.succeeded; });
    ASSERT_TRUE(waitUntil([&] { return succeeded.has_value(); }));
    EXPECT_EQ(*succeeded, 0);
    // Progress still reaches 1.0 although no project contributed to it, so a display that follows
    // it sees the batch finish.
    EXPECT_EQ(manager->backupProgress(), 1.0f);
    ASSERT_TRUE(waitUntil([&] { return !manager->isBackingUp(); }, 3000));
}

} // namespace
