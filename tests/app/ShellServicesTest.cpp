// label: shell
// The shell's wiring to the system's own managers: a click on a notification
// reaches the delegate, and the quit road stops every trigger of new backups.
#include "app/NotificationDelegate.h"
#include "app/ShellServices.h"
#include "triggers/HotKeyManager.h"
#include "triggers/ScheduleManager.h"

#include "fakes/FakeNotificationCenter.h"
#include "fakes/HotKeyFakeService.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace wisp;

TEST(SystemShellServices, NotificationClicksReachTheDelegate)
{
    wisp::test::FakeNotificationCenter center;
    QStringList revealed, opened;
    NotificationDelegate::shared().setActions(
        {[&](const QString& file) { revealed << file; }, [&](const QString& folder) { opened << folder; }});
    ShellServices::system().installNotificationDelegate();

    const QString backup = center.post("Backup", "done", {{"type", "success"}, {"action", "open_backup"},
                                                          {"backupPath", "/tmp/a.zip"}});
    const QString restore = center.post("Restore", "done", {{"type", "restore_success"}, {"action", "open_folder"},
                                                            {"targetPath", "/tmp/project"}});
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
    wisp::test::storeScheduleConfiguration(config);
    wisp::test::ScheduleFakes fakes;
    ScheduleManager::setSharedForTesting(fakes.makeManager());
    ASSERT_TRUE(ScheduleManager::shared().isRunning());
    ASSERT_FALSE(fakes.timers.validTimers().isEmpty());

    auto service = std::make_unique<wisp::test::HotKeyFakeService>();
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
