// label: sign_in
// The browser sign-in from the windows that start it, against a fake
// provider on 127.0.0.1 with the test browser and the real redirect listener:
// one sign-in at a time, owned by its window, a browser that cannot be
// opened, the time limit, and the quit.
#include "app/ModalWindowController.h"
#include "app/QuitCoordinator.h"
#include "app/ShellServices.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "store/LanguageManager.h"
#include "triggers/HotKeyManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/cloud/CloudAuthenticationView.h"
#include "ui/cloud/CloudBanner.h"
#include "ui/cloud/CloudDriveCard.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudWindows.h"

#include "fakes/FakeCloudProviderHarness.h"
#include "fakes/FakeOAuthBrowser.h"
#include "fakes/HotKeyFakeService.h"
#include "support/CloudSyncPrinters.h"
#include "support/CloudViewFixture.h"
#include "support/ScheduleTestSupport.h"
#include "support/ScreenshotCheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace wisp;
using test::FakeOAuthBrowser;
using test::waitUntil;

namespace {

class CloudSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        browser = std::make_shared<FakeOAuthBrowser>();
        OAuthManager::shared().setBrowser(browser);
    }
    void TearDown() override
    {
        OAuthManager::shared().cancelAuthentication();
        OAuthManager::shared().setBrowser(nullptr);
        OAuthManager::shared().setSignInTimeLimitMs(OAuthManager::defaultSignInTimeLimitMs);
    }

    // The windows are held by guarded pointers: a successful sign-in closes
    // its window a moment later.
    QPointer<CloudAuthenticationView> openSignIn()
    {
        CloudWindows::showSignIn(cloud.env);
        EXPECT_TRUE(waitUntil([&] { return cloud.openWindow<CloudAuthenticationView>() != nullptr; }));
        return cloud.openWindow<CloudAuthenticationView>();
    }

    QPointer<CloudSyncConfigurationView> openSettings()
    {
        CloudWindows::showConfiguration(cloud.env);
        EXPECT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncConfigurationView>() != nullptr; }));
        return cloud.openWindow<CloudSyncConfigurationView>();
    }

    // Presses `button` of `view` and waits until the browser has been asked
    // to open the sign-in page; returns the redirect URI it carries (the
    // listener's address).
    QUrl pressAndWaitForTheBrowser(QWidget* view, const char* button)
    {
        const qsizetype before = browser->openedUrls().size();
        QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return browser->openedUrls().size() > before && browser->isDone(); }));
        if (browser->openedUrls().size() == before)
            return {};
        return QUrl(QUrlQuery(browser->openedUrls().last()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    }

    // Empty also once the window is gone.
    static QString banner(QWidget* view)
    {
        if (!view)
            return {};
        auto* b = view->findChild<CloudBanner*>("signInBanner");
        return b->isVisibleTo(view) ? b->text() : QString();
    }

    // Whether a connection to the listener's port is refused: nothing is
    // listening there any more.
    static bool refused(const QUrl& listener)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(listener.port()));
        waitUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.error() != QAbstractSocket::UnknownSocketError;
        });
        return socket.error() == QAbstractSocket::ConnectionRefusedError;
    }

    test::FakeCloudProviderHarness harness; // the provider's endpoints, on 127.0.0.1
    test::CloudViewFixture cloud{false};     // the real web drives
    std::shared_ptr<FakeOAuthBrowser> browser;
};

} // namespace

TEST_F(CloudSignIn, AConnectionTestLeftWaitingGivesWayToTheSignInWindow)
{
    cloud.enable(CloudProvider::googleDrive);
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::stay); // the user leaves the test's page alone
    const QPointer<CloudSyncConfigurationView> settings = openSettings();
    const QUrl testListener = pressAndWaitForTheBrowser(settings, "testConnectionButton");
    ASSERT_TRUE(testListener.isValid());
    EXPECT_FALSE(refused(testListener));

    // Sign In: the sign-in window takes the settings window's place, and the
    // test goes with it.
    QTest::mouseClick(settings->findChild<QPushButton*>("formSignInButton"), Qt::LeftButton);
    EXPECT_TRUE(refused(testListener));
    EXPECT_FALSE(OAuthManager::shared().isAuthenticating());
    ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudAuthenticationView>() != nullptr; }));
    const QPointer<CloudAuthenticationView> signIn = cloud.openWindow<CloudAuthenticationView>();

    browser->setBehaviour(FakeOAuthBrowser::Behaviour::follow);
    pressAndWaitForTheBrowser(signIn, "connectButton");
    ASSERT_TRUE(waitUntil([&] { return !banner(signIn).isEmpty(); }, 10'000));
    EXPECT_EQ(banner(signIn), localized("cloud_auth_authenticated_successfully"));
    EXPECT_EQ(cloud.manager().configuration().accessToken, harness.oauth().lastAccessToken());
    EXPECT_FALSE(cloud.manager().errorMessage()) << "the test that was called off is no error";
    EXPECT_TRUE(harness.oauth().problems().isEmpty()) << harness.oauth().problems().join("; ").toStdString();
}

TEST_F(CloudSignIn, ClosingTheWindowThatWaitsClosesItsListenerAtOnce)
{
    cloud.enable(CloudProvider::dropbox);
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::stay);
    const struct {
        const char* name;
        bool settingsWindow;
        const char* button;
    } cases[] = {
        {"the sign-in window's close box", false, "connectButton"},
        {"the settings window's close box during a test", true, "testConnectionButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointer<QWidget> view = c.settingsWindow ? QPointer<QWidget>(openSettings()) : QPointer<QWidget>(openSignIn());
        const QUrl listener = pressAndWaitForTheBrowser(view, c.button);
        ASSERT_TRUE(OAuthManager::shared().isAuthenticating());
        ModalWindowController::shared().window()->close();
        EXPECT_TRUE(refused(listener));
        EXPECT_FALSE(OAuthManager::shared().isAuthenticating());
    }
    EXPECT_EQ(cloud.manager().configuration().provider, CloudProvider::dropbox);
    EXPECT_FALSE(cloud.manager().errorMessage());
}

TEST_F(CloudSignIn, SignInsInARowAndWhatAFailureOrCancelLeaves)
{
    cloud.enable(CloudProvider::dropbox);
    auto connect = [&](CloudProvider drive) {
        QPointer<CloudAuthenticationView> view = openSignIn();
        QTest::mouseClick(view->findChild<CloudDriveCard*>("driveCard_" + rawValue(drive)), Qt::LeftButton);
        pressAndWaitForTheBrowser(view, "connectButton");
        return view;
    };

    QPointer<CloudAuthenticationView> view = connect(CloudProvider::dropbox);
    ASSERT_TRUE(waitUntil([&] { return !banner(view).isEmpty(); }, 10'000));
    const QString dropboxToken = harness.oauth().lastAccessToken();
    ASSERT_EQ(cloud.manager().configuration().accessToken, dropboxToken);

    view = connect(CloudProvider::googleDrive);
    ASSERT_TRUE(waitUntil([&] { return !banner(view).isEmpty(); }, 10'000));
    EXPECT_EQ(banner(view), localized("cloud_auth_authenticated_successfully"));
    const CloudSyncConfiguration signedIn = cloud.manager().configuration();
    EXPECT_EQ(signedIn.provider, CloudProvider::googleDrive);
    EXPECT_EQ(signedIn.accessToken, harness.oauth().lastAccessToken());
    EXPECT_EQ(signedIn.storedCredentialsFor(CloudProvider::dropbox)->accessToken, dropboxToken);

    // OneDrive refused by the provider, then OneDrive abandoned: Google Drive
    // stays the drive, signed in, and every drive keeps its tokens.
    harness.oauth().setAuthorizeMode(test::FakeOAuthServer::AuthorizeMode::redirectWithError);
    view = connect(CloudProvider::oneDrive);
    ASSERT_TRUE(waitUntil([&] { return !banner(view).isEmpty(); }, 10'000));
    EXPECT_EQ(banner(view), "access_denied");
    EXPECT_EQ(cloud.manager().configuration(), signedIn);
    EXPECT_FALSE(cloud.manager().errorMessage()) << "not the signed-in drive's error";

    browser->setBehaviour(FakeOAuthBrowser::Behaviour::stay);
    view = connect(CloudProvider::oneDrive);
    QTest::mouseClick(view->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !OAuthManager::shared().isAuthenticating(); }));
    EXPECT_EQ(cloud.manager().configuration(), signedIn);
    EXPECT_TRUE(cloud.manager().isAuthenticated());
}

TEST_F(CloudSignIn, WithoutABrowserTheAddressCanBeOpenedByHand)
{
    cloud.enable(CloudProvider::oneDrive);
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::refuse);

    // The connection test has no address to offer: it fails at once and says why.
    const QPointer<CloudSyncConfigurationView> settings = openSettings();
    const QUrl testListener = pressAndWaitForTheBrowser(settings, "testConnectionButton");
    ASSERT_TRUE(waitUntil([&] { return !OAuthManager::shared().isAuthenticating(); }));
    EXPECT_TRUE(refused(testListener));
    ASSERT_TRUE(waitUntil([&] { return settings->findChild<QLabel*>("testConnectionResult")->isVisibleTo(settings); }));
    EXPECT_EQ(settings->findChild<QLabel*>("testConnectionResult")->text(), localized("cloud_sync_connection_failed"));
    EXPECT_EQ(cloud.manager().errorMessage(), localized("cloud_auth_browser_unavailable"));

    // The sign-in window fails too, but shows the address, and the sign-in
    // waits for it.
    const QPointer<CloudAuthenticationView> view = openSignIn();
    const QUrl listener = pressAndWaitForTheBrowser(view, "connectButton");
    ASSERT_TRUE(waitUntil([&] { return !banner(view).isEmpty(); }));
    EXPECT_EQ(banner(view), localized("cloud_auth_browser_unavailable"));
    EXPECT_TRUE(view->findChild<QPushButton*>("connectButton")->isEnabled());
    const QPointer<QPlainTextEdit> address = view->findChild<QPlainTextEdit*>("signInAddress");
    ASSERT_TRUE(address->isVisibleTo(view));
    EXPECT_EQ(QUrl(address->toPlainText()), browser->openedUrls().last());
    EXPECT_TRUE(address->isReadOnly());
    QTest::mouseClick(view->findChild<QPushButton*>("copyAddressButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address->toPlainText());
    EXPECT_FALSE(refused(listener));

    // The user pastes it into a browser of their own and signs in.
    browser->visitByHand(QUrl(QGuiApplication::clipboard()->text()));
    ASSERT_TRUE(waitUntil([&] { return banner(view) == localized("cloud_auth_authenticated_successfully"); }, 10'000));
    // The window closes itself a moment after the success.
    if (view) {
        EXPECT_FALSE(address->isVisibleTo(view));
    }
    EXPECT_EQ(cloud.manager().configuration().accessToken, harness.oauth().lastAccessToken());
    EXPECT_FALSE(cloud.manager().errorMessage());
}

TEST_F(CloudSignIn, TheTimeLimitSaysItTimedOut)
{
    cloud.enable(CloudProvider::googleDrive);
    OAuthManager::shared().setSignInTimeLimitMs(400);
    // No browser: the address waits to be opened by hand until time runs out.
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::refuse);
    const QPointer<CloudAuthenticationView> view = openSignIn();
    const QUrl listener = pressAndWaitForTheBrowser(view, "connectButton");
    ASSERT_TRUE(waitUntil([&] { return banner(view) == localized("cloud_auth_timed_out"); }, 5000));
    EXPECT_NE(localized("cloud_auth_timed_out"), localized("cloud_auth_authorization_cancelled"));
    EXPECT_FALSE(view->findChild<QPlainTextEdit*>("signInAddress")->isVisibleTo(view));
    EXPECT_TRUE(refused(listener));
    EXPECT_EQ(cloud.manager().errorMessage(), localized("cloud_auth_timed_out"));
    EXPECT_FALSE(cloud.manager().isAuthenticated());
}

TEST_F(CloudSignIn, QuittingWhileASignInWaitsLeavesNothingListening)
{
    // What the quit road stops besides the sign-in, as fakes.
    test::ScheduleFakes schedule;
    ScheduleManager::setSharedForTesting(schedule.makeManager());
    HotKeyManager::Dependencies keys;
    keys.service = std::make_unique<test::HotKeyFakeService>();
    HotKeyManager::resetForTesting(std::move(keys));

    cloud.enable(CloudProvider::dropbox);
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::stay);
    const QUrl listener = pressAndWaitForTheBrowser(openSignIn(), "connectButton");

    // A backup is still being written, so the quit waits for it; the sign-in
    // does not.
    std::optional<int> exitCode;
    QuitCoordinator quit({.jobRunning = [] { return true; },
                          .refuseNewJobs = [] { ShellServices::system().refuseNewJobs(); },
                          .closeSecondaryWindow = [] { ModalWindowController::shared().closeAll(); },
                          .exit = [&](int code) { exitCode = code; }});
    quit.requestQuit();
    EXPECT_TRUE(refused(listener));
    EXPECT_FALSE(OAuthManager::shared().isAuthenticating());
    EXPECT_FALSE(exitCode);

    ScheduleManager::setSharedForTesting(nullptr);
    HotKeyManager::resetForTesting();
}

TEST_F(CloudSignIn, Screenshots)
{
    cloud.enable(CloudProvider::dropbox);
    const test::ScreenshotSize window{.width = 600, .germanWidth = 600, .height = 700};
    // Each look is a window of its own, signing in afresh.
    auto waitingFor = [&](FakeOAuthBrowser::Behaviour behaviour, int timeLimitMs, std::function<bool(QWidget*)> shown) {
        return [&, behaviour, timeLimitMs, shown]() -> QWidget* {
            browser->setBehaviour(behaviour);
            OAuthManager::shared().setSignInTimeLimitMs(timeLimitMs);
            auto* view = new CloudAuthenticationView(cloud.manager());
            QTest::mouseClick(view->findChild<QPushButton*>("connectButton"), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return shown(view); }, 5000));
            return view;
        };
    };
    test::grabInLooks("cloud-signin-no-browser",
                      waitingFor(FakeOAuthBrowser::Behaviour::refuse, OAuthManager::defaultSignInTimeLimitMs,
                                 [](QWidget* v) { return v->findChild<QPlainTextEdit*>("signInAddress")->isVisibleTo(v); }),
                      window);
    test::grabInLooks("cloud-signin-timed-out",
                      waitingFor(FakeOAuthBrowser::Behaviour::stay, 200,
                                 [](QWidget* v) { return banner(v) == localized("cloud_auth_timed_out"); }),
                      window);
}
