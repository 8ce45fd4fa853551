#pragma once

#include "cloud/CloudProviderProtocol.h"
#include "cloud/CloudSyncConfiguration.h"
#include "cloud/OAuthConfiguration.h"
#include "cloud/OAuthError.h"
#include "cloud/OAuthPkce.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wisp {

class Browser;
class OAuthLoopbackListener;

// The end of a sign-in or refresh: an AuthResult (always successful) or an error.
struct OAuthOutcome {
    std::optional<AuthResult> result;
    std::optional<OAuthError> error;

    bool succeeded() const { return result.has_value(); }
    static OAuthOutcome success(AuthResult r) { return {std::move(r), std::nullopt}; }
    static OAuthOutcome failure(OAuthError e) { return {std::nullopt, std::move(e)}; }
};

// Signs in to Dropbox, Google Drive and OneDrive with the OAuth 2.0
// authorisation-code flow with PKCE, and refreshes access tokens. It keeps no
// tokens: the caller (a web provider) keeps and stores them.
//
// The sign-in opens the authorisation page in the user's browser and takes the
// redirect on a one-shot listener on 127.0.0.1 (RFC 8252): the listener's port
// goes into the redirect URI before the authorisation URL is built, so the code
// exchange sends the same value. The returned "state" must match. Cancel and
// the time limit end a sign-in with the cancelled-login error.
//
// GUI thread only. Completions are always called later, from the event loop,
// exactly once.
class OAuthManager : public QObject {
    Q_OBJECT
public:
    using Credentials = OAuthAppCredentials;
    using Completion = std::function<void(const OAuthOutcome& outcome)>;

    static constexpr const char* credsKeyPrefix = "OAuthAppCredentials_";
    static constexpr int defaultSignInTimeLimitMs = 5 * 60 * 1000;

    static OAuthManager& shared();
    // Drops the shared instance; the next use builds a fresh one (tests).
    static void resetForTesting();

    explicit OAuthManager(QObject* parent = nullptr);
    ~OAuthManager() override;

    // ---- published state
    bool isAuthenticating() const { return m_isAuthenticating; }
    std::optional<QString> authenticationError() const { return m_authenticationError; }
    // The configuration of the sign-in under way (its redirect URI carries the
    // listener's port once the browser has been asked to open the page).
    std::optional<OAuthConfiguration> currentConfiguration() const { return m_currentConfiguration; }
    std::optional<OAuthPkce> currentPKCE() const { return m_currentPKCE; }

    // ---- configuration
    // The user's own client identity for a provider, when one is stored and decodes.
    std::optional<Credentials> appCredentials(CloudProvider provider) const;
    OAuthConfiguration googleDriveConfiguration() const;
    OAuthConfiguration dropboxConfiguration() const;
    OAuthConfiguration oneDriveConfiguration() const;
    // The configuration of a web drive; none for iCloud and Custom.
    std::optional<OAuthConfiguration> configuration(CloudProvider provider) const;

    // ---- operations
    // Signs in; a second sign-in while one is under way fails at once with
    // invalidConfiguration and leaves the first alone.
    void authenticate(CloudProvider provider, Completion done);
    // The Cancel action of the sign-in: ends a sign-in under way with the
    // cancelled-login error. Does nothing when none is under way.
    void cancelAuthentication();
    // Exchanges an authorisation code at the configuration's token endpoint.
    void exchangeCodeForToken(const QString& code, const OAuthConfiguration& configuration,
                              const std::optional<QString>& codeVerifier, Completion done);
    // Trades a refresh token for a new access token. May run at any time,
    // also during a sign-in.
    void refreshToken(CloudProvider provider, const QString& refreshToken, Completion done);

    // ---- seams
    // The browser that shows the sign-in page (default: the desktop's browser).
    void setBrowser(std::shared_ptr<Browser> browser);
    void setSignInTimeLimitMs(int ms) { m_signInTimeLimitMs = ms; }
    int signInTimeLimitMs() const { return m_signInTimeLimitMs; }
    // Lets tests point a provider's endpoints (or anything else) elsewhere;
    // applied to every configuration built.
    using ConfigurationAdjuster = std::function<void(CloudProvider, OAuthConfiguration&)>;
    void setConfigurationAdjusterForTesting(ConfigurationAdjuster adjuster);

signals:
    void isAuthenticatingChanged(bool authenticating);
    void authenticationErrorChanged();

private:
    void performAuthorization(CloudProvider provider, OAuthConfiguration configuration, quint64 signIn);
    void handleRedirect(const QUrl& url, const OAuthConfiguration& configuration,
                        const std::optional<OAuthPkce>& pkce, const QString& state, quint64 signIn);
    void completeSignIn(quint64 signIn, const OAuthOutcome& outcome);
    void endWebSession();
    void setAuthenticating(bool value);
    OAuthConfiguration adjusted(CloudProvider provider, OAuthConfiguration configuration) const;
    void post(Completion done, OAuthOutcome outcome);

    bool m_isAuthenticating = false;
    std::optional<QString> m_authenticationError;
    std::optional<OAuthConfiguration> m_currentConfiguration;
    Completion m_currentContinuation;
    QPointer<OAuthLoopbackListener> m_currentAuthSession;
    std::optional<OAuthPkce> m_currentPKCE;

    quint64 m_signInSerial = 0; // identifies the sign-in under way
    QTimer m_timeLimit;
    int m_signInTimeLimitMs = defaultSignInTimeLimitMs;
    std::shared_ptr<Browser> m_browser;
    ConfigurationAdjuster m_adjuster;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace wisp
