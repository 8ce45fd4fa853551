#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace wisp {

// Everything one sign-in or refresh of a provider needs: the client identity,
// the endpoints, the scope and the redirect URI. Built afresh for every
// sign-in and refresh (OAuthManager), so the current override and language
// table apply.
struct OAuthConfiguration {
    QString clientId;
    QString clientSecret; // empty: no secret is sent
    QString redirectURI;
    QString scope;
    QString authURL;
    QString tokenURL;
    QString responseType = QStringLiteral("code");
    QString grantType = QStringLiteral("authorization_code");
    bool usePKCE = true;

    bool operator==(const OAuthConfiguration&) const = default;
};

// A user's own client identity for one provider, stored as JSON data
// {"clientId": ..., "clientSecret": ...} under "OAuthAppCredentials_<provider>".
struct OAuthAppCredentials {
    QString clientId;
    QString clientSecret;

    // Both members must be strings; anything else gives nothing.
    static std::optional<OAuthAppCredentials> fromJson(const QByteArray& json);
    QByteArray toJson() const;

    bool operator==(const OAuthAppCredentials&) const = default;
};

// The JSON reply of a token endpoint. "access_token" and "token_type" are
// required; the rest is optional (null counts as absent).
struct OAuthTokenResponse {
    QString accessToken;
    std::optional<QString> refreshToken;
    QString tokenType;
    std::optional<qint64> expiresIn;
    std::optional<QString> scope;
    std::optional<QString> error;
    std::optional<QString> errorDescription;

    // Strict decoding: a missing required member or a member of the wrong
    // type fails, with the reason in `error`.
    static std::optional<OAuthTokenResponse> decode(const QByteArray& json, QString* error = nullptr);
    // The same keys in the same order, absent members left out.
    QByteArray encode() const;
};

// The client identities built into the app. They are placeholders: a user
// registers the app with the provider and stores their own identity
// (see README, "Cloud sign-in").
namespace OAuthBuiltInClients {
inline constexpr const char* googleDriveClientIdPrefix = "418273950164-k3v9q2m7x4b8n1c6f0h5j2t8w4r7y3d1";
inline constexpr const char* googleDriveClientIdSuffix = ".apps.googleusercontent.com";
inline constexpr const char* googleDriveClientSecret = "WZIRKN-d0Qt6MwH0eRi6UsQ6qTi4CoF1dRg";
inline constexpr const char* dropboxAppKey = "q7w2e9r4t1y6u3i";
inline constexpr const char* dropboxAppSecret = "a8s5d2f7g4h1j6k";
inline constexpr const char* oneDriveClientId = "5b1e7c40-9d2a-4f63-8e07-c4a19b3d6e52";
QString googleDriveClientId();
} // namespace OAuthBuiltInClients

// Endpoints must be HTTPS; plain HTTP is allowed for a literal loopback
// address only (127.0.0.0/8, ::1: the local test servers).
bool isPermittedEndpoint(const QUrl& url);
bool isLoopbackHost(const QString& host);

} // namespace wisp
