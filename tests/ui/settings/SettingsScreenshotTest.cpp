// label: settings_view
// The Settings tab in English, German and Chinese, light and dark, whole.
#include "ui/settings/SettingsView.h"

#include "support/FakeViewServices.h"
#include "support/ScreenshotCheck.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

TEST(SettingsScreenshots, WholeTabInThreeLanguagesLightAndDark)
{
    FakeViewServices services;
    services.notifications.status = NotificationAuthorizationStatus::Authorized;
    const ViewEnvironment env = services.environment();
    // Tall enough for every page, as the popover scrolls through them.
    grabInLooks("settings", [&] { return new SettingsView(env); }, {.height = 1000});
    services.notifications.status = NotificationAuthorizationStatus::Unavailable;
    grabInLooks("settings-no-notification-service", [&] { return new SettingsView(env); }, {.height = 1000});
    // Launch at login refused by the desktop: the switch stays off and says why.
    services.launchAtLogin.failure =
        "Could not write /home/me/.config/autostart/wisp-backup.desktop: Permission denied";
    grabInLooks("settings-launch-refused", [&] {
        auto* view = new SettingsView(env);
        view->findChild<QCheckBox*>("settingsLaunchAtLogin")->click();
        return view;
    }, {.height = 1000});
}
