// label: cloud_setup
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudWindows.h"

#include "fakes/FakeCloudProviderHarness.h"
#include "fakes/FakeOAuthBrowser.h"
#include "support/CloudSyncPrinters.h"
#include "support/CloudViewFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using test::waitUntil;

namespace {

// Drives the cloud sign-in view with mouse clicks and compares what it shows with what the cloud
// manager holds and what UserDefaults stores. Clicking a card changes just the highlight; the
// connect button starts a sign-in, and the chosen drive is kept once that succeeds. Results arrive
// later through the event loop, so the tests poll with waitUntil. Tests about closing open the
// view through CloudWindows, which puts it in the shared modal window; the others build it
// directly.
CloudDriveCard* card(QWidget* view, CloudProvider p)
{
    return view->findChild<CloudDriveCard*>("driveCard_" + rawValue(p));
}

QPushButton* connectButton(QWidget* view) { return view->findChild<QPushButton*>("connectButton"); }

// Empty also once the window is gone.
QString bannerText(QWidget* view)
{
    // Callers poll with a guarded pointer that turns null when the window closes, so null is an
    // ordinary input here.
    if (!view)
        return {};
    auto* banner = view->findChild<CloudBanner*>("signInBanner");
    // Asks whether the banner is shown within the view, so text left in a hidden banner does not
    // count as a message.
    return banner->isVisibleTo(view) ? banner->text() : QString();
}

// Opens the sign-in window through the presenter and returns its view,
// guarded: a successful sign-in closes its window a moment later.
QPointer<CloudAuthenticationView> openSignIn(test::CloudViewFixture& cloud)
{
    CloudWindows::showSignIn(cloud.env);
    // An EXPECT because ASSERT cannot be used in a function that returns a value. After a timeout
    // the caller gets a null pointer and has to check it.
    EXPECT_TRUE(waitUntil([&] { return cloud.openWindow<CloudAuthenticationView>() != nullptr; }));
    return cloud.openWindow<CloudAuthenticationView>();
}

} // namespace

TEST(CloudAuthenticationView, OpeningAndLookingAtCardsWritesNothing)
{
    // With iCloud or custom configured the highlight falls on Google Drive, so the view shows a
    // drive that is not the configured one. That is where merely opening it could wrongly store a
    // choice.
    const struct {
        CloudProvider configured;
        CloudProvider highlighted;
    } cases[] = {
        {CloudProvider::iCloud, CloudProvider::googleDrive},
        {CloudProvider::custom, CloudProvider::googleDrive},
        {CloudProvider::dropbox, CloudProvider::dropbox},
        {CloudProvider::oneDrive, CloudProvider::oneDrive},
    };
    for (const auto& c : cases) {
        test::CloudViewFixture cloud;
        cloud.enable(c.configured);
        const CloudSyncConfiguration before = cloud.manager().configuration();
        // Set up after enable(), so the fixture's own writes are not recorded.
        QSignalSpy writes(&UserDefaults::standard(), &UserDefaults::valueChanged);
        CloudAuthenticationView view(cloud.manager());
        view.show();
        EXPECT_TRUE(card(&view, c.highlighted)->isChecked()) << rawValue(c.configured).toStdString();
        // Two clicks in a row show that the highlight is exclusive: the later card takes it and
        // the earlier one loses it.
        QTest::mouseClick(card(&view, CloudProvider::oneDrive), Qt::LeftButton);
        QTest::mouseClick(card(&view, CloudProvider::dropbox), Qt::LeftButton);
        EXPECT_TRUE(card(&view, CloudProvider::dropbox)->isChecked());
        EXPECT_FALSE(card(&view, CloudProvider::oneDrive)->isChecked());
        EXPECT_EQ(cloud.manager().configuration(), before);
        // The signal's first argument is the key. Writes under other keys are allowed, so the list
        // need not be empty.
        for (const auto& w : writes) // the cloud settings and the iCloud Drive folder stay as they were
            EXPECT_FALSE(w[0].toString() == "CloudSyncConfiguration" || w[0].toString() == "iCloudDriveFolder");
    }
}

TEST(CloudAuthenticationView, ASuccessfulSignInStoresTheDriveAndClosesItsOwnWindowOnly)
{
    test::CloudViewFixture cloud;
    cloud.enable(CloudProvider::iCloud);
    cloud.script->authResult = AuthResult{true, "new-access", "new-refresh", std::nullopt, std::nullopt};
    QPointer<CloudAuthenticationView> view = openSignIn(cloud);
    ASSERT_TRUE(view);
    QTest::mouseClick(card(view, CloudProvider::oneDrive), Qt::LeftButton);
    QTest::mouseClick(connectButton(view), Qt::LeftButton);
    // The click has returned but the result has not been delivered, so the highlighted OneDrive
    // must not have reached the configuration.
    EXPECT_EQ(cloud.manager().configuration().provider, CloudProvider::iCloud); // until the sign-in succeeds
    ASSERT_TRUE(waitUntil([&] { return !bannerText(view).isEmpty(); }));
    EXPECT_EQ(bannerText(view), localized("cloud_auth_authenticated_successfully"));
    EXPECT_EQ(cloud.manager().configuration().accessToken, "new-access");
    // Read back from UserDefaults and not from the manager, to show that the new drive and token
    // were saved and not just held in memory.
    const auto stored = CloudSyncConfiguration::fromJson(*UserDefaults::standard().data("CloudSyncConfiguration"));
    EXPECT_EQ(stored->provider, CloudProvider::oneDrive);
    EXPECT_EQ(stored->accessToken, "new-access");

    // Another window opens before the second is up: the delayed close spares it.
    CloudWindows::showConfiguration(cloud.env);
    ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncConfigurationView>() != nullptr; }));
    const QPointer<QWidget> other = ModalWindowController::shared().window();
    test::spinEventLoop(1300); // past the delayed close, which leaves no trace when it spares a window
    EXPECT_EQ(ModalWindowController::shared().window(), other);

    // Left alone, the window closes itself after a second.
    view = openSignIn(cloud);
    // No card is clicked this time: OneDrive is the configured drive by now and comes up
    // highlighted.
    QTest::mouseClick(connectButton(view), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ModalWindowController::shared().window() == nullptr; }, 3000));
}

TEST(CloudAuthenticationView, FailuresShowOnlyThisAttemptsError)
{
    test::CloudViewFixture cloud;
    cloud.enable(CloudProvider::dropbox);
    cloud.script->authResult = AuthResult::failure("access_denied");
    CloudAuthenticationView view(cloud.manager());
    view.show();
    QTest::mouseClick(connectButton(&view), Qt::LeftButton);
    // Disabled while the attempt runs, so a second click cannot start another beside it.
    EXPECT_FALSE(connectButton(&view)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !bannerText(&view).isEmpty(); }));
    EXPECT_EQ(bannerText(&view), "access_denied");
    EXPECT_TRUE(connectButton(&view)->isEnabled());
    // Confirms that the manager still holds the old error. Without it the next part would prove
    // nothing about stale messages.
    ASSERT_EQ(cloud.manager().errorMessage(), QString("access_denied"));

    // Sync off: no sign-in at all, and not the error left from before.
    CloudSyncConfiguration c = cloud.manager().configuration();
    c.isEnabled = false;
    cloud.manager().setConfiguration(c);
    cloud.manager().saveConfiguration();
    QTest::mouseClick(connectButton(&view), Qt::LeftButton);
    // Read without waiting, since no sign-in is started and the click itself sets the banner. The
    // general text must appear, not "access_denied".
    EXPECT_EQ(bannerText(&view), localized("cloud_auth_authentication_failed"));
}

TEST(CloudAuthenticationView, CancelAndTheCloseBoxEndTheBrowserSignIn)
{
    test::FakeCloudProviderHarness harness; // the web drives sign in against a fake server
    auto browser = std::make_shared<test::FakeOAuthBrowser>();
    // The browser never answers, so the sign-in stays pending until the view ends it.
    browser->setBehaviour(test::FakeOAuthBrowser::Behaviour::stay); // the user walks away
    OAuthManager::shared().setBrowser(browser);
    test::CloudViewFixture cloud(false);
    cloud.enable(CloudProvider::googleDrive);

    for (const bool closeBox : {false, true}) {
        const QPointer<CloudAuthenticationView> view = openSignIn(cloud);
        QTest::mouseClick(connectButton(view), Qt::LeftButton);
        // The sign-in must be under way before the window goes, or there would be nothing to
        // cancel.
        ASSERT_TRUE(waitUntil([] { return OAuthManager::shared().isAuthenticating(); }));
        if (closeBox)
            ModalWindowController::shared().window()->close();
        else
            QTest::mouseClick(view->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        // The limit is short on purpose: the sign-in has to end through the cancel, not by running
        // into some longer timeout.
        ASSERT_TRUE(waitUntil([] { return !OAuthManager::shared().isAuthenticating(); }, 2000)) << closeBox;
        ASSERT_TRUE(waitUntil([] { return ModalWindowController::shared().window() == nullptr; }));
        EXPECT_FALSE(cloud.manager().errorMessage()) << "a cancel is no error to report";
    }
    // The OAuth manager is shared by the whole process, so the fake must not stay in it after this
    // test.
    OAuthManager::shared().setBrowser(nullptr);
}
