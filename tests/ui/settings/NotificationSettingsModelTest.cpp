// label: settings_view
// The Notifications page's model: the status line, the permission flow a
// switch runs, and the test notification; on the fake centre, then once on a
// private bus with and without a notification service.
#include "ui/settings/NotificationSettingsModel.h"

#include "fakes/FakeNotificationCenter.h"
#include "fakes/FakeNotificationService.h"
#include "platform/dbus/NotificationCenterDBus.h"
#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using Status = NotificationAuthorizationStatus;

namespace {

// googletest builds a new fixture for each test, so every test opens its own settings store, and a
// test that writes neither switch relies on both keys being absent. The tests put a model on top
// of this store and a notification centre, trigger one action and then let the event loop run,
// because the centre's answers arrive on a later turn and not inside the call.
struct NotificationSettingsModelTest : ::testing::Test {
    UserDefaults defaults{TestEnvironment::makeTempDir("settings") + "/settings.json"};
};

} // namespace

TEST_F(NotificationSettingsModelTest, StatusTextAndColourFollowTheStatusValue)
{
    // An empty status means no answer has come yet, which is a different case from Unavailable, a
    // definite answer shown as "Unknown". Only Authorized is green; Provisional stays red here
    // even though the permission flow below treats it as already granted.
    const struct {
        std::optional<Status> status;
        const char* text;
        Tint tint;
    } cases[] = {
        {std::nullopt, "Checking...", Tint::Red},
        {Status::NotDetermined, "Not Requested", Tint::Red},
        {Status::Denied, "Denied - Check System Preferences", Tint::Red},
        {Status::Authorized, "Granted", Tint::Green},
        {Status::Provisional, "Provisional", Tint::Red},
        {Status::Unavailable, "Unknown", Tint::Red},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotificationSettingsModel::statusText(c.status), QString::fromUtf8(c.text));
        // The text names the failing row, as this loop sets no trace of its own.
        EXPECT_EQ(NotificationSettingsModel::statusTint(c.status), c.tint) << c.text;
    }

    FakeNotificationCenter center;
    center.status = Status::Authorized;
    NotificationSettingsModel model(center, defaults);
    // Building the model asks the centre nothing that shows yet: the status stays empty until an
    // answer to checkPermission() arrives.
    EXPECT_FALSE(model.status());
    QSignalSpy changed(&model, &NotificationSettingsModel::statusChanged);
    model.checkPermission();
    EXPECT_FALSE(model.status()); // the answer comes later
    // QSignalSpy::wait() counts only signals emitted after it is entered. The check above that the
    // status is still empty therefore matters: an answer given inside checkPermission() would
    // leave this wait to time out.
    ASSERT_TRUE(changed.wait(budgetMs(2000)));
    EXPECT_EQ(model.status(), Status::Authorized);
}

TEST_F(NotificationSettingsModelTest, TurningASwitchOnRunsThePermissionFlow)
{
    // Each row gives the status the centre reports, its answer if asked, how many requests are
    // expected, the value both switches must end with, and the line printed. A refusal and an
    // error both carry granted = false; only the error text tells them apart. With an empty error
    // both switches go off, with "boom" both stay on.
    const struct {
        const char* name;
        Status status;
        bool granted;
        QString error;
        int asked;
        bool switchesAfter;
        const char* line;
    } cases[] = {
        {"authorised", Status::Authorized, true, {}, 0, true, "Notification permission already granted"},
        {"provisional", Status::Provisional, true, {}, 0, true, "Notification permission already granted"},
        {"denied turns both off", Status::Denied, false, {}, 0, false, "Notifications are disabled in system preferences"},
        {"asked, granted", Status::NotDetermined, true, {}, 1, true, "User granted notification permission"},
        {"asked, refused turns both off", Status::NotDetermined, false, {}, 1, false, "User denied notification permission"},
        {"asked, error leaves them", Status::NotDetermined, false, "boom", 1, true,
         "Error requesting notification permission: boom"},
        {"no service leaves them", Status::Unavailable, false, {}, 0, true, "Unknown notification authorization status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all rows, and a row such as "denied" leaves both switches off, so
        // both are set again here. Completion starts off so that turning it on is a real change;
        // failure starts on so that the flow switching it off can be seen.
        defaults.set("notifyOnCompletion", false);
        defaults.set("notifyOnFailure", true);
        FakeNotificationCenter center;
        center.status = c.status;
        center.grantOnRequest = c.granted;
        center.requestError = c.error;
        NotificationSettingsModel model(center, defaults);
        // Capturing starts before the change so the line can't be missed, and anew for each row:
        // the first two rows print the same text, and an old capture would satisfy the second wait
        // at once.
        StdoutCapture out;
        model.setNotifyOnCompletion(true);
        // Holds in the denied rows too, because the value is written before the status is known
        // and taken back afterwards.
        EXPECT_TRUE(model.notifyOnCompletion()); // stored at once
        // The printed line marks the point where the flow has reached its outcome. A miss is only
        // an EXPECT, so the remaining rows still run.
        EXPECT_TRUE(waitUntil([&] { return out.contains(QString::fromUtf8(c.line)); }))
            << out.lines().join('\n').toStdString();
        // Runs whatever is still queued behind the line, so the count and the switches below are
        // read in their final state.
        processPendingEvents();
        EXPECT_EQ(center.authorizationRequests, c.asked);
        EXPECT_EQ(model.notifyOnCompletion(), c.switchesAfter);
        // The test never touches this switch in the change itself, so a false here shows that the
        // flow turns off both and not just the one that was clicked.
        EXPECT_EQ(model.notifyOnFailure(), c.switchesAfter);
    }
}

TEST_F(NotificationSettingsModelTest, TurningASwitchOffAsksNothingAndBothOffDisableTheTest)
{
    FakeNotificationCenter center;
    // This is the one status for which turning a switch on sends a request, so a count of zero at
    // the end says something about turning off.
    center.status = Status::NotDetermined;
    NotificationSettingsModel model(center, defaults);
    EXPECT_TRUE(model.notifyOnCompletion()); // absent counts as on
    EXPECT_TRUE(model.testEnabled());
    model.setNotifyOnCompletion(false);
    // One switch still on, here the failure one by its absent key, is enough to keep the test
    // button enabled.
    EXPECT_TRUE(model.testEnabled());
    model.setNotifyOnFailure(false);
    // Polled, so the check holds whether the value changes at once or on a later turn.
    EXPECT_TRUE(waitUntil([&] { return !model.testEnabled(); }));
    EXPECT_EQ(center.authorizationRequests, 0);
    // Off has to be written as an explicit false. Removing the key would turn the switch on again,
    // since an absent key counts as on.
    EXPECT_EQ(defaults.boolean("notifyOnFailure"), false);
}

TEST_F(NotificationSettingsModelTest, TestNotificationCarriesItsFieldsAndReportsAFailure)
{
    FakeNotificationCenter center;
    center.status = Status::Denied; // sent whatever the status: the desktop decides
    NotificationSettingsModel model(center, defaults);
    StdoutCapture out;
    model.sendTestNotification();
    ASSERT_TRUE(waitUntil([&] { return out.contains("Test notification sent successfully"); }));
    // Set only after the first delivery is reported, so the same model sees one success and then
    // one refusal, and the text after the colon can be traced to this value.
    center.deliveryError = "refused";
    model.sendTestNotification();
    ASSERT_TRUE(waitUntil([&] { return out.contains("Failed to send test notification: refused"); }));
    // Has to hold before first() is called, which is not allowed on an empty list. Two were sent,
    // and the refused one is not kept.
    ASSERT_EQ(center.requests.size(), 1); // the fake keeps delivered requests only
    const NotificationRequest& r = center.requests.first();
    EXPECT_EQ(r.identifier, "test-notification");
    EXPECT_EQ(r.title, "Wisp Backup Test");
    EXPECT_EQ(r.body, "This is a test notification to verify that notifications are working correctly.");
    EXPECT_TRUE(r.userInfo.isEmpty());
    EXPECT_TRUE(r.playSound);
}

TEST_F(NotificationSettingsModelTest, OnTheBusAServiceIsGrantedAndATestReplacesTheLast)
{
    FakeNotificationBus bus;
    QString error;
    // A machine where no private bus can be started skips the test with the reason, as that says
    // nothing about the model.
    if (!bus.start(&error))
        GTEST_SKIP() << error.toStdString();
    FakeNotificationService service;
    // The service must be on the bus before checkPermission() runs; without one the status is
    // Unavailable, as the next test shows. Service and client use separate connections, so the
    // calls really cross the bus.
    ASSERT_TRUE(service.registerOn(bus.connect("service")));
    NotificationCenterDBus center(bus.connect("client"));
    NotificationSettingsModel model(center, defaults);
    QSignalSpy changed(&model, &NotificationSettingsModel::statusChanged);
    model.checkPermission();
    ASSERT_TRUE(changed.wait(budgetMs(3000)));
    EXPECT_EQ(model.status(), Status::Authorized);
    model.sendTestNotification();
    // The second send waits until the first counts as open, because it has to pass on the first
    // one's id.
    ASSERT_TRUE(waitUntil([&] { return center.openNotificationCount() == 1; }));
    model.sendTestNotification();
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 2; }));
    // If the first call was given id 1, the second must name 1 as the notification it replaces.
    EXPECT_EQ(service.calls[1].replacesId, service.calls[0].id);
    spinEventLoop(50); // the count must not change after the replacement: nothing to wait for
    EXPECT_EQ(center.openNotificationCount(), 1);
}

TEST_F(NotificationSettingsModelTest, OnABusWithoutAServiceNothingIsTurnedOff)
{
    FakeNotificationBus bus;
    QString error;
    if (!bus.start(&error))
        GTEST_SKIP() << error.toStdString();
    // Only the client connects, so nobody on this bus answers for notifications.
    NotificationCenterDBus center(bus.connect("client"));
    // Only this key is written. The failure switch stays absent and reads as on, so the last check
    // also covers a default that the flow must not overwrite.
    defaults.set("notifyOnCompletion", false);
    NotificationSettingsModel model(center, defaults);
    QSignalSpy changed(&model, &NotificationSettingsModel::statusChanged);
    model.checkPermission();
    ASSERT_TRUE(changed.wait(budgetMs(3000)));
    // A missing service is a real answer and not a pending one, so the page leaves "Checking..."
    // instead of staying there.
    EXPECT_EQ(model.status(), Status::Unavailable);
    EXPECT_EQ(NotificationSettingsModel::statusText(model.status()), "Unknown");
    StdoutCapture out;
    model.setNotifyOnCompletion(true);
    ASSERT_TRUE(waitUntil([&] { return out.contains("Unknown notification authorization status"); }))
        << out.lines().join('\n').toStdString();
    // Gives a late switch-off the chance to run, which would otherwise slip past the two checks
    // below.
    processPendingEvents();
    EXPECT_TRUE(model.notifyOnCompletion());
    EXPECT_TRUE(model.notifyOnFailure());
}
