// label: registry
#include "store/DataManager.h"

#include "store/PersistenceController.h"
#include "store/ProjectHelpers.h"
#include "util/Clock.h"

#include "fakes/RegistryFakes.h"
#include "support/InstalledLayerHooks.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Captured output is a byte string, so the QString is converted to UTF-8 first. The match is an
// exact, case-sensitive substring, which lets a check name one log line while other messages
// surround it.
bool contains(const std::string& text, const QString& part) { return text.find(part.toStdString()) != std::string::npos; }

// Joins googletest's fixture with StoreWorld, whose members (store, data, hotKeys, chooser,
// records and storePath) the tests use directly. Each test decides when the manager starts:
// makeManager() also waits for the first publish, while startRegistry() alone returns before
// anything has been published.
class DataManagerTest : public ::testing::Test, protected test::StoreWorld {
protected:
    // The manager is not created along with the world, so a test can first put records into the
    // store and then watch what start-up does with them.
    DataManagerTest() : StoreWorld(/*withRegistry=*/false) {}

    // A fatal failure here makes googletest skip the test body, so the tests can use store without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(store); }
    // hooks is a member of this class and is destroyed before the members of the StoreWorld base,
    // so a manager still held in data would outlive it.
    void TearDown() override { data.reset(); } // before the hooks go

    // Builds the manager and lets its first loads publish.
    DataManager* makeManager()
    {
        // The spy needs a live manager and can only be attached after this call. No signal is
        // missed, because the first publish comes in a later turn of the event loop, which runs
        // inside waitUntil(). EXPECT_TRUE is used below since ASSERT_TRUE returns void and would
        // not compile in a function that returns a pointer.
        startRegistry();
        QSignalSpy published(data.get(), &DataManager::projectsChanged);
        EXPECT_TRUE(test::waitUntil([&] { return !published.isEmpty(); }));
        return data.get();
    }

    // Puts a record straight into the context, past addProject() and its duplicate and folder
    // checks, so duplicates, nameless projects and paths that don't exist can be set up. Nothing
    // is saved here; the caller saves once all its records are in.
    ProjectPtr insertStored(const QString& name, const QString& path, qint64 createdSecs)
    {
        ProjectPtr p = store->viewContext().insertProject();
        p->id = QUuid::createUuid();
        // Null and empty differ here: QString() gives a project without a name, while "" would
        // store an empty name.
        p->name = name.isNull() ? std::nullopt : std::optional<QString>(name);
        p->path = path;
        p->isActive = true;
        // Counted from a fixed base so that the order of creation is exact: an offset of 10 gives
        // 1'700'000'010, ten seconds after offset 0.
        p->createdDate = QDateTime::fromSecsSinceEpoch(1'700'000'000 + createdSecs, Qt::UTC);
        return p;
    }

    test::InstalledLayerHooks hooks;
};

} // namespace

TEST_F(DataManagerTest, AddedProjectIsPublishedInALaterTurnWithItsRecordsAndHotKey)
{
    // makeManager() uses up the publish of the first load, so the counter connected below sees
    // only what the adds cause.
    auto manager = makeManager();
    int published = 0;
    QObject::connect(manager, &DataManager::projectsChanged, [&] { ++published; });

    const QString folder = test::TestEnvironment::makeTempDir("alpha");
    const QString destination = test::TestEnvironment::makeTempDir("dest");
    BackupConfiguration configuration;
    configuration.destinationPath = destination;
    configuration.hotKeyEnabled = true;
    configuration.hotKeyModifiers = kHotKeyCommand;
    configuration.hotKeyKeyCode = 11;
    // Start-up makes registrar calls of its own; they are dropped so that the list compared below
    // holds the calls of this add alone.
    hotKeys.calls.clear();

    manager->addProject("Alpha", folder, QStringLiteral("v1.0"), configuration);
    EXPECT_TRUE(manager->projects().isEmpty()); // not yet: published in a later turn
    EXPECT_EQ(published, 0);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 1; }));
    // One add gives exactly one signal, although it saves a record, stores folder records and
    // registers a hot key.
    EXPECT_EQ(published, 1);

    const ProjectPtr p = manager->projects().first();
    EXPECT_FALSE(p->id.isNull());
    EXPECT_EQ(p->name, "Alpha");
    EXPECT_EQ(p->path, folder);
    EXPECT_EQ(p->version, "v1.0");
    EXPECT_TRUE(p->isActive);
    EXPECT_TRUE(p->createdDate);
    EXPECT_FALSE(p->lastBackupDate);
    EXPECT_EQ(backupConfiguration(*p), configuration);
    EXPECT_TRUE(p->pathBookmarkData);
    EXPECT_TRUE(p->destinationBookmarkData);
    // The keys are rebuilt as a set: everything is unregistered, then the enabled key is
    // registered with its key code, 11. Comparing the whole list also shows that there was no
    // second registration.
    EXPECT_EQ(hotKeys.calls, (QStringList{"unregisterAll", "register Alpha 11"}));

    // A project without a configuration has no data and no destination record.
    manager->addProject("Beta", folder, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 2; }));
    const ProjectPtr beta = manager->projects().first(); // newest first
    EXPECT_EQ(beta->name, "Beta");
    EXPECT_FALSE(beta->version);
    EXPECT_FALSE(beta->backupConfigData);
    EXPECT_FALSE(beta->destinationBookmarkData);
    EXPECT_TRUE(beta->pathBookmarkData);
}

// A project is identified by name and path together. The second add repeats both and is turned
// down; "Other" shares only the path and is accepted.
TEST_F(DataManagerTest, SameNameAndPathIsNotAddedTwice)
{
    auto manager = makeManager();
    const QString folder = test::TestEnvironment::makeTempDir("alpha");
    manager->addProject("Alpha", folder, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 1; }));

    // Capturing starts after the first add, so the equality below covers the entire output of the
    // repeated call.
    CaptureStdout();
    manager->addProject("Alpha", folder, std::nullopt, std::nullopt);
    EXPECT_EQ(GetCapturedStdout(), ("Project already exists: Alpha at " + folder + "\n").toStdString());
    EXPECT_TRUE(manager->projectExists("Alpha", folder));
    EXPECT_FALSE(manager->projectExists("alpha", folder)); // exact comparison

    manager->addProject("Other", folder, std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 2; }));
}

// The outcome is returned by the call itself, while the project list follows in a later turn. A
// test of the list must therefore wait, but a test of the outcome need not.
TEST_F(DataManagerTest, AddAndUpdateTellTheCallerWhatBecameOfThem)
{
    auto manager = makeManager();
    const QString folder = test::TestEnvironment::makeTempDir("alpha");
    EXPECT_EQ(manager->addProject("Alpha", folder, std::nullopt, std::nullopt, /*isActive*/ false),
              ProjectSaveOutcome::saved);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 1; }));
    EXPECT_FALSE(manager->projects().first()->isActive);

    CaptureStdout();
    EXPECT_EQ(manager->addProject("Alpha", folder, std::nullopt, std::nullopt), ProjectSaveOutcome::duplicate);
    EXPECT_EQ(manager->addProject("Gone", folder + "/missing", std::nullopt, std::nullopt),
              ProjectSaveOutcome::folderUnavailable);

    // A store that cannot be saved: reported, and the new record is not left
    // behind for the next save to write.
    store->viewContext().failNextSaveForTesting("disk full");
    EXPECT_EQ(manager->addProject("Beta", folder, std::nullopt, std::nullopt), ProjectSaveOutcome::storeFailed);
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Error saving context: disk full")) << log;
    // The injected failure applies to one save, so this one goes through and would write whatever
    // is still pending. A count of 1 in the fetch below is Alpha alone; a leftover Beta would make
    // it 2.
    ASSERT_TRUE(store->viewContext().save());
    EXPECT_EQ(store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending).size(), 1);
    // The permission alert is shown by a queued call.
    const auto visibleAlert = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return true;
        return false;
    };
    // The alert belongs to the "Gone" add above. It is awaited and closed here because an open box
    // stays among the top-level widgets, where another test that searches for a visible box could
    // find it.
    ASSERT_TRUE(test::waitUntil(visibleAlert));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();

    const ProjectPtr alpha = manager->projects().first();
    // The same update is made twice. The first meets the injected failure and the second does not,
    // which shows that a failed update can simply be tried again.
    store->viewContext().failNextSaveForTesting("disk full");
    // Keeps the expected error message out of the test output; the text itself was checked above.
    CaptureStdout();
    EXPECT_EQ(manager->updateProject(alpha, QStringLiteral("Alpha 2"), std::nullopt, std::nullopt, true, std::nullopt),
              ProjectSaveOutcome::storeFailed);
    GetCapturedStdout();
    EXPECT_EQ(manager->updateProject(alpha, QStringLiteral("Alpha 2"), std::nullopt, std::nullopt, true, std::nullopt),
              ProjectSaveOutcome::saved);
}

// Covers both ends of the access request. The chooser first has no answer, which counts as a
// refusal and leads to the alert; then it answers with the folder and the add goes through.
TEST_F(DataManagerTest, UnreachableFolderAsksForAccessAndShowsTheAlertWhenRefused)
{
    auto manager = makeManager();
    const QString missing = test::TestEnvironment::makeTempDir("parent") + "/missing";

    CaptureStdout();
    manager->addProject("Lost", missing, std::nullopt, std::nullopt);
    std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "No permission to access directory: " + missing + "\n")) << log;
    EXPECT_TRUE(contains(log, "Permission denied for: " + missing + "\n")) << log;
    EXPECT_EQ(chooser.requests.size(), 1);
    // Filled in by the polling lambda, which keeps running until the queued call has put the box
    // on screen. Only after that wait may the pointer be used.
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                alert = box;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), "Permission Required");
    alert->close();
    // Lets events still queued run before the checks, so that a project published late would be
    // noticed.
    test::processPendingEvents();
    EXPECT_TRUE(manager->projects().isEmpty());
    // The store is checked as well as the list, since a record could have been inserted without
    // being published.
    EXPECT_EQ(store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending).size(), 0);

    // The folder appears while the chooser is open: access granted, project made.
    chooser.answer = missing;
    // Created inside the callback so that the folder is still absent when addProject() starts and
    // has to be asked for.
    chooser.whileOpen = [&] { QDir().mkpath(missing); };
    CaptureStdout();
    manager->addProject("Lost", missing, std::nullopt, std::nullopt);
    log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Permission granted for: " + missing + "\n")) << log;
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 1; }));
}

// Follows one record through its changes. p points at the managed record itself, so edits made by
// updateProject() can be read through it at once, without waiting for a reload.
TEST_F(DataManagerTest, UpdateDeactivateAndDelete)
{
    auto manager = makeManager();
    const QString folder = test::TestEnvironment::makeTempDir("alpha");
    const QString moved = test::TestEnvironment::makeTempDir("alpha-moved");
    const QString destination = test::TestEnvironment::makeTempDir("dest");
    manager->addProject("Alpha", folder, QStringLiteral("2.0"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 1; }));
    const ProjectPtr p = manager->projects().first();
    // Copied before the update, because the update replaces the bytes in the record.
    const QByteArray firstRecord = *p->pathBookmarkData;

    BackupConfiguration configuration;
    configuration.destinationPath = destination;
    configuration.hotKeyEnabled = true;
    configuration.hotKeyModifiers = kHotKeyControl;
    configuration.hotKeyKeyCode = 12;
    hotKeys.calls.clear();
    // The arguments after the project are name, path, version, isActive and configuration.
    // std::nullopt leaves a name, path, active flag or configuration as it was, but for the
    // version it means "no version", so a caller that wants to keep the label has to pass it
    // again.
    manager->updateProject(p, QStringLiteral("Renamed"), moved, QStringLiteral("3.0"), std::nullopt, configuration);
    // Only the first two calls are compared, as a later reload may add more. Both carry the new
    // name, so the record has already been renamed when its key is exchanged.
    EXPECT_EQ(hotKeys.calls.mid(0, 2), (QStringList{"unregister Renamed", "register Renamed 12"}));
    EXPECT_EQ(p->name, "Renamed");
    EXPECT_EQ(p->path, moved);
    EXPECT_NE(*p->pathBookmarkData, firstRecord);
    EXPECT_TRUE(p->destinationBookmarkData);
    EXPECT_EQ(backupConfiguration(*p), configuration);

    // Only isActive given: the version label is cleared too.
    CaptureStdout();
    QSignalSpy reloaded(manager, &DataManager::projectsChanged);
    manager->updateProject(p, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    // The restore messages are written during a reload. Reading the log before one has happened
    // would let the check for their absence pass without proving anything.
    ASSERT_TRUE(test::waitUntil([&] { return !reloaded.isEmpty(); }));
    const std::string log = GetCapturedStdout();
    EXPECT_FALSE(p->isActive);
    EXPECT_FALSE(p->version);
    EXPECT_EQ(p->name, "Renamed");
    EXPECT_EQ(backupConfiguration(*p), configuration);
    EXPECT_FALSE(contains(log, "restored bookmarks for project")) << log; // inactive projects are skipped
    EXPECT_EQ(manager->activeProjectsCount(), 0);

    // What was saved is what a fresh context reads.
    {
        QString error;
        // A second controller on the same file has its own context and reads from storage.
        // Checking p again would only show the objects in memory.
        auto again = PersistenceController::open(storePath, &error);
        ASSERT_TRUE(again);
        const auto stored = again->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_FALSE(stored[0]->isActive);
        EXPECT_FALSE(stored[0]->version);
        EXPECT_EQ(stored[0]->path, moved);
    }

    // A failing save is logged; the change stays in the context.
    store->viewContext().failNextSaveForTesting("disk full");
    CaptureStdout();
    manager->updateProject(p, std::nullopt, std::nullopt, QStringLiteral("4"), true, std::nullopt);
    EXPECT_TRUE(contains(GetCapturedStdout(), "Error saving context: disk full"));
    // Differs from a failed add, which discards its new record: after a failed update the edits
    // stay pending and the next successful save can write them.
    EXPECT_TRUE(store->viewContext().hasChanges());

    hotKeys.calls.clear();
    manager->deleteProject(p);
    // value(0) gives an empty string when no call was recorded, so the check fails normally where
    // indexing an empty list would not.
    EXPECT_EQ(hotKeys.calls.value(0), "unregister Renamed");
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().isEmpty(); }));
    EXPECT_EQ(store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending).size(), 0);
    EXPECT_TRUE(QDir(moved).exists()); // the folder itself is left alone
}

// Six records go in and four remain. Of the three "App" records at /src/app the one created first
// is kept; "/src/app-2" has another path; the two records without a name stay even though they
// share a path.
TEST_F(DataManagerTest, StartUpRemovesNewerDuplicatesAndKeepsNamelessProjects)
{
    const ProjectPtr older = insertStored("App", "/src/app", 0);
    insertStored("App", "/src/app", 10);
    insertStored("App", "/src/app", 20);
    insertStored("App", "/src/app-2", 5);
    insertStored(QString(), "/src/anon", 1);
    insertStored(QString(), "/src/anon", 2);
    ASSERT_TRUE(store->viewContext().save());
    // Taken before the manager runs, so that the survivor can be recognised as the oldest record
    // and not merely as one of the three.
    const QUuid keptId = older->id;

    CaptureStdout();
    // startRegistry() is used here because makeManager() would wait through the first publish, and
    // the size of 6 would never be recorded.
    DataManager* manager = &startRegistry();
    // Both lists arrive after construction: the first fetch, then the cleaned one.
    QList<int> publishedSizes;
    QObject::connect(manager, &DataManager::projectsChanged,
                     [&] { publishedSizes << int(manager->projects().size()); });
    EXPECT_TRUE(manager->projects().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return publishedSizes.size() >= 2; }));
    const std::string log = GetCapturedStdout();
    // 6 is the list as fetched, 4 the list after the two newer copies are gone. A listener must
    // therefore expect duplicates to show up briefly at start-up.
    EXPECT_EQ(publishedSizes, (QList<int>{6, 4}));
    // Both messages are matched as one string, so two removals in a row are required.
    EXPECT_TRUE(contains(log, "Removing duplicate project: App at /src/app\nRemoving duplicate project: App at /src/app\n"))
        << log;
    EXPECT_TRUE(contains(log, "Removed 2 duplicate projects\n")) << log;

    ASSERT_EQ(manager->projects().size(), 4);
    int apps = 0;
    for (const ProjectPtr& p : manager->projects())
        if (p->path == "/src/app") {
            ++apps;
            EXPECT_EQ(p->id, keptId);
        }
    EXPECT_EQ(apps, 1);

    // A clean store: nothing removed, nothing logged about duplicates.
    restart();
    CaptureStdout();
    manager = makeManager();
    // The lower-case word occurs in the message for each removal as well as in the summary, so one
    // search rules out both.
    EXPECT_FALSE(contains(GetCapturedStdout(), "duplicate"));
    EXPECT_EQ(manager->projects().size(), 4);
}

// Runs through the life of a stored folder record: restored after a restart, renewed when it is
// stale, and failing once the folder is gone. Hot keys are registered again from the saved
// configurations.
TEST_F(DataManagerTest, FolderAccessAndHotKeysComeBackAfterARestart)
{
    const QString folder = test::TestEnvironment::makeTempDir("alpha");
    const QString unreadableConfig = test::TestEnvironment::makeTempDir("beta");
    auto manager = makeManager();
    BackupConfiguration configuration;
    configuration.hotKeyEnabled = true;
    configuration.hotKeyModifiers = kHotKeyCommand;
    configuration.hotKeyKeyCode = 1;
    manager->addProject("Alpha", folder, std::nullopt, configuration);
    manager->addProject("Beta", unreadableConfig, std::nullopt, configuration);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projects().size() == 2; }));
    // Beta's configuration is overwritten with JSON that has the enabled flag but no modifiers or
    // key code. It is set on the record directly because addProject() stores a complete
    // configuration.
    for (const ProjectPtr& p : manager->projects())
        if (p->name == "Beta")
            p->backupConfigData = QByteArray("{\"hotKeyEnabled\": true}");
    manager->saveContext();

    restart();
    // Cleared before the manager is made, so the list holds what start-up registers from the store
    // and not the calls of the two adds.
    hotKeys.calls.clear();
    CaptureStdout();
    manager = makeManager();
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Successfully restored bookmarks for project: Alpha\n")) << log;
    // Access to Alpha's folder is held exactly once after start-up.
    EXPECT_EQ(records.accessCount(folder), 1);
    // Beta's configuration does not read: skipped silently.
    EXPECT_EQ(hotKeys.calls, (QStringList{"unregisterAll", "register Alpha 1"}));

    // Another folder now stands at Alpha's path: the record is stale and is
    // renewed from the path on the next load.
    ASSERT_TRUE(QDir().rename(folder, folder + "-old"));
    ASSERT_TRUE(QDir().mkpath(folder));
    CaptureStdout();
    // One spy serves both reloads: the first wait expects a count of 1 and the second a count of
    // 2, so the earlier signal cannot satisfy the later wait.
    QSignalSpy reloaded(manager, &DataManager::projectsChanged);
    manager->loadProjects();
    ASSERT_TRUE(test::waitUntil([&] { return reloaded.size() == 1; }));
    const std::string second = GetCapturedStdout();
    EXPECT_TRUE(contains(second, "Project path bookmark is stale for: " + folder + "\n")) << second;
    // A stale record is not a failure: after it has been renewed the restore still reports
    // success.
    EXPECT_TRUE(contains(second, "Successfully restored bookmarks for project: Alpha\n")) << second;

    // A folder that is gone fails its restore.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    CaptureStdout();
    manager->loadProjects();
    ASSERT_TRUE(test::waitUntil([&] { return reloaded.size() == 2; }));
    EXPECT_TRUE(contains(GetCapturedStdout(), "Failed to restore bookmarks for project: Alpha\n"));
}

// The paths don't exist on disk; the records are inserted directly, so no folder check stands in
// the way.
TEST_F(DataManagerTest, CountsDatesAndKeys)
{
    const ProjectPtr a = insertStored("A", "/a", 0);
    const ProjectPtr b = insertStored("B", "/b", 1);
    const ProjectPtr c = insertStored("C", "/c", 2);
    c->isActive = false;
    ASSERT_TRUE(store->viewContext().save());
    auto manager = makeManager();

    EXPECT_TRUE(manager->projectsCountText().startsWith("3 ")) << manager->projectsCountText().toStdString();
    EXPECT_EQ(manager->projectsCountText(), "3 projects");
    EXPECT_EQ(manager->activeProjectsCount(), 2);
    // Newest first, the three are C, B, A by their offsets 2, 1 and 0; C is inactive and drops
    // out, leaving B and A.
    EXPECT_EQ(manager->activeProjects(), (QList<ProjectPtr>{b, a}));
    EXPECT_FALSE(manager->latestBackupDate());

    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    // The manager shares these record objects with the context, so the dates count at once, with
    // no save or reload. The later of t and t-50 is t.
    a->lastBackupDate = t;
    c->lastBackupDate = t.addSecs(-50);
    EXPECT_EQ(manager->latestBackupDate(), t);

    // Completed sessions count, unfinished ones do not; on a tie the session's end wins (same value).
    auto finished = store->viewContext().insertBackupSession();
    finished->startTime = t.addSecs(50);
    finished->endTime = t.addSecs(60);
    finished->isCompleted = true;
    auto running = store->viewContext().insertBackupSession();
    running->startTime = t.addSecs(70);
    running->endTime = t.addSecs(500);
    running->isCompleted = false;
    ASSERT_TRUE(store->viewContext().save());
    manager->loadRecentBackupSessions();
    // Both sessions are in the loaded list. The unfinished one is left out only when
    // latestBackupDate() compares the dates.
    ASSERT_TRUE(test::waitUntil([&] { return manager->recentBackupSessions().size() == 2; }));
    EXPECT_EQ(manager->latestBackupDate(), t.addSecs(60));

    // Fixes the time until the end of the test, so the date added to the key is known: 9 March
    // 2024 becomes 20240309, with month and day padded to two digits.
    ScopedTestClock clock(QDateTime(QDate(2024, 3, 9), QTime(23, 30), Qt::UTC));
    EXPECT_EQ(manager->todayKey("todayLastActiveAt"), "todayLastActiveAt_20240309");
}

// Needs no fixture, as it builds its own store and registrar. The raw pointer is kept because
// ownership moves to the shared slot, and the address is what gets compared.
TEST(DataManagerShared, TestsCanReplaceAndResetTheSharedManager)
{
    QString error;
    auto store = PersistenceController::open(test::TestEnvironment::makeTempDir() + "/s.sqlite", &error);
    ASSERT_TRUE(store);
    test::RecordingHotKeyRegistrar hotKeys;
    auto manager = std::make_unique<DataManager>(*store, DataManager::Dependencies{&hotKeys, nullptr});
    DataManager* raw = manager.get();
    DataManager::setSharedForTesting(std::move(manager));
    EXPECT_EQ(&DataManager::shared(), raw);
    // store and hotKeys are locals the shared manager was built on, so it has to be cleared before
    // they go out of scope.
    DataManager::resetForTesting();
}

// The text is trimmed, one leading v is dropped and the rest is trimmed again: "\n\tv\t 2.1 \n"
// becomes "v\t 2.1", then "\t 2.1", then "2.1". A letter that stands alone is kept, and "vv" loses
// only its first. What follows the v is not examined, so "version 3" turns into "ersion 3". Blank
// text gives no version at all.
TEST(ProjectDisplayVersion, TrimsAndDropsALeadingV)
{
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases{
        {std::nullopt, std::nullopt},
        {QString(" v1.2 "), QString("1.2")},
        {QString("V"), QString("V")},
        {QString("v "), QString("v")},
        {QString("version 3"), QString("ersion 3")},
        {QString("1.0"), QString("1.0")},
        {QString("   "), std::nullopt},
        {QString("\n\tv\t 2.1 \n"), QString("2.1")},
        {QString("v\t"), QString("v")},
        {QString("V \t"), QString("V")},
        {QString("vv"), QString("v")},
        {QString("7"), QString("7")},
    };
    for (const auto& [input, expected] : cases) {
        Project p;
        p.version = input;
        EXPECT_EQ(displayVersion(p), expected) << input.value_or("<none>").toStdString();
    }
}
