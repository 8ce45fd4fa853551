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
// exchange sends the same value. The returned "state" must match.
//
// One sign-in at a time, and the newest wins: starting one while another
// waits ends the waiting one as cancelled. A sign-in ends with the
// cancelled-login error when its starter cancels it (or the quit does), with
// the timed-out error at the time limit, and, when no browser can show the
// page and the caller cannot offer the address to open by hand, at once with
// the browser-unavailable error. Whenever a sign-in ends its listener closes.
//
// GUI thread only. Completions are always called later, from the event loop,
// exactly once.
class OAuthManager : public QObject {
    Q_OBJECT
public:
    using Credentials = OAuthAppCredentials;
    using Completion = std::function<void(const OAuthOutcome& outcome)>;
    // Takes the sign-in page's address when no browser could be asked to show
    // it: the sign-in goes on waiting for the page to be opened by hand.
    using OpenByHand = std::function<void(const QUrl& address)>;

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
    // Signs in, first ending a sign-in still under way (as cancelled). With
    // `openByHand`, a browser that cannot be opened does not end the sign-in:
    // the address goes there. Returns the sign-in's id for
    // cancelAuthentication(id); 0 when it failed at once (a drive without
    // OAuth).
    quint64 authenticate(CloudProvider provider, Completion done, OpenByHand openByHand = {});
    // Ends sign-in `signIn` with the cancelled-login error if it is still
    // under way; a sign-in that has ended, or a newer one, is left alone.
    void cancelAuthentication(quint64 signIn);
    // Ends whichever sign-in is under way with the cancelled-login error.
    void cancelAuthentication();
    // The quit road: ends the shared manager's sign-in, if there is a shared
    // manager, so that nothing is left listening.
    static void cancelSharedAuthentication();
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
    void performAuthorization(CloudProvider provider, OAuthConfiguration configuration, quint64 signIn,
                              const OpenByHand& openByHand);
    void browserFailed(quint64 signIn, const QUrl& address, const QString& problem, const OpenByHand& openByHand);
    // Ends the sign-in under way with one of the browser sign-in's own errors.
    void endWebSessionWith(const OAuthError& error);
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

    quint64 m_signInSerial = 0; // the id of the sign-in under way; moves on when it ends
    QTimer m_timeLimit;
    int m_signInTimeLimitMs = defaultSignInTimeLimitMs;
    std::shared_ptr<Browser> m_browser;
    ConfigurationAdjuster m_adjuster;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace wisp
