#pragma once

#include "cloud/CloudProviderProtocol.h"
#include "cloud/OAuthHttp.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace wisp {

class OAuthManager;

// What the Dropbox, Google Drive and OneDrive providers share: their tokens,
// the sign-in and the token refresh through OAuthManager, the check of the
// token's expiry before an upload, and the requests' common form (60 s,
// "Authorization: Bearer <token as it is when the request is built>").
// Every new token triple is handed to the setup's storeCredentials at once.
class OAuthWebProvider : public CloudProviderProtocol {
    Q_OBJECT
public:
    using BoolCompletion = std::function<void(bool)>;

    CloudProvider kind() const override { return m_kind; }

    // Signs in through OAuthManager; a failure becomes an AuthResult with
    // success false and the error's text.
    void authenticate(AuthCompletion done) override;
    // True while the token has no expiry or has not reached it; at or after
    // the expiry, the result of a refresh.
    void ensureValidToken(BoolCompletion done);
    // One refresh grant; false (old tokens kept) when it fails.
    void refreshAccessToken(BoolCompletion done);

    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    std::optional<QDateTime> tokenExpiry() const { return m_tokenExpiry; }
    OAuthManager* oauthManager() const { return m_oauthManager; }

    // The name in the provider's messages ("Dropbox", "Google Drive", "OneDrive").
    virtual QString providerName() const = 0;

protected:
    OAuthWebProvider(const CloudProviderSetup& setup, QObject* parent);

    QNetworkAccessManager* network() const { return m_network; }
    // A request to `url` with the current token.
    QNetworkRequest bearerRequest(const QUrl& url) const { return makeCloudRequest(url, m_accessToken); }
    // Calls `done(value)` from the event loop, never from inside the caller.
    void later(std::function<void()> work);

private:
    void adopt(const AuthResult& result);

    CloudProvider m_kind;
    QString m_accessToken;
    QString m_refreshToken;
    std::optional<QDateTime> m_tokenExpiry;
    OAuthManager* m_oauthManager;
    CloudCredentialsSink m_store;
    QNetworkAccessManager* m_network;
};

} // namespace wisp
