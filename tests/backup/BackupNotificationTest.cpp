// label: backup
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationService.h"
#include "platform/dbus/NotificationCenterDBus.h"
#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// The backup engine's notifications as the desktop's notification service
// receives them, on a private bus.
class BackupNotificationTest : public ::testing::Test {
protected:
    // Puts the manager in front of a real D-Bus client on a bus started for the test. The
    // notification service is not registered here, because its absence is a case of its own.
    void SetUp() override
    {
        QString error;
        // Where no private bus can be started the test is skipped. The skip returns from SetUp and
        // the test body does not run, so the members left null below are not used.
        if (!bus.start(&error))
            GTEST_SKIP() << error.toStdString();
        // The client and the service each get a connection of their own, so messages really cross
        // the bus.
        center = std::make_unique<NotificationCenterDBus>(bus.connect(QStringLiteral("app")));
        defaults = std::make_unique<UserDefaults>(TestEnvironment::makeTempDir("settings") + "/settings.json");
        BackupManager::Dependencies deps;
        deps.defaults = defaults.get();
        deps.backupDirectory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup"));
        deps.notifications = center.get();
        manager = std::make_unique<BackupManager>(deps);
    }

    // To be called before the first notification is sent. A failed assertion leaves only this
    // helper, not the test that called it.
    void startService() { ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("service")))); }

    FakeNotificationBus bus;
    FakeNotificationService service;
    std::unique_ptr<NotificationCenterDBus> center;
    std::unique_ptr<UserDefaults> defaults;
    // Holds plain pointers to the center and the defaults; being declared last, it is destroyed
    // before them.
    std::unique_ptr<BackupManager> manager;
};

TEST_F(BackupNotificationTest, SuccessCarriesTheArchiveAndAClickHandsItBack)
{
    startService();
    QSignalSpy clicks(center.get(), &NotificationCenter::responseReceived);
    const QString archive = QStringLiteral("/home/u/Documents/WispBackup/MyApp_2025-03-07_1405.zip");
    // Called directly, without running a backup: the path is only carried along in the
    // notification.
    manager->sendNotification("Backup Completed", "Successfully backed up MyApp", true, archive);
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("Backup Completed"));
    EXPECT_EQ(service.calls[0].body, QStringLiteral("Successfully backed up MyApp"));
    EXPECT_TRUE(service.calls[0].hints.contains(QStringLiteral("sound-name")));

    // The click uses the id under which the service received the call, and the center must find
    // the matching user data from that.
    service.click(service.calls[0].id);
    ASSERT_TRUE(waitUntil([&] { return clicks.size() == 1; }));
    const auto response = clicks[0][0].value<NotificationResponse>();
    EXPECT_EQ(response.userInfo, (QVariantMap{{"type", "success"}, {"action", "open_backup"}, {"backupPath", archive}}));
}

TEST_F(BackupNotificationTest, FailureAndPathlessSuccessCarryTheTypeOnly)
{
    startService();
    QSignalSpy clicks(center.get(), &NotificationCenter::responseReceived);
    // The path given with a failure must be dropped, as there is no archive to open.
    manager->sendNotification("Backup Failed", "Failed to backup MyApp", false, QStringLiteral("/ignored.zip"));
    manager->sendNotification("Backup Completed", "Successfully backed up MyApp", true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 2; }));
    // Two notifications in the same second stay two.
    EXPECT_NE(service.calls[0].id, service.calls[1].id);
    service.click(service.calls[0].id);
    service.click(service.calls[1].id);
    ASSERT_TRUE(waitUntil([&] { return clicks.size() == 2; }));
    // Gathered into a list and searched, so that the test does not depend on the order in which
    // the two clicks come back.
    QList<QVariantMap> infos{clicks[0][0].value<NotificationResponse>().userInfo,
                             clicks[1][0].value<NotificationResponse>().userInfo};
    EXPECT_TRUE(infos.contains(QVariantMap{{"type", "failure"}}));
    EXPECT_TRUE(infos.contains(QVariantMap{{"type", "success"}}));
}

TEST_F(BackupNotificationTest, SwitchesDecideAndOtherTypesCountAsAbsent)
{
    startService();
    defaults->set(QStringLiteral("notifyOnFailure"), false);
    // A string where a bool is expected counts as no setting, and without a setting the
    // notification is sent. The real false above does switch failures off.
    defaults->set(QStringLiteral("notifyOnCompletion"), QStringLiteral("no"));
    manager->sendNotification("Backup Failed", "Failed to backup A", false, std::nullopt);
    manager->sendNotification("Backup Completed", "Successfully backed up A", true, QStringLiteral("/a.zip"));
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    spinEventLoop(100); // the switched-off failure: nothing to wait for, it must stay away
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("Backup Completed"));

    // Now a proper bool, so the same call that got through before is held back and the count stays
    // at 1.
    defaults->set(QStringLiteral("notifyOnCompletion"), false);
    manager->sendNotification("Backup Completed", "Successfully backed up A", true, QStringLiteral("/a.zip"));
    spinEventLoop(100); // switched off: nothing to wait for, it must stay away
    EXPECT_EQ(service.calls.size(), 1);
}

TEST_F(BackupNotificationTest, NoServiceMeansNoNotificationAndOneLine)
{
    // No service is registered in this test, so the request for permission cannot succeed.
    StdoutCapture out;
    manager->sendNotification("Backup Completed", "Successfully backed up A", true, QStringLiteral("/a.zip"));
    // The line is printed only once the answer about permission is in, which happens after
    // sendNotification has returned; hence the wait.
    ASSERT_TRUE(waitUntil(
        [&] { return out.contains(QStringLiteral("Notification permission not granted, cannot send notification")); }));
    EXPECT_TRUE(service.calls.isEmpty());
}

} // namespace
