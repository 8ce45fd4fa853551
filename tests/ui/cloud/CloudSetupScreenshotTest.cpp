// label: cloud_setup
#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudSyncView.h"

#include "support/CloudViewFixture.h"
#include "support/ScreenshotCheck.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using test::grabInLooks;
using test::waitUntil;

namespace {

// The tab with a fixed set of backups: two uploaded, the last run's outcome.
void uploadTwo(test::CloudViewFixture& cloud)
{
    cloud.addBackup("Web App", "WebApp_2026-03-07_1200.zip");
    cloud.addBackup("Notes", "Notes_2026-03-07_1300.zip");
    // The run ends asynchronously, so the helper waits up to 10 seconds for isSyncing() to clear.
    // Callers can then grab a finished run instead of one still in progress.
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
}

} // namespace

// One fixture is carried through all the states, so the order of steps matters: each grab shows
// what the steps before it left behind, including the backups and stored tokens.
TEST(CloudSetupScreenshots, TheTabInItsStates)
{
    test::CloudViewFixture cloud;
    // A factory rather than a ready view: each call builds a new tab from the same environment, so
    // it starts from the fixture's state at that moment.
    auto tab = [&] { return new CloudSyncView(cloud.env); };
    const test::ScreenshotSize tall{.height = 1000}; // every section, unscrolled
    grabInLooks("cloud-tab-off", tab, tall);

    cloud.enable(CloudProvider::iCloud);
    grabInLooks("cloud-tab-icloud-no-folder", tab, tall);
    cloud.useICloudFolder();
    uploadTwo(cloud);
    grabInLooks("cloud-tab-icloud", tab, tall);

    cloud.enable(CloudProvider::dropbox);
    grabInLooks("cloud-tab-dropbox-signed-out", tab, tall);
    // Storing tokens directly reaches the signed-in state without going through a sign-in window.
    cloud.manager().storeCredentials(CloudProvider::dropbox, "a", "r", std::nullopt);
    grabInLooks("cloud-tab-dropbox-signed-in", tab, tall);

    // One false for each of the two backups added next. The script is filled before the run
    // starts, as the run takes its outcomes from it.
    cloud.script->results = {false, false};
    cloud.addBackup("Game", "Game_2026-03-08_0900.zip");
    cloud.addBackup("Site", "Site_2026-03-08_1000.zip");
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    grabInLooks("cloud-tab-error", tab, tall);

    cloud.addBackup("Docs", "Docs_2026-03-09_0800.zip");
    // The hold goes on before the run starts. Waiting for one held entry then proves that the run
    // has reached the provider and is parked there, so the grab shows it in progress.
    cloud.script->hold = true;
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
    grabInLooks("cloud-tab-syncing", tab, tall);
    // The hold is lifted before the parked upload is released, so nothing later is parked. The run
    // has to end before the fixture goes out of scope.
    cloud.script->hold = false;
    cloud.script->releaseNext();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
}

TEST(CloudSetupScreenshots, TheSettingsForm)
{
    test::CloudViewFixture cloud;
    const test::ScreenshotSize window{.width = 600, .germanWidth = 600, .height = 500};
    auto form = [&] { return new CloudSyncConfigurationView(cloud.env); };
    grabInLooks("cloud-form-off", form, window);
    cloud.enable(CloudProvider::iCloud);
    grabInLooks("cloud-form-icloud", form, {.width = 600, .germanWidth = 600, .height = 900});
    cloud.enable(CloudProvider::googleDrive, true);
    cloud.script->results = {false};
    cloud.addBackup("Web App", "WebApp_2026-03-07_1200.zip");
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    grabInLooks("cloud-form-google-error", form, {.width = 600, .germanWidth = 600, .height = 1000});
}

TEST(CloudSetupScreenshots, TheSignInWindow)
{
    test::CloudViewFixture cloud;
    cloud.enable(CloudProvider::dropbox);
    const test::ScreenshotSize window{.width = 600, .germanWidth = 600, .height = 700};
    // `result` is made in the language being shown.
    auto signIn = [&](std::function<std::optional<AuthResult>()> outcome, bool hold) {
        // The returned factory outlives this call, so `outcome` and `hold` are captured by value;
        // the fixture lives for the whole test and is captured by reference.
        return [&cloud, outcome, hold] {
            const std::optional<AuthResult> result = outcome();
            // The script has to be ready before the click below, which starts the attempt.
            cloud.script->authResult = result;
            cloud.script->holdAuth = hold;
            auto* view = new CloudAuthenticationView(cloud.manager());
            // No result and no hold leaves the window idle. A held attempt is clicked but not
            // waited for, because its banner would not come; otherwise the banner marks the end of
            // the attempt.
            if (result || hold) {
                QTest::mouseClick(view->findChild<QPushButton*>("connectButton"), Qt::LeftButton);
                if (!hold) {
                    EXPECT_TRUE(waitUntil([&] { return view->model().banner().has_value(); }));
                }
            }
            return view;
        };
    };
    grabInLooks("cloud-signin-idle", signIn([] { return std::nullopt; }, false), window);
    grabInLooks("cloud-signin-signing-in", signIn([] { return AuthResult::failure("x"); }, true), window);
    // Drops the attempts left parked by the signing-in grab before the next cases run with the
    // hold off.
    cloud.script->heldAuth.clear();
    grabInLooks("cloud-signin-failed",
                signIn([] { return AuthResult::failure(localized("cloud_auth_authorization_cancelled")); }, false),
                window);
    grabInLooks("cloud-signin-succeeded",
                signIn([] { return AuthResult{true, "a", "r", std::nullopt, std::nullopt}; }, false), window);
}
