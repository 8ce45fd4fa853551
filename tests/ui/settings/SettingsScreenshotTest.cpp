// label: settings_view
// The Settings tab in English, German and Chinese, light and dark, whole.
#include "ui/settings/SettingsView.h"

#include "fakes/FakeLaunchAtLogin.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/ScreenshotCheck.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

TEST(SettingsScreenshots, WholeTabInThreeLanguagesLightAndDark)
{
    FakeLaunchAtLogin launcher;
    FakeNotificationCenter notifications;
    notifications.status = NotificationAuthorizationStatus::Authorized;
    SettingsView::setLaunchAtLoginForTesting(&launcher);
    // Tall enough for every page, as the popover scrolls through them.
    grabInLooks("settings", [] { return new SettingsView(ViewEnvironment{}); }, {.height = 1000});
    notifications.status = NotificationAuthorizationStatus::Unavailable;
    grabInLooks("settings-no-notification-service", [] { return new SettingsView(ViewEnvironment{}); },
                {.height = 1000});
    SettingsView::setLaunchAtLoginForTesting(nullptr);
}
