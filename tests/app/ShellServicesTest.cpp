// label: shell
// The shell's wiring to the system's own managers: the registry is made with
// every hook into the layers above in place, a click on a notification
// reaches the delegate, and the quit road stops every trigger of new backups.
#include "app/NotificationDelegate.h"
#include "app/ShellServices.h"
#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/PermissionAlert.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/ProjectBatchBackup.h"
#include "store/ProjectHotKeyRegistrar.h"
#include "store/UserActivityProbe.h"
#include "util/BackgroundWorker.h"
#include "zip/ZipTool.h"
#include "triggers/DescriptionInputManager.h"
#include "triggers/HotKeyManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/DescriptionInputPanel.h"

#include "fakes/ActivityFakes.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/HotKeyFakeService.h"
#include "support/ScheduleTestSupport.h"
#include "support/ShownMessageBox.h"
#include "support/TestEnvironment.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace wisp;

// Each hook is followed to its far end: a session into the engine's history, an alert to a message
// box on screen, a prompt to its panel. The fakes have to be in place before openStore() and
// createDataManager(), so that the wiring made there meets them and not the desktop.
TEST(SystemShellServices, TheRegistryIsMadeWithEveryHookInPlace)
{
    wisp::test::FakeNotificationCenter center;
    wisp::test::FakeActivityPlatform activity;
    ActivityDetectionManager& detector = activity.installShared();
    HotKeyManager::Dependencies keys;
    keys.service = std::make_unique<wisp::test::HotKeyFakeService>();
    HotKeyManager::resetForTesting(std::move(keys));
    BackupManager::Dependencies engine;
    engine.backupDirectory = wisp::test::TestEnvironment::makeTempDir("backups");
    // The engine gets the address of a local here, so BackupManager is reset at the end of the
    // test while `center` is still alive.
    engine.notifications = &center;
    BackupManager::resetForTesting(engine);

    // The same order as at start-up: the store first, then the data manager. DataManager::shared()
    // is fetched only after both.
    ShellServices::system().openStore();
    ShellServices::system().createDataManager();
    DataManager& data = DataManager::shared();

    // Hot keys and the input watch: the registry reaches the real managers.
    EXPECT_EQ(&ProjectHotKeyRegistrar::shared(), static_cast<ProjectHotKeyRegistrar*>(&HotKeyManager::shared()));
    // The detector was shared before the registry was made. A timer of its own still running here
    // would mean that the registry had not taken over the checks.
    EXPECT_FALSE(detector.isActivityTimerRunning()) << "the registry's tick runs the detector's checks";

    // A backup session reaches the engine.
    const QString folder = wisp::test::TestEnvironment::makeTempDir("Shop");
    ASSERT_TRUE(wisp::test::writeFile(folder + "/main.c", "int main() { return 0; }\n"));
    ASSERT_EQ(data.addProject("Shop", folder, std::nullopt, std::nullopt), ProjectSaveOutcome::saved);
    // The session below is handed data.projects(), so the list must hold the new project by then;
    // an empty list would leave the engine nothing to do.
    ASSERT_TRUE(wisp::test::waitUntil([&] { return data.projects().size() == 1; }));
    std::optional<bool> sessionOk;
    // The optional keeps "not reported yet" apart from "reported a failure": the wait ends on
    // either answer, and only then is the value checked.
    data.runBackupSession(data.projects(), std::nullopt, [&](bool ok) { sessionOk = ok; });
    ASSERT_TRUE(wisp::test::waitUntil([&] { return sessionOk.has_value(); }, 30000));
    EXPECT_TRUE(*sessionOk);
    // One project in the session gives exactly one entry in the engine's history.
    EXPECT_EQ(BackupManager::shared().backupHistory().size(), 1);

    // The windows of the lower layers: the permission alert and the prompt's panel.
    PermissionManager::shared().showPermissionAlert(folder + "/gone");
    // The alert is looked for among the shown windows, because the call above returns nothing to
    // hold on to. The ASSERT keeps text() and close() off a null pointer.
    QMessageBox* alert = wisp::test::waitForShownMessageBox();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Permission Required");
    alert->close();
    DescriptionInputManager& prompt = DescriptionInputManager::shared();
    prompt.show("Shop", "", "", [](const QString&) {}, [] {});
    ASSERT_TRUE(wisp::test::waitUntil([&] { return prompt.panel() != nullptr; }));
    // qobject_cast gives null for a widget of another class, so this also shows that the window
    // factory in place made the real panel.
    EXPECT_TRUE(qobject_cast<DescriptionInputPanel*>(prompt.panel()));
    prompt.cancel();

    // All of this is process-wide and outlives the test. The shared managers are dropped first,
    // then the hooks are replaced by empty ones, so that a later test does not call into this
    // one's objects.
    DescriptionInputManager::resetForTesting();
    DataManager::resetForTesting();
    PermissionManager::resetForTesting();
    PersistenceController::resetForTesting();
    BackupManager::resetForTesting();
    HotKeyManager::resetForTesting();
    ActivityDetectionManager::setSharedForTesting(nullptr);
    ProjectHotKeyRegistrar::setSharedProvider({});
    UserActivityProbe::install(nullptr);
    ProjectBatchBackup::install({});
    PermissionAlert::install(nullptr);
    DescriptionInputManager::installWindowFactory({});
}

TEST(SystemShellServices, NotificationClicksReachTheDelegate)
{
    wisp::test::FakeNotificationCenter center;
    QStringList revealed, opened;
    // The first action takes a file to reveal, the second a folder to open. Both write into locals
    // of this test, which is why the delegate is reset at its end.
    NotificationDelegate::shared().setActions(
        {[&](const QString& file) { revealed << file; }, [&](const QString& folder) { opened << folder; }});
    ShellServices::system().installNotificationDelegate();

    // post() returns the id that click() needs later. "open_backup" should hand its backupPath to
    // the first action, and "open_folder" its targetPath to the second.
    const QString backup = center.post("Backup", "done", {{"type", "success"}, {"action", "open_backup"},
                                                          {"backupPath", "/tmp/a.zip"}});
    const QString restore = center.post("Restore", "done", {{"type", "restore_success"}, {"action", "open_folder"},
                                                            {"targetPath", "/tmp/project"}});
    // This one carries no action and no path. Its click is accepted, but neither list may grow,
    // which the exact comparisons below prove.
    const QString failure = center.post("Backup", "failed", {{"type", "failure"}});
    wisp::test::spinEventLoop(20);
    ASSERT_TRUE(center.click(backup));
    ASSERT_TRUE(center.click(restore));
    ASSERT_TRUE(center.click(failure));
    wisp::test::spinEventLoop(20);
    EXPECT_EQ(revealed, QStringList{"/tmp/a.zip"});
    EXPECT_EQ(opened, QStringList{"/tmp/project"});
    NotificationDelegate::resetForTesting();
}

TEST(SystemShellServices, QuittingStopsTheScheduleAndTheHotKeys)
{
    ScheduleConfiguration config;
    config.isEnabled = true;
    // Stored before the manager is made, so that the manager finds an enabled schedule and is
    // running from the start.
    wisp::test::storeScheduleConfiguration(config);
    wisp::test::ScheduleFakes fakes;
    ScheduleManager::setSharedForTesting(fakes.makeManager());
    // Without a running schedule and a live timer beforehand, the checks after refuseNewJobs()
    // would pass without proving anything.
    ASSERT_TRUE(ScheduleManager::shared().isRunning());
    ASSERT_FALSE(fakes.timers.validTimers().isEmpty());

    auto service = std::make_unique<wisp::test::HotKeyFakeService>();
    // The plain pointer is taken before the service moves into the manager. It stays usable only
    // until HotKeyManager is reset below.
    wisp::test::HotKeyFakeService* keys = service.get();
    HotKeyManager::Dependencies deps;
    deps.service = std::move(service);
    HotKeyManager::resetForTesting(std::move(deps));

    ShellServices::system().refuseNewJobs();
    EXPECT_FALSE(ScheduleManager::shared().isRunning());
    EXPECT_TRUE(fakes.timers.validTimers().isEmpty());
    EXPECT_TRUE(HotKeyManager::shared().isPaused());
    EXPECT_TRUE(keys->isSuspended());

    ScheduleManager::setSharedForTesting(nullptr);
    HotKeyManager::resetForTesting();
}

TEST(SystemShellServices, ARestoreHoldsTheQuitUntilItEnds)
{
    wisp::test::FakeNotificationCenter center;
    const QString project = wisp::test::TestEnvironment::makeTempDir("Shop");
    wisp::test::writeFile(project + "/main.c", "int main() { return 0; }\n");
    const QString archive = wisp::test::TestEnvironment::makeTempDir("archives") + "/Shop_2026-01-01_0900.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(archive, project, true));
    // The file changes after the archive was made, so the old text at the end can only have come
    // from the restore.
    wisp::test::writeFile(project + "/main.c", "changed\n");

    ProjectSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.projectName = "Shop";
    snapshot.sourcePath = project;
    snapshot.backupPath = archive;
    snapshot.timestamp = QDateTime::currentDateTimeUtc();

    std::optional<bool> finished;
    // The return value only says that the restore began; its result arrives later through the
    // callback.
    ASSERT_TRUE(RollbackManager::shared().restoreSnapshot(snapshot, false, true, std::nullopt,
                                                          [&](bool ok) { finished = ok; }));
    // From its first step to its end the quit waits, also while no archive
    // job runs (between the steps, and before the closing notification).
    int idleWorkerSamples = 0;
    // Each round takes one sample and then lets the event loop run for 5 ms, which gives the
    // restore's callback the chance to arrive.
    while (!finished) {
        if (!BackgroundWorker::shared().isBusy()) {
            ++idleWorkerSamples;
            // The worker is idle here but the restore has not ended, so the answer must come from
            // the restore itself and not from the worker's state.
            ASSERT_TRUE(ShellServices::system().archiveJobRunning());
        }
        wisp::test::spinEventLoop(5);
    }
    EXPECT_TRUE(*finished);
    // With no idle sample the assertion in the loop would never have run, and the test would have
    // shown nothing.
    EXPECT_GT(idleWorkerSamples, 0);
    EXPECT_EQ(wisp::test::readFile(project + "/main.c"), "int main() { return 0; }\n");
    ASSERT_TRUE(wisp::test::waitUntil([] { return !ShellServices::system().archiveJobRunning(); }, 5000));
}
