/*
 * Signs a user in to a cloud drive through the browser and renews access tokens. authenticate()
 * queues performAuthorization(), which opens a loopback listener and then the browser;
 * handleRedirect() checks what comes back and exchangeCodeForToken() trades the code for tokens.
 * One sign-in waits at a time, held in m_currentContinuation and numbered by m_signInSerial, and
 * each late callback compares its number before acting. Success, failure, cancel and timeout all
 * end in completeSignIn(), which releases everything and posts the result. refreshToken() stands
 * apart and touches none of the sign-in state.
 */
#include "cloud/OAuthManager.h"

#include "util/LogLine.h"
#include "cloud/OAuthHttp.h"
#include "cloud/OAuthLoopbackListener.h"
#include "platform/linux/XdgOpenBrowser.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace wisp {

namespace {

// Returns the pointer by reference so that shared(), resetForTesting() and the destructor can all
// change it. It stays null until shared() is first called.
OAuthManager*& instanceSlot()
{
    static OAuthManager* instance = nullptr;
    return instance;
}

void logOAuth(const QString& text)
{
    logLine(QStringLiteral("[OAuth] ") + text);
}

// The manager's fields of a provider's token reply.
AuthResult resultFrom(const OAuthTokenResponse& reply, const QString& fallbackRefreshToken)
{
    AuthResult r;
    r.success = true;
    r.accessToken = reply.accessToken;
    // Providers may leave the refresh token out of a reply. A refresh passes its old token as the
    // fallback, so that it is not lost; the code exchange has none and passes a null string.
    r.refreshToken = reply.refreshToken.value_or(fallbackRefreshToken);
    // The reply gives a lifetime in seconds: 3600 received at 12:00 means expiry at 13:00. Without
    // it, no expiry is set.
    if (reply.expiresIn)
        r.tokenExpiry = Clock::now().addSecs(*reply.expiresIn);
    return r;
}

OAuthError transportError(const HttpResponse& response)
{
    return OAuthError::plain(QString::fromLatin1(OAuthError::domainNetwork), 1, response.errorText);
}

// Carries no bearer token: the client identifies itself by the fields in the form body.
QNetworkRequest tokenRequest(const QUrl& url)
{
    QNetworkRequest request = makeCloudRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

} // namespace

OAuthManager& OAuthManager::shared()
{
    OAuthManager*& slot = instanceSlot();
    if (!slot)
        slot = new OAuthManager();
    return *slot;
}

void OAuthManager::cancelSharedAuthentication()
{
    // Asks the slot rather than shared(), so cancelling does not create a manager just to find
    // nothing to cancel.
    if (OAuthManager* shared = instanceSlot())
        shared->cancelAuthentication();
}

void OAuthManager::resetForTesting()
{
    OAuthManager*& slot = instanceSlot();
    delete slot;
    slot = nullptr;
}

OAuthManager::OAuthManager(QObject* parent)
    : QObject(parent), m_browser(std::make_shared<XdgOpenBrowser>()),
      m_network(new QNetworkAccessManager(this))
{
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this]() {
        logOAuth(QStringLiteral("Sign-in timed out after %1 s").arg(m_signInTimeLimitMs / 1000.0));
        endWebSessionWith(OAuthError::timedOut());
    });
}

OAuthManager::~OAuthManager()
{
    // Closes the listener but does not report to a waiting caller. Completions already posted are
    // dropped too, since they are queued on this object; to have a cancel delivered, cancel first
    // and let the event loop run.
    endWebSession();
    // An instance that is not the shared one must leave the slot alone.
    if (instanceSlot() == this)
        instanceSlot() = nullptr;
}

void OAuthManager::setBrowser(std::shared_ptr<Browser> browser)
{
    m_browser = std::move(browser);
}

void OAuthManager::setConfigurationAdjusterForTesting(ConfigurationAdjuster adjuster)
{
    m_adjuster = std::move(adjuster);
}

// ---- configuration

std::optional<OAuthManager::Credentials> OAuthManager::appCredentials(CloudProvider provider) const
{
    const auto data = UserDefaults::standard().data(QString::fromLatin1(credsKeyPrefix) + rawValue(provider));
    if (!data)
        return std::nullopt;
    return OAuthAppCredentials::fromJson(*data);
}

// The last step of each provider's configuration. The adjuster gets a reference and may change any
// field, whether it came from the user's own identity or the built-in one.
OAuthConfiguration OAuthManager::adjusted(CloudProvider provider, OAuthConfiguration configuration) const
{
    if (m_adjuster)
        m_adjuster(provider, configuration);
    return configuration;
}

OAuthConfiguration OAuthManager::googleDriveConfiguration() const
{
    OAuthConfiguration c;
    // Id and secret are taken together from one source. A user's identity with an empty secret
    // therefore sends none, instead of being paired with the built-in secret.
    if (const auto own = appCredentials(CloudProvider::googleDrive)) {
        c.clientId = own->clientId;
        c.clientSecret = own->clientSecret;
    } else {
        c.clientId = OAuthBuiltInClients::googleDriveClientId();
        c.clientSecret = QString::fromLatin1(OAuthBuiltInClients::googleDriveClientSecret);
    }
    const QString redirectTemplate = localized(QStringLiteral("google_drive_redirect_uri"));
    if (redirectTemplate.contains(QLatin1String("%@"))) {
        // The template wants the id without its common ending:
        // "123-abc.apps.googleusercontent.com" fills in as "123-abc". An id without that ending is
        // used whole.
        const qsizetype at = c.clientId.indexOf(QLatin1String(OAuthBuiltInClients::googleDriveClientIdSuffix));
        const QString prefix = at < 0 ? c.clientId : c.clientId.left(at);
        c.redirectURI = format(redirectTemplate, prefix);
    } else {
        c.redirectURI = redirectTemplate;
    }
    c.scope = localized(QStringLiteral("google_drive_scope_files"));
    c.authURL = localized(QStringLiteral("google_drive_auth_url"));
    c.tokenURL = localized(QStringLiteral("google_drive_token_url"));
    return adjusted(CloudProvider::googleDrive, c);
}

OAuthConfiguration OAuthManager::dropboxConfiguration() const
{
    OAuthConfiguration c;
    if (const auto own = appCredentials(CloudProvider::dropbox)) {
        c.clientId = own->clientId;
        c.clientSecret = own->clientSecret;
    } else {
        c.clientId = QString::fromLatin1(OAuthBuiltInClients::dropboxAppKey);
        c.clientSecret = QString::fromLatin1(OAuthBuiltInClients::dropboxAppSecret);
    }
    c.redirectURI = localized(QStringLiteral("dropbox_redirect_uri"));
    c.scope = localized(QStringLiteral("dropbox_scope_files"));
    c.authURL = localized(QStringLiteral("dropbox_auth_url"));
    c.tokenURL = localized(QStringLiteral("dropbox_token_url"));
    return adjusted(CloudProvider::dropbox, c);
}

OAuthConfiguration OAuthManager::oneDriveConfiguration() const
{
    OAuthConfiguration c;
    if (const auto own = appCredentials(CloudProvider::oneDrive)) {
        c.clientId = own->clientId;
        c.clientSecret = own->clientSecret;
    } else {
        // There is no built-in secret here, so clientSecret stays empty and the token requests
        // leave the field out.
        c.clientId = QString::fromLatin1(OAuthBuiltInClients::oneDriveClientId);
    }
    c.redirectURI = localized(QStringLiteral("onedrive_redirect_uri"));
    c.scope = localized(QStringLiteral("onedrive_scope_files"));
    c.authURL = localized(QStringLiteral("onedrive_auth_url"));
    c.tokenURL = localized(QStringLiteral("onedrive_token_url"));
    return adjusted(CloudProvider::oneDrive, c);
}

std::optional<OAuthConfiguration> OAuthManager::configuration(CloudProvider provider) const
{
    switch (provider) {
    case CloudProvider::dropbox:
        return dropboxConfiguration();
    case CloudProvider::googleDrive:
        return googleDriveConfiguration();
    case CloudProvider::oneDrive:
        return oneDriveConfiguration();
    // These two have no OAuth sign-in; with no configuration, authenticate() and refreshToken()
    // report invalidConfiguration.
    case CloudProvider::iCloud:
    case CloudProvider::custom:
        break;
    }
    return std::nullopt;
}

// ---- sign-in

void OAuthManager::setAuthenticating(bool value)
{
    // The signal is sent for real changes only, so setting the same value twice is silent.
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    emit isAuthenticatingChanged(value);
}

// Runs the completion from the event loop, so a caller is not called back while still inside the
// method it called. An empty completion is accepted.
void OAuthManager::post(Completion done, OAuthOutcome outcome)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome = std::move(outcome)]() { if (done) done(outcome); },
        Qt::QueuedConnection);
}

quint64 OAuthManager::authenticate(CloudProvider provider, Completion done, OpenByHand openByHand)
{
    const auto config = configuration(provider);
    if (!config) {
        // Nothing was started, so a sign-in already waiting goes on undisturbed. The result 0
        // stands for no sign-in, and cancelAuthentication(0) ignores it.
        post(std::move(done), OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidConfiguration)));
        return 0;
    }
    // The newest sign-in wins: whoever started the waiting one gets a cancel.
    if (m_currentContinuation) {
        logOAuth(QStringLiteral("A new sign-in replaces the one under way"));
        // This must come before the new completion is stored, or the cancel would end the new
        // sign-in and the earlier caller would hear nothing.
        cancelAuthentication();
    }
    setAuthenticating(true);
    if (m_authenticationError) {
        m_authenticationError.reset();
        emit authenticationErrorChanged();
    }
    m_currentConfiguration = config;
    m_currentContinuation = std::move(done);
    const quint64 signIn = ++m_signInSerial;
    // Queued, so the caller has the returned number before any browser opens and can still cancel;
    // performAuthorization() then finds its number stale and does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, provider, config = *config, signIn, openByHand = std::move(openByHand)]() {
            performAuthorization(provider, config, signIn, openByHand);
        },
        Qt::QueuedConnection);
    return signIn;
}

void OAuthManager::completeSignIn(quint64 signIn, const OAuthOutcome& outcome)
{
    // For example, sign-in 5 ends by cancel and the serial moves to 6. A token reply for 5 that
    // arrives later stops here, so a caller is not told twice.
    if (signIn != m_signInSerial || !m_currentContinuation)
        return; // this sign-in has already ended
    Completion done = std::move(m_currentContinuation);
    // A moved-from std::function has no specified content, and this member being empty is what
    // marks that no sign-in waits. It is cleared before the signal below, so a slot that starts a
    // new sign-in finds the way free.
    m_currentContinuation = nullptr;
    ++m_signInSerial; // anything still running for this sign-in is now stale
    // The listener closes now, whoever ends the sign-in; the caller hears of
    // it from the event loop.
    endWebSession();
    m_timeLimit.stop();
    setAuthenticating(false);
    post(std::move(done), outcome);
}

void OAuthManager::endWebSession()
{
    if (m_currentAuthSession) {
        m_currentAuthSession->close();
        // Deletion is deferred because handleRedirect() gets here from inside the listener's own
        // signal. Calling this twice for one sign-in is normal: after a redirect, completeSignIn()
        // finds nothing left to close.
        m_currentAuthSession->deleteLater();
    }
    m_currentAuthSession = nullptr;
}

void OAuthManager::endWebSessionWith(const OAuthError& error)
{
    if (!m_currentContinuation)
        return;
    logOAuth(QStringLiteral("ASWebAuthenticationSession error: domain=%1, code=%2, userInfo={}")
                 .arg(error.domain())
                 .arg(error.code()));
    completeSignIn(m_signInSerial, OAuthOutcome::failure(error));
}

void OAuthManager::cancelAuthentication()
{
    endWebSessionWith(OAuthError::canceledLogin());
}

void OAuthManager::cancelAuthentication(quint64 signIn)
{
    // The number guards a newer sign-in: a caller holding 5 cannot cancel 7, which has since
    // replaced it.
    if (signIn != 0 && signIn == m_signInSerial)
        cancelAuthentication();
}

void OAuthManager::performAuthorization(CloudProvider provider, OAuthConfiguration configuration, quint64 signIn,
                                        const OpenByHand& openByHand)
{
    // The sign-in may have been cancelled or replaced while this call was queued.
    if (signIn != m_signInSerial)
        return;
    const auto fail = [this, signIn](OAuthError::Case c) {
        completeSignIn(signIn, OAuthOutcome::failure(OAuthError::make(c)));
    };

    // The state goes out with the request and must come back unchanged in the redirect;
    // handleRedirect() compares the two to tie the answer to this sign-in.
    const QString state = newOAuthState();
    std::optional<OAuthPkce> pkce;
    if (configuration.usePKCE)
        pkce = OAuthPkce::generate();
    m_currentPKCE = pkce;

    QUrl authURL(configuration.authURL, QUrl::StrictMode);
    // Checked before the listener and the browser, so a bad address leaves nothing open.
    if (!isPermittedEndpoint(authURL)) {
        logOAuth(QStringLiteral("The authorisation endpoint is not an HTTPS address: ") + configuration.authURL);
        fail(OAuthError::Case::invalidConfiguration);
        return;
    }

    // The redirect listener comes first: its port is part of the redirect URI
    // that the authorisation request and the code exchange both send.
    auto* listener = new OAuthLoopbackListener(this);
    QString why;
    if (!listener->listen(QUrl(configuration.redirectURI, QUrl::StrictMode), &why)) {
        delete listener;
        logOAuth(QStringLiteral("Cannot receive the sign-in redirect: ") + why);
        fail(OAuthError::Case::invalidConfiguration);
        return;
    }
    configuration.redirectURI = listener->redirectUri().toString(QUrl::FullyEncoded);
    m_currentConfiguration = configuration;
    m_currentAuthSession = listener;

    QueryItems items = {
        {QStringLiteral("client_id"), configuration.clientId},
        {QStringLiteral("redirect_uri"), configuration.redirectURI},
        {QStringLiteral("response_type"), configuration.responseType},
        {QStringLiteral("scope"), configuration.scope},
        {QStringLiteral("state"), state},
    };
    switch (provider) {
    case CloudProvider::dropbox:
        // Asks for a refresh token next to the short-lived access token; without it the user would
        // have to sign in again at each expiry.
        items.append({QStringLiteral("token_access_type"), QStringLiteral("offline")});
        break;
    case CloudProvider::googleDrive:
        items.append({QStringLiteral("access_type"), QStringLiteral("offline")});
        // Google hands out a refresh token with the user's consent and may omit it on later
        // sign-ins. Asking for consent again gets a new one.
        items.append({QStringLiteral("prompt"), QStringLiteral("consent")});
        items.append({QStringLiteral("include_granted_scopes"), QStringLiteral("true")});
        break;
    case CloudProvider::oneDrive:
        // The answer must come in the query string, because a browser does not send a URL's
        // fragment to the listener.
        items.append({QStringLiteral("response_mode"), QStringLiteral("query")});
        break;
    case CloudProvider::iCloud:
    case CloudProvider::custom:
        break;
    }
    if (pkce) {
        // Only the challenge, a hash, travels through the browser. The verifier stays here until
        // the code exchange, where it shows that the same client asked.
        items.append({QStringLiteral("code_challenge"), pkce->challenge});
        items.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    }
    // The items replace any query in the configured address, so fixed parameters placed there
    // would not reach the provider.
    const QUrl url = urlWithQuery(authURL, items);
    if (!url.isValid()) {
        fail(OAuthError::Case::invalidConfiguration);
        return;
    }

    // Everything the redirect needs is copied into the lambda, so a later change of the members or
    // the settings cannot mix with this request.
    connect(listener, &OAuthLoopbackListener::redirectReceived, this,
            [this, configuration, pkce, state, signIn](const QUrl& redirect) {
                handleRedirect(redirect, configuration, pkce, state, signIn);
            });
    // Started before the browser is asked, so that a failure reported at once also stops the
    // timer. It runs on through the token exchange: a slow token endpoint uses up the same limit
    // as a slow user.
    m_timeLimit.start(m_signInTimeLimitMs);
    if (!m_browser) {
        browserFailed(signIn, url, QStringLiteral("no browser is set"), openByHand);
        return;
    }
    // The report may come after the manager is gone, hence the guarded pointer. Success needs no
    // action, since the next event is the redirect.
    QPointer<OAuthManager> self(this);
    m_browser->openUrl(url, [self, signIn, url, openByHand](bool opened, const QString& problem) {
        if (self && !opened)
            self->browserFailed(signIn, url, problem, openByHand);
    });
}

void OAuthManager::browserFailed(quint64 signIn, const QUrl& address, const QString& problem,
                                 const OpenByHand& openByHand)
{
    if (signIn != m_signInSerial || !m_currentContinuation)
        return;
    logOAuth(QStringLiteral("The browser could not be opened for the sign-in page: ") + problem);
    // Without a handler nobody could reach the page, so the sign-in ends now instead of running
    // into the time limit.
    if (!openByHand) {
        endWebSessionWith(OAuthError::browserUnavailable());
        return;
    }
    // The listener goes on waiting, until the page opened by hand sends the
    // browser back, the sign-in is cancelled, or its time runs out.
    logOAuth(QStringLiteral("Waiting for the sign-in page to be opened by hand"));
    openByHand(address);
}

void OAuthManager::handleRedirect(const QUrl& url, const OAuthConfiguration& configuration,
                                  const std::optional<OAuthPkce>& pkce, const QString& state, quint64 signIn)
{
    if (signIn != m_signInSerial)
        return;
    // The listener has done its one job.
    endWebSession();

    const QUrlQuery query(url);
    // Optionals tell an absent parameter from an empty one. If a name is repeated, the last value
    // is kept.
    std::optional<QString> code, errorText, returnedState;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("code"))
            code = value;
        else if (name == QLatin1String("error"))
            errorText = value;
        else if (name == QLatin1String("state"))
            returnedState = value;
    }
    // A missing state is an empty optional and fails this test as well. It comes before the error
    // and code checks, so neither is believed in a redirect that does not belong to this request.
    if (returnedState != state) {
        logOAuth(QStringLiteral("Sign-in redirect refused: its state does not match the request's"));
        completeSignIn(signIn, OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidResponse)));
        return;
    }
    // The provider's refusal, for example "access_denied", is passed on as the description of a
    // plain error with code -1. It takes precedence over a code in the same redirect.
    if (errorText) {
        completeSignIn(signIn, OAuthOutcome::failure(
                                   OAuthError::plain(QString::fromLatin1(OAuthError::domainOAuth), -1, *errorText)));
        return;
    }
    if (!code) {
        completeSignIn(signIn, OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidResponse)));
        return;
    }
    std::optional<QString> verifier;
    if (pkce)
        verifier = pkce->verifier;
    // The user's part is over but the sign-in still waits. A cancel or timeout during the exchange
    // changes the serial, and completeSignIn() then drops this outcome.
    exchangeCodeForToken(*code, configuration, verifier,
                         [this, signIn](const OAuthOutcome& outcome) { completeSignIn(signIn, outcome); });
}

// ---- token endpoint

void OAuthManager::exchangeCodeForToken(const QString& code, const OAuthConfiguration& configuration,
                                        const std::optional<QString>& codeVerifier, Completion done)
{
    // OAuth requires the redirect_uri here to equal the one in the authorisation request, port
    // included, so the configuration must be the one updated by performAuthorization().
    QueryItems fields = {
        {QStringLiteral("grant_type"), configuration.grantType},
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), configuration.clientId},
        {QStringLiteral("redirect_uri"), configuration.redirectURI},
    };
    if (codeVerifier)
        fields.append({QStringLiteral("code_verifier"), *codeVerifier});
    // An empty value would be read as a wrong secret by some servers, so the field is left out
    // altogether.
    if (!configuration.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), configuration.clientSecret});

    const QUrl tokenURL(configuration.tokenURL, QUrl::StrictMode);
    if (!isPermittedEndpoint(tokenURL)) {
        // Posted although the failure is known at once, so the callback does not run inside this
        // call.
        post(std::move(done), OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidConfiguration)));
        return;
    }
    sendHttp(m_network, "POST", tokenRequest(tokenURL), encodeQuery(fields), this,
             [done = std::move(done)](const HttpResponse& response) {
                 if (response.transportFailed) {
                     done(OAuthOutcome::failure(transportError(response)));
                     return;
                 }
                 // Redirects are not followed, so a 302 ends here too, like any other status but
                 // 200.
                 if (response.status != 200) {
                     logOAuth(QStringLiteral("Token exchange failed: status=%1, body=%2")
                                  .arg(response.status)
                                  .arg(bodyText(response.body, QStringLiteral("<non-utf8>"))));
                     done(OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidResponse)));
                     return;
                 }
                 QString why;
                 const auto reply = OAuthTokenResponse::decode(response.body, &why);
                 if (!reply) {
                     done(OAuthOutcome::failure(
                         OAuthError::plain(QString::fromLatin1(OAuthError::domainDecoding), 1, why)));
                     return;
                 }
                 logOAuth(QStringLiteral("Token exchange succeeded. expires_in=%1, has_refresh=%2")
                              .arg(reply->expiresIn.value_or(-1))
                              .arg(reply->refreshToken ? QStringLiteral("true") : QStringLiteral("false")));
                 if (reply->error) {
                     // A 200 reply may still carry an error member. Code -2 tells it from the -1
                     // of an error in the redirect.
                     done(OAuthOutcome::failure(
                         OAuthError::plain(QString::fromLatin1(OAuthError::domainOAuth), -2, *reply->error)));
                     return;
                 }
                 done(OAuthOutcome::success(resultFrom(*reply, QString())));
             });
}

// Trades a refresh token for a new access token without a browser. Several refreshes may run at
// once, also beside a sign-in, because each keeps its data in its own callback. Once the request
// is sent, every failure arrives as a networkError, and the actual reason is found through
// underlying().
void OAuthManager::refreshToken(CloudProvider provider, const QString& refreshToken, Completion done)
{
    const auto configuration = this->configuration(provider);
    // Without a configuration the URL stays empty; the test below looks at the configuration
    // first, so it is not used.
    const QUrl tokenURL = configuration ? QUrl(configuration->tokenURL, QUrl::StrictMode) : QUrl();
    if (!configuration || !isPermittedEndpoint(tokenURL)) {
        post(std::move(done), OAuthOutcome::failure(OAuthError::make(OAuthError::Case::invalidConfiguration)));
        return;
    }
    QueryItems fields = {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), configuration->clientId},
    };
    if (!configuration->clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), configuration->clientSecret});

    sendHttp(m_network, "POST", tokenRequest(tokenURL), encodeQuery(fields), this,
             [done = std::move(done), refreshToken](const HttpResponse& response) {
                 if (response.transportFailed) {
                     done(OAuthOutcome::failure(OAuthError::networkError(transportError(response))));
                     return;
                 }
                 if (response.status != 200) {
                     logOAuth(QStringLiteral("Token refresh failed: status=%1, body=%2")
                                  .arg(response.status)
                                  .arg(bodyText(response.body, QStringLiteral("<non-utf8>"))));
                     // An expired or revoked token typically gets a 400, which ends here as
                     // tokenRefreshFailed inside the networkError.
                     done(OAuthOutcome::failure(
                         OAuthError::networkError(OAuthError::make(OAuthError::Case::tokenRefreshFailed))));
                     return;
                 }
                 QString why;
                 const auto reply = OAuthTokenResponse::decode(response.body, &why);
                 if (!reply) {
                     done(OAuthOutcome::failure(OAuthError::networkError(
                         OAuthError::plain(QString::fromLatin1(OAuthError::domainDecoding), 1, why))));
                     return;
                 }
                 if (reply->error) {
                     done(OAuthOutcome::failure(
                         OAuthError::networkError(OAuthError::make(OAuthError::Case::invalidCredentials))));
                     return;
                 }
                 // If the provider sends a new refresh token it replaces the old one; otherwise
                 // the result repeats the token passed in, so the caller can store the result as
                 // it is.
                 done(OAuthOutcome::success(resultFrom(*reply, refreshToken)));
             });
}

} // namespace wisp
