// label: cloud
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/Clock.h"

#include "fakes/FakeOAuthBrowser.h"
#include "fakes/FakeOAuthServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// The sign-in of one provider against a fake authorisation server, with the
// test browser.
class SignInTest : public ::testing::Test {
protected:
    // The server has to be listening before a sign-in asks for its URLs, so it starts first. A
    // fatal failure here makes the framework skip the test body, and no test runs against a dead
    // server.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        browser = std::make_shared<FakeOAuthBrowser>();
        manager.setBrowser(browser);
        // Only the two endpoints change. The client id, secret, scope and redirect URI remain
        // those of the provider, so the tests see the real settings. The URLs are read each time
        // the adjuster runs, not when it is installed.
        manager.setConfigurationAdjusterForTesting([this](CloudProvider, OAuthConfiguration& c) {
            c.authURL = server.authorizeUrl();
            c.tokenURL = server.tokenUrl();
        });
    }

    // Starts a sign-in and waits (bounded) for its one outcome.
    std::optional<OAuthOutcome> signIn(CloudProvider provider, int waitMs = 10'000)
    {
        // Stays empty when the wait runs out, so callers check the optional before they look at
        // its result or error.
        std::optional<OAuthOutcome> outcome;
        int calls = 0;
        manager.authenticate(provider, [&](const OAuthOutcome& o) {
            outcome = o;
            ++calls;
        });
        // Waits for the browser as well as for the completion. The browser may still be fetching a
        // favicon or replaying the redirect once the outcome is in, and callers count those
        // requests afterwards.
        waitUntil([&] { return calls > 0 && browser->isDone(); }, waitMs);
        spinEventLoop(50); // a second completion has no event of its own to wait for
        EXPECT_LE(calls, 1) << "the completion ran more than once";
        return outcome;
    }

    // Members are destroyed in reverse order: the manager goes first, while the server and browser
    // it works with still exist.
    FakeOAuthServer server;
    std::shared_ptr<FakeOAuthBrowser> browser;
    OAuthManager manager;
};

// The app's own credentials overrides a test stores, gone again when it ends
// (the tests of a file share one settings file when they run in one process).
struct StoredCredentialsOverrides {
    // Runs on every way out of a test, including the early return of a failed ASSERT, so a stored
    // client id cannot leak into the next test. A key is the prefix plus the provider, such as
    // "OAuthAppCredentials_Dropbox".
    ~StoredCredentialsOverrides()
    {
        for (const char* provider : {"Dropbox", "GoogleDrive", "OneDrive"})
            UserDefaults::standard().remove(QStringLiteral("OAuthAppCredentials_") + QLatin1String(provider));
    }
};

// Keeps the order and any repeats, so a test can check both: "?a=1&b=2&a=3" gives a, b, a.
QStringList names(const QUrl& url)
{
    QStringList out;
    for (const auto& item : QUrlQuery(url).queryItems())
        out << item.first;
    return out;
}

} // namespace

// Checks the challenge against a known pair first, then against many generated ones. The known
// pair matters because the loop compares challengeFor only with itself and would accept a wrong
// hash used consistently.
TEST(OAuthPkce, VerifierAlphabetAndChallengeForm)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(OAuthPkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // Anchored at both ends, so the whole verifier must be exactly 64 characters from the
    // unreserved set. Such a verifier needs no escaping in a form body.
    const QRegularExpression verifierForm("^[A-Za-z0-9._~-]{64}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const OAuthPkce p = OAuthPkce::generate();
        EXPECT_TRUE(verifierForm.match(p.verifier).hasMatch()) << p.verifier.toStdString();
        // A SHA-256 digest has 32 bytes, or 256 bits. At 6 bits a character, that takes 43
        // characters of Base64 without padding. The next check rules out the "+", "/" and "=" of
        // the ordinary alphabet.
        EXPECT_EQ(p.challenge.size(), 43);
        EXPECT_FALSE(p.challenge.contains('+') || p.challenge.contains('/') || p.challenge.contains('='));
        EXPECT_EQ(p.challenge, OAuthPkce::challengeFor(p.verifier));
        seen.insert(p.verifier);
    }
    // The set drops duplicates, so a size of 200 means that no verifier came up twice.
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(newOAuthState().size(), 36);
}

TEST(OAuthHttp, FormAndQueryEncodingLeaveOnlyUnreservedCharacters)
{
    // A space becomes "%20" rather than "+", and "é" becomes its two UTF-8 bytes, C3 and A9. The
    // four unreserved marks "~._-" pass through. An empty value still gets its name and "=".
    EXPECT_EQ(encodeQuery({{"a b", "x+y/z:@&=?é~._-"}, {"empty", ""}}),
              QByteArray("a%20b=x%2By%2Fz%3A%40%26%3D%3F%C3%A9~._-&empty="));
    // The URL keeps the encoding as built (a "+" never turns into a space).
    const QUrl url = urlWithQuery(QUrl("https://example.com/auth?old=1"), {{"scope", "a+b c"}});
    // The query of the base URL is replaced, not extended, which is why "old=1" is gone.
    EXPECT_EQ(url.toEncoded(), QByteArray("https://example.com/auth?scope=a%2Bb%20c"));
}

TEST(OAuthEndpoints, HttpsRequiredExceptOnLoopback)
{
    struct Case {
        const char* url;
        bool permitted;
    } cases[] = {
        {"https://api.dropboxapi.com/oauth2/token", true},
        {"http://api.dropboxapi.com/oauth2/token", false},
        {"http://127.0.0.1:8080/token", true},
        {"http://[::1]:8080/token", true},
        {"http://localhost/token", false},
        {"http://127.0.0.1.evil.example/token", false},
        {"ftp://127.0.0.1/token", false},
        {"dropbox_token_url", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPermittedEndpoint(QUrl(c.url)), c.permitted) << c.url;
}

TEST(OAuthError, DescriptionsOfEveryCase)
{
    using C = OAuthError::Case;
    // Two of the cases share one text on purpose of the table: invalidConfiguration and
    // invalidCredentials read the same to the user, so code that must tell them apart has to use
    // is(), not the description.
    struct Row {
        C c;
        QString text;
    } rows[] = {
        {C::invalidConfiguration, "The sign-in settings of this service are not valid"},
        {C::authorizationCancelled, "Sign-in was cancelled"},
        {C::invalidResponse, "Sign-in failed"},
        {C::tokenRefreshFailed, "The sign-in could not be renewed; please sign in again"},
        {C::invalidCredentials, "The sign-in settings of this service are not valid"},
        {C::insufficientPermissions, "The app was not given the permissions it needs"},
    };
    for (const Row& r : rows) {
        const OAuthError e = OAuthError::make(r.c);
        EXPECT_EQ(e.localizedDescription(), r.text);
        EXPECT_EQ(e.domain(), "OAuthError");
        EXPECT_TRUE(e.is(r.c));
    }
    // A network error keeps its cause and builds its text from it: "Network error: " followed by
    // the description of the inner error. The inner error may be a plain one or one of the app's
    // own cases.
    const OAuthError wrapped = OAuthError::networkError(OAuthError::plain("QNetworkReply", 1, "Connection refused"));
    EXPECT_EQ(wrapped.localizedDescription(), "Network error: Connection refused");
    ASSERT_NE(wrapped.underlying(), nullptr);
    EXPECT_EQ(wrapped.underlying()->domain(), "QNetworkReply");
    EXPECT_EQ(OAuthError::networkError(OAuthError::make(C::tokenRefreshFailed)).localizedDescription(),
              "Network error: The sign-in could not be renewed; please sign in again");

    // A cancelled web session is not the authorizationCancelled case. It has its own domain with
    // code 1, so a caller that wants to treat a cancel quietly must ask isCanceledLogin().
    const OAuthError cancelled = OAuthError::canceledLogin();
    EXPECT_TRUE(cancelled.isCanceledLogin());
    EXPECT_FALSE(cancelled.is(C::authorizationCancelled));
    EXPECT_EQ(cancelled.domain(), "WebAuthenticationSession");
    EXPECT_EQ(cancelled.code(), 1);
    // A plain error shows the given text unchanged, which lets a provider's own error word reach
    // the user.
    EXPECT_EQ(OAuthError::plain("OAuth", -1, "access_denied").localizedDescription(), "access_denied");
}

TEST(OAuthTokenResponse, StrictDecoding)
{
    // Both access_token and token_type are required. Optional members may be missing or null, but
    // a wrong type fails the whole reply: "3600" as a string and 1.5 are both refused for
    // expires_in. Unknown members are ignored, and the top level must be an object.
    struct Case {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"access_token":"a","token_type":"bearer"})", true},
        {R"({"access_token":"a","token_type":"bearer","expires_in":3600,"refresh_token":"r","scope":"s","extra":1})", true},
        {R"({"access_token":"a","token_type":"bearer","refresh_token":null})", true},
        {R"({"access_token":"a","expires_in":3600})", false},
        {R"({"token_type":"bearer"})", false},
        {R"({"access_token":"a","token_type":"bearer","expires_in":"3600"})", false},
        {R"({"access_token":"a","token_type":"bearer","expires_in":1.5})", false},
        {R"({"access_token":7,"token_type":"bearer"})", false},
        {R"(["access_token"])", false},
        {"not json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OAuthTokenResponse::decode(c.json).has_value(), c.decodes) << c.json;

    const auto full = OAuthTokenResponse::decode(
        R"({"access_token":"a","token_type":"bearer","expires_in":3600,"refresh_token":"r","error":"e"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->expiresIn, 3600);
    EXPECT_EQ(full->refreshToken, QString("r"));
    EXPECT_EQ(full->error, QString("e"));
    // The output order is fixed and does not follow the input, where token_type came second. The
    // absent scope is left out rather than written as null.
    EXPECT_EQ(full->encode(),
              QByteArray(R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,"error":"e"})"));
}

TEST(OAuthConfiguration, BuiltInValuesAndOverrides)
{
    // Declared before anything is stored, so the overrides are removed even if a later check ends
    // the test early.
    const StoredCredentialsOverrides overrides;
    OAuthManager m;
    const OAuthConfiguration dropbox = m.dropboxConfiguration();
    EXPECT_EQ(dropbox.clientId.size(), 15);
    EXPECT_EQ(dropbox.clientSecret.size(), 15);
    EXPECT_EQ(dropbox.authURL, "https://www.dropbox.com/oauth2/authorize");
    EXPECT_EQ(dropbox.redirectURI, "http://127.0.0.1/oauth/callback");
    EXPECT_EQ(dropbox.responseType, "code");
    EXPECT_EQ(dropbox.grantType, "authorization_code");
    EXPECT_TRUE(dropbox.usePKCE);

    const OAuthConfiguration drive = m.googleDriveConfiguration();
    EXPECT_EQ(drive.clientId.size(), 72);
    EXPECT_EQ(drive.clientSecret.size(), 35);
    // Without a placeholder in the redirect text, the client id plays no part in it and Google
    // gets the same loopback redirect as Dropbox.
    EXPECT_EQ(drive.redirectURI, "http://127.0.0.1/oauth/callback"); // no "%@" in the table
    EXPECT_EQ(m.oneDriveConfiguration().clientId, "5b1e7c40-9d2a-4f63-8e07-c4a19b3d6e52");
    EXPECT_EQ(m.oneDriveConfiguration().clientSecret, "");
    // These two kinds have no OAuth settings, so the result is empty rather than a configuration
    // with blank fields.
    EXPECT_FALSE(m.configuration(CloudProvider::iCloud));
    EXPECT_FALSE(m.configuration(CloudProvider::custom));

    auto& defaults = UserDefaults::standard();
    // Identity and secret come together: an empty secret stays empty.
    defaults.set("OAuthAppCredentials_Dropbox", QByteArray(R"({"clientId":"mine","clientSecret":""})"));
    // The manager already existed when the record was stored, so the settings must be read again
    // on each call and not kept from the first.
    EXPECT_EQ(m.dropboxConfiguration().clientId, "mine");
    EXPECT_EQ(m.dropboxConfiguration().clientSecret, "");
    // An incomplete or broken record is ignored.
    defaults.set("OAuthAppCredentials_GoogleDrive", QByteArray(R"({"clientId":"mine"})"));
    // A record without a secret is dropped as a whole. Taking its id alone would pair the user's
    // client id with the built-in secret, which belongs to another client.
    EXPECT_EQ(m.googleDriveConfiguration().clientId, drive.clientId);
    defaults.set("OAuthAppCredentials_GoogleDrive", QByteArray("{"));
    EXPECT_FALSE(m.appCredentials(CloudProvider::googleDrive));
    defaults.set("OAuthAppCredentials_OneDrive", QString(R"({"clientId":"x","clientSecret":"y"})")); // not data
    // The JSON itself is complete here, but it was stored as a string. Only a value stored as
    // bytes is accepted, as the next lines show with a byte array.
    EXPECT_FALSE(m.appCredentials(CloudProvider::oneDrive));
    defaults.set("OAuthAppCredentials_OneDrive", QByteArray(R"({"clientId":"od","clientSecret":"s"})"));
    EXPECT_EQ(m.oneDriveConfiguration().clientSecret, "s");
}

// Follows the redirect template from the strings table to the sign-in. Filling in the template
// succeeds for both client ids, yet the result uses a custom scheme, so authenticate has to turn
// it down.
TEST(OAuthConfiguration, GoogleRedirectTemplateTakesTheClientIdPrefix)
{
    // A strings table whose Google redirect holds "%@", for this test alone.
    const QString dir = TestEnvironment::makeTempDir("resources");
    QDir(dir).mkpath("en.lproj");
    writeFile(dir + "/en.lproj/Localizable.strings",
              "\"google_drive_redirect_uri\" = \"com.googleusercontent.apps.%@:/oauth2redirect\";\n");
    // Changes process-wide state for the length of one scope. The reset after each directory
    // change makes the language manager drop what it has loaded; without it, the old table could
    // stay in use, here or in later tests.
    struct OwnStringsTable {
        explicit OwnStringsTable(const QString& dir)
        {
            LanguageManager::setResourcesDirectoryForTesting(dir);
            LanguageManager::resetForTesting();
        }
        ~OwnStringsTable()
        {
            LanguageManager::setResourcesDirectoryForTesting({});
            LanguageManager::resetForTesting();
        }
    } table(dir);
    const StoredCredentialsOverrides overrides;

    OAuthManager m;
    // Were the redirect taken, the page would go to a browser that refuses.
    auto browser = std::make_shared<FakeOAuthBrowser>();
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::refuse);
    m.setBrowser(browser);
    // Only part of the built-in client id fills the "%@": 45 characters of the 72 that the test
    // above measures. The ending, which is the same kind of suffix for Google ids, is left off.
    EXPECT_EQ(m.googleDriveConfiguration().redirectURI,
              "com.googleusercontent.apps.418273950164-k3v9q2m7x4b8n1c6f0h5j2t8w4r7y3d1:/oauth2redirect");
    UserDefaults::standard().set("OAuthAppCredentials_GoogleDrive",
                                 QByteArray(R"({"clientId":"own-id","clientSecret":"s"})"));
    // This id has no such ending to cut, so it goes in whole.
    EXPECT_EQ(m.googleDriveConfiguration().redirectURI, "com.googleusercontent.apps.own-id:/oauth2redirect");
    // Such a redirect cannot reach a loopback listener: the sign-in refuses it.
    std::optional<OAuthOutcome> outcome;
    m.authenticate(CloudProvider::googleDrive, [&](const OAuthOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->is(OAuthError::Case::invalidConfiguration));
    EXPECT_FALSE(m.isAuthenticating());
    // The refusal comes before a page is opened, so the user never sees a sign-in that could not
    // finish.
    EXPECT_TRUE(browser->openedUrls().isEmpty());
}

// One manager, server and browser serve all three providers in turn, which also shows that a
// finished sign-in leaves nothing behind that blocks the next.
TEST_F(SignInTest, EachProviderEndToEndThroughTheLoopbackListener)
{
    // The names are listed in the order they must appear in the URL. The last field tells whether
    // the token request carries a secret: OneDrive's built-in secret is empty, so the field must
    // be missing there.
    struct Case {
        CloudProvider provider;
        QStringList queryNames;
        bool sendsSecret;
    } cases[] = {
        {CloudProvider::dropbox,
         {"client_id", "redirect_uri", "response_type", "scope", "state", "token_access_type", "code_challenge",
          "code_challenge_method"},
         true},
        {CloudProvider::googleDrive,
         {"client_id", "redirect_uri", "response_type", "scope", "state", "access_type", "prompt",
          "include_granted_scopes", "code_challenge", "code_challenge_method"},
         true},
        {CloudProvider::oneDrive,
         {"client_id", "redirect_uri", "response_type", "scope", "state", "response_mode", "code_challenge",
          "code_challenge_method"},
         false},
    };
    // With the clock held at noon, a lifetime of 3600 seconds gives an expiry of exactly 13:00,
    // and the test can compare for equality.
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    // Together these two make the browser send three requests to the listener in each sign-in: the
    // redirect, a favicon request and the same redirect again.
    browser->setAlsoFetchFavicon(true);
    browser->setReplayRedirect(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const OAuthConfiguration config = *manager.configuration(c.provider);
        server.setExpectedClient(config.clientId, c.sendsSecret ? config.clientSecret : QString());
        // Created anew in each round, so it counts the signals of this sign-in alone.
        QSignalSpy authenticating(&manager, &OAuthManager::isAuthenticatingChanged);
        // The fakes keep their records across the loop. The counts taken here let each round check
        // only what it added.
        const int before = browser->openedUrls().size();
        const int exchangesBefore = server.exchangeCount();
        const qsizetype statusesBefore = browser->listenerStatuses().size();

        // The capture has to end before the first ASSERT below, since a fatal failure returns at
        // once and would leave stdout captured for the next test.
        testing::internal::CaptureStdout();
        const auto outcome = signIn(c.provider);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(outcome && outcome->result) << out;
        EXPECT_TRUE(outcome->result->success);
        EXPECT_EQ(outcome->result->accessToken, server.lastAccessToken());
        EXPECT_EQ(outcome->result->refreshToken, server.lastRefreshToken());
        EXPECT_EQ(outcome->result->tokenExpiry, clock.now().addSecs(3600));
        EXPECT_FALSE(outcome->result->errorMessage);
        EXPECT_NE(out.find("[OAuth] Token exchange succeeded. expires_in=3600, has_refresh=true"), std::string::npos);
        EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join("; ").toStdString();
        EXPECT_EQ(server.exchangeCount(), exchangesBefore + 1);

        // The authorisation URL: the Part's names in order, our listener's port
        // in the redirect URI.
        ASSERT_EQ(browser->openedUrls().size(), before + 1);
        const QUrl opened = browser->openedUrls().last();
        EXPECT_EQ(names(opened), c.queryNames);
        // The redirect URI is percent-encoded inside the query, so it is fully decoded before it
        // is parsed as a URL of its own.
        const QUrl redirect(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded));
        EXPECT_EQ(redirect.host(), "127.0.0.1");
        EXPECT_GT(redirect.port(), 0);
        EXPECT_EQ(redirect.path(), "/oauth/callback");
        // The token request must repeat the redirect URI of the authorisation request exactly,
        // including the port chosen for this sign-in.
        EXPECT_EQ(server.tokenForms().last().value("redirect_uri"), redirect.toString());
        EXPECT_EQ(server.tokenForms().last().contains("client_secret"), c.sendsSecret);

        // The listener answered the redirect once; the favicon and the replay changed nothing.
        const QList<int> statuses = browser->listenerStatuses().mid(statusesBefore);
        ASSERT_EQ(statuses.size(), 3);
        EXPECT_EQ(statuses[0], 200);
        EXPECT_NE(statuses[1], 200);
        EXPECT_NE(statuses[2], 200);
        // Checked again after the replay is known to have been answered: a repeated code must not
        // be exchanged a second time.
        EXPECT_EQ(server.exchangeCount(), exchangesBefore + 1);

        EXPECT_FALSE(manager.isAuthenticating());
        // Exactly one change to true and one to false; the flag must not flicker between the
        // redirect and the token exchange.
        ASSERT_EQ(authenticating.size(), 2);
        EXPECT_EQ(authenticating[0][0].toBool(), true);
        EXPECT_EQ(authenticating[1][0].toBool(), false);
    }
}

TEST_F(SignInTest, RedirectFailuresEndTheSignInWithoutATokenRequest)
{
    using M = FakeOAuthServer::AuthorizeMode;
    // A wrong state and a redirect with neither code nor error both end as invalidResponse. An
    // error named by the provider is passed on as text with code -1, and it wins even when a code
    // comes with it.
    struct Case {
        M mode;
        QString domain;
        int code;
        QString description;
    } cases[] = {
        {M::redirectWithWrongState, "OAuthError", int(OAuthError::Case::invalidResponse), "Sign-in failed"},
        {M::redirectWithCodeAndError, "OAuth", -1, "server_error"},
        {M::redirectWithError, "OAuth", -1, "access_denied"},
        {M::redirectWithNothing, "OAuthError", int(OAuthError::Case::invalidResponse), "Sign-in failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        server.setAuthorizeMode(c.mode);
        const auto outcome = signIn(CloudProvider::dropbox);
        ASSERT_TRUE(outcome && outcome->error);
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->error->code(), c.code);
        EXPECT_EQ(outcome->error->localizedDescription(), c.description);
        // The server is shared by all rounds, so this zero covers the earlier rounds too.
        EXPECT_EQ(server.tokenForms().size(), 0);
        EXPECT_FALSE(manager.isAuthenticating());
    }
}

TEST_F(SignInTest, ARedirectWithoutStateIsRefused)
{
    // The server sends a correct state and the browser strips it on the way back. This separates a
    // missing state from the wrong one tested above; both must stop the sign-in before the code is
    // used.
    browser->setRedirectEditor([](const QUrl& url) {
        QUrlQuery q(url);
        q.removeAllQueryItems("state");
        QUrl edited = url;
        edited.setQuery(q);
        return edited;
    });
    const auto outcome = signIn(CloudProvider::oneDrive);
    ASSERT_TRUE(outcome && outcome->error);
    EXPECT_TRUE(outcome->error->is(OAuthError::Case::invalidResponse));
    EXPECT_EQ(server.tokenForms().size(), 0);
}

TEST_F(SignInTest, CancelAndTimeLimitEndTheSignIn)
{
    // The page loads but never redirects, so the sign-in stays open until something else ends it.
    server.setAuthorizeMode(FakeOAuthServer::AuthorizeMode::noRedirect);

    std::optional<OAuthOutcome> outcome;
    int calls = 0;
    testing::internal::CaptureStdout();
    manager.authenticate(CloudProvider::googleDrive, [&](const OAuthOutcome& o) {
        outcome = o;
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return browser->isDone(); }));
    EXPECT_TRUE(manager.isAuthenticating());
    // Taken while the sign-in is running, because the port is needed below to show that nothing
    // answers there any more.
    const QUrl listener(QUrlQuery(browser->openedUrls().last()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    manager.cancelAuthentication();
    manager.cancelAuthentication(); // a second cancel finds nothing to do
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    spinEventLoop(50); // a second completion has no event of its own to wait for
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->isCanceledLogin());
    EXPECT_NE(out.find("[OAuth] ASWebAuthenticationSession error: domain=WebAuthenticationSession, code=1"),
              std::string::npos);
    EXPECT_FALSE(manager.isAuthenticating());

    // The listener is gone with the sign-in.
    QUrl callback = listener;
    callback.setQuery("code=late&state=x");
    bool refused = false;
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(callback));
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        // An HTTP status exists only if something answered. A listener that was still open but
        // rejected the request would set one, so a missing status means there was no HTTP reply at
        // all.
        refused = !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    });
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_TRUE(refused);

    // The time limit ends the next one as timed out, and a new sign-in may start.
    manager.setSignInTimeLimitMs(300);
    // Both are cleared, or the next wait would be satisfied at once by the outcome of the
    // cancelled sign-in.
    outcome.reset();
    calls = 0;
    manager.authenticate(CloudProvider::googleDrive, [&](const OAuthOutcome& o) {
        outcome = o;
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 5000));
    ASSERT_TRUE(outcome->error);
    // A timeout has its own code, so it is not taken for a cancel by the user and can show its own
    // message.
    EXPECT_EQ(outcome->error->code(), OAuthError::webSessionTimedOut);
    EXPECT_EQ(outcome->error->localizedDescription(), localized("cloud_auth_timed_out"));
    EXPECT_FALSE(manager.isAuthenticating());
    EXPECT_EQ(server.tokenForms().size(), 0);
}

TEST_F(SignInTest, ANewSignInReplacesTheOneWaiting)
{
    server.setAuthorizeMode(FakeOAuthServer::AuthorizeMode::noRedirect);
    std::optional<OAuthOutcome> first, second, icloud;
    // The second call follows before the event loop runs again. The first sign-in is therefore
    // replaced while it has not yet opened its page.
    const quint64 firstId = manager.authenticate(CloudProvider::dropbox, [&](const OAuthOutcome& o) { first = o; });
    const quint64 secondId = manager.authenticate(CloudProvider::oneDrive, [&](const OAuthOutcome& o) { second = o; });
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && browser->isDone(); }));
    ASSERT_TRUE(first->error);
    EXPECT_TRUE(first->error->isCanceledLogin());
    EXPECT_FALSE(second);
    EXPECT_TRUE(manager.isAuthenticating());
    EXPECT_EQ(browser->openedUrls().size(), 1); // the first never reached the browser

    // A drive without OAuth cannot start, so it leaves the waiting one alone;
    // so does a cancel of a sign-in that has ended.
    manager.authenticate(CloudProvider::iCloud, [&](const OAuthOutcome& o) { icloud = o; });
    // The id names a sign-in that has already been replaced. It must not fall through to the
    // current one, or a late cancel from an old screen would end the new sign-in.
    manager.cancelAuthentication(firstId);
    ASSERT_TRUE(waitUntil([&] { return icloud.has_value(); }));
    EXPECT_TRUE(icloud->error->is(OAuthError::Case::invalidConfiguration));
    EXPECT_TRUE(manager.isAuthenticating());
    EXPECT_FALSE(second);

    // The id of the waiting sign-in does end it, with the same outcome as a cancel without an id.
    manager.cancelAuthentication(secondId);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(second->error->isCanceledLogin());
    EXPECT_FALSE(manager.isAuthenticating());
}

TEST_F(SignInTest, UnusableSettingsOrBrowserFailTheSignIn)
{
    const auto unusable = [](const OAuthError& e) { return e.is(OAuthError::Case::invalidConfiguration); };
    // Each case spoils one thing in an otherwise working setup. The first three concern settings
    // and must end as invalidConfiguration; the last keeps good settings, and only the browser
    // refuses.
    struct Case {
        const char* name;
        std::function<void(OAuthConfiguration&)> change;
        FakeOAuthBrowser::Behaviour browser;
        std::function<bool(const OAuthError&)> expected;
    } cases[] = {
        {"plain http authorisation page", [](OAuthConfiguration& c) { c.authURL = "http://accounts.example.com/auth"; },
         FakeOAuthBrowser::Behaviour::follow, unusable},
        {"redirect not on loopback", [](OAuthConfiguration& c) { c.redirectURI = "http://example.com/cb"; },
         FakeOAuthBrowser::Behaviour::follow, unusable},
        {"redirect with a custom scheme", [](OAuthConfiguration& c) { c.redirectURI = "wisp:/oauth"; },
         FakeOAuthBrowser::Behaviour::follow, unusable},
        {"no browser", [](OAuthConfiguration&) {}, FakeOAuthBrowser::Behaviour::refuse,
         [](const OAuthError& e) {
             return e.domain() == "WebAuthenticationSession" && e.code() == OAuthError::webSessionBrowserUnavailable;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed again for each case. The change runs after the fake endpoints are set, so it
        // can overwrite one of them.
        manager.setConfigurationAdjusterForTesting([&](CloudProvider, OAuthConfiguration& config) {
            config.authURL = server.authorizeUrl();
            config.tokenURL = server.tokenUrl();
            c.change(config);
        });
        browser->setBehaviour(c.browser);
        std::optional<OAuthOutcome> outcome;
        // Calls the manager directly instead of using signIn, whose wait also needs the browser to
        // finish, while these sign-ins can end before any page is opened.
        manager.authenticate(CloudProvider::dropbox, [&](const OAuthOutcome& o) { outcome = o; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->error);
        EXPECT_TRUE(c.expected(*outcome->error)) << outcome->error->localizedDescription().toStdString();
        EXPECT_FALSE(manager.isAuthenticating());
    }
    EXPECT_EQ(server.authorizeRequests().size(), 0);
}

TEST_F(SignInTest, AuthorisationUrlReplacesTheConfiguredQuery)
{
    // Dropbox adds no "prompt" of its own, so finding one in the opened URL would mean that the
    // configured query had survived. A second client_id would show the same.
    manager.setConfigurationAdjusterForTesting([this](CloudProvider, OAuthConfiguration& c) {
        c.authURL = server.authorizeUrl() + "?prompt=none&client_id=other";
        c.tokenURL = server.tokenUrl();
        c.scope = "files.content.write files+extra";
    });
    const auto outcome = signIn(CloudProvider::dropbox);
    ASSERT_TRUE(outcome && outcome->result);
    const QUrl opened = browser->openedUrls().last();
    EXPECT_EQ(names(opened).count("client_id"), 1);
    EXPECT_FALSE(names(opened).contains("prompt"));
    // The space between the scopes and the "+" inside one must stay distinct: they become "%20"
    // and "%2B", and the server decodes them back to the original text.
    EXPECT_TRUE(opened.toEncoded().contains("scope=files.content.write%20files%2Bextra"));
    EXPECT_EQ(server.authorizeRequests().last().queryValue("scope"), "files.content.write files+extra");
}

TEST_F(SignInTest, TokenExchangeReplies)
{
    // The first two fail on the HTTP status. The third has status 200 but does not decode, so the
    // error comes from the decoder's domain. The fourth decodes and is logged as a success, yet
    // its error member still fails the sign-in with code -2. A null log line is not checked.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString domain;
        int code;
        const char* logLine;
    } cases[] = {
        {"refused", 400, R"({"error":"invalid_grant"})", "OAuthError", int(OAuthError::Case::invalidResponse),
         "[OAuth] Token exchange failed: status=400, body={\"error\":\"invalid_grant\"}"},
        {"not utf-8", 500, "\xff\xfe", "OAuthError", int(OAuthError::Case::invalidResponse),
         "[OAuth] Token exchange failed: status=500, body=<non-utf8>"},
        {"no token_type", 200, R"({"access_token":"a","expires_in":5})", "OAuthTokenResponse", 1, nullptr},
        {"error member", 200, R"({"access_token":"a","token_type":"bearer","error":"slow_down"})", "OAuth", -2,
         "[OAuth] Token exchange succeeded. expires_in=-1, has_refresh=false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setTokenReplyOverride(c.status, c.body);
        testing::internal::CaptureStdout();
        const auto outcome = signIn(CloudProvider::dropbox);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(outcome && outcome->error);
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->error->code(), c.code);
        if (c.logLine) {
            EXPECT_NE(out.find(c.logLine), std::string::npos) << out;
        }
        if (c.code == -2) {
            EXPECT_EQ(outcome->error->localizedDescription(), "slow_down");
        }
    }
}

TEST_F(SignInTest, ExchangeWithoutExpiryOrRefreshToken)
{
    server.setExpiresIn(std::nullopt);
    server.setIssueRefreshToken(false);
    testing::internal::CaptureStdout();
    const auto outcome = signIn(CloudProvider::oneDrive);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(outcome && outcome->result);
    // A missing lifetime leaves the expiry empty instead of setting it to now, and a missing
    // refresh token becomes an empty string. The -1 appears only in the log.
    EXPECT_FALSE(outcome->result->tokenExpiry);
    EXPECT_EQ(outcome->result->refreshToken, "");
    EXPECT_NE(out.find("[OAuth] Token exchange succeeded. expires_in=-1, has_refresh=false"), std::string::npos);
}

TEST_F(SignInTest, Refresh)
{
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    server.acceptRefreshToken("old+refresh/token");
    // If no outcome arrives, the helper records a failure and returns an error outcome, so the
    // caller's ASSERT stops the test without reading an empty optional.
    auto refresh = [&](CloudProvider p, const QString& token) {
        std::optional<OAuthOutcome> outcome;
        manager.refreshToken(p, token, [&](const OAuthOutcome& o) { outcome = o; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidResponse)));
    };

    // A new refresh token replaces the old one; "+" and "/" arrive intact.
    auto r = refresh(CloudProvider::dropbox, "old+refresh/token");
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->accessToken, server.lastAccessToken());
    EXPECT_EQ(r.result->refreshToken, server.lastRefreshToken());
    EXPECT_EQ(r.result->tokenExpiry, clock.now().addSecs(3600));
    // In a form body a raw "+" decodes to a space. The token matches here only if it was sent as
    // "%2B".
    EXPECT_EQ(server.tokenForms().last().value("refresh_token"), "old+refresh/token");
    EXPECT_TRUE(server.tokenForms().last().contains("client_secret"));

    // Without one in the reply the old one is kept; OneDrive sends no secret.
    server.setIssueRefreshToken(false);
    r = refresh(CloudProvider::oneDrive, "old+refresh/token");
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->refreshToken, "old+refresh/token");
    EXPECT_FALSE(server.tokenForms().last().contains("client_secret"));
    // The redirect URI and the verifier belong to the code exchange and have no place in a
    // refresh.
    EXPECT_FALSE(server.tokenForms().last().contains("redirect_uri"));
    EXPECT_FALSE(server.tokenForms().last().contains("code_verifier"));
    EXPECT_TRUE(server.problems().isEmpty()) << server.problems().join("; ").toStdString();

    // Failures all arrive as networkError of their cause.
    testing::internal::CaptureStdout();
    r = refresh(CloudProvider::dropbox, "unknown");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->is(OAuthError::Case::networkError));
    EXPECT_TRUE(r.error->underlying()->is(OAuthError::Case::tokenRefreshFailed));
    EXPECT_EQ(r.error->localizedDescription(), "Network error: The sign-in could not be renewed; please sign in again");
    EXPECT_NE(out.find("[OAuth] Token refresh failed: status=400, body={\"error\":\"invalid_grant\"}"),
              std::string::npos);

    server.setTokenReplyOverride(200, R"({"access_token":"a","token_type":"bearer","error":"x"})");
    r = refresh(CloudProvider::dropbox, "old+refresh/token");
    ASSERT_TRUE(r.error);
    // With status 200, an error member becomes invalidCredentials as the cause, not the provider's
    // text as in the code exchange.
    EXPECT_TRUE(r.error->underlying()->is(OAuthError::Case::invalidCredentials));
    server.setTokenReplyOverride(200, "[]");
    r = refresh(CloudProvider::dropbox, "old+refresh/token");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->underlying()->domain(), "OAuthTokenResponse");

    r = refresh(CloudProvider::custom, "x");
    ASSERT_TRUE(r.error);
    // A configuration failure is reported as itself, without the networkError wrapper that the
    // request failures above carry.
    EXPECT_TRUE(r.error->is(OAuthError::Case::invalidConfiguration));

    // A token endpoint nobody listens on: a transport failure.
    manager.setConfigurationAdjusterForTesting([](CloudProvider, OAuthConfiguration& c) {
        c.tokenURL = "http://127.0.0.1:1/token";
    });
    r = refresh(CloudProvider::dropbox, "x");
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->is(OAuthError::Case::networkError));
    // Here no HTTP reply exists, so the cause holds the network layer's own error instead of
    // tokenRefreshFailed.
    EXPECT_EQ(r.error->underlying()->domain(), "QNetworkReply");
    manager.setConfigurationAdjusterForTesting([](CloudProvider, OAuthConfiguration& c) {
        c.tokenURL = "http://token.example.com/token";
    });
    r = refresh(CloudProvider::dropbox, "x");
    ASSERT_TRUE(r.error);
    // Plain http to a host off loopback breaks the endpoint rule, so this counts as bad settings
    // rather than as a network failure.
    EXPECT_TRUE(r.error->is(OAuthError::Case::invalidConfiguration));
}
