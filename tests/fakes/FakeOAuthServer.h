#pragma once

#include "fakes/LoopbackHttpServer.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp::test {

// A provider's authorisation and token endpoints on 127.0.0.1.
//
// "/authorize" checks the query and answers the browser with a redirect to
// the request's redirect_uri (with a code and the state, or as the test asks).
// "/token" takes the code exchange and the refresh grant as form bodies and
// checks them: the code it issued, the same redirect_uri, the client identity,
// and PKCE (the stored challenge must be base64url(SHA-256(code_verifier))).
// Whatever it finds wrong goes into problems() and gets a 400.
class FakeOAuthServer : public QObject {
    Q_OBJECT
public:
    enum class AuthorizeMode {
        redirectWithCode,
        redirectWithError,        // error=access_denied
        redirectWithCodeAndError,
        redirectWithWrongState,
        redirectWithNothing,      // only the state
        noRedirect,               // the user never finishes: a plain page
    };

    explicit FakeOAuthServer(QObject* parent = nullptr);

    bool start();
    QString authorizeUrl() const { return m_http.baseUrl() + QStringLiteral("/authorize"); }
    QString tokenUrl() const { return m_http.baseUrl() + QStringLiteral("/token"); }
    LoopbackHttpServer& http() { return m_http; }

    void setAuthorizeMode(AuthorizeMode mode) { m_mode = mode; }
    // The client the token endpoint expects; an empty secret means none may be sent.
    void setExpectedClient(const QString& clientId, const QString& clientSecret);
    // Token replies: lifetime (none leaves "expires_in" out) and whether a
    // new refresh token comes with each reply.
    void setExpiresIn(std::optional<qint64> seconds) { m_expiresIn = seconds; }
    void setIssueRefreshToken(bool issue) { m_issueRefreshToken = issue; }
    // Answers every token request with this status and body instead.
    void setTokenReplyOverride(int status, const QByteArray& body);
    void clearTokenReplyOverride() { m_override.reset(); }
    // A refresh token the endpoint accepts (besides those it issued).
    void acceptRefreshToken(const QString& token) { m_refreshTokens.insert(token, true); }

    // What it saw.
    const QList<HttpRequest>& authorizeRequests() const { return m_authorizeRequests; }
    QList<QMap<QString, QString>> tokenForms() const { return m_tokenForms; }
    int exchangeCount() const { return m_exchanges; }
    int refreshCount() const { return m_refreshes; }
    QString lastAccessToken() const { return m_lastAccessToken; }
    QString lastRefreshToken() const { return m_lastRefreshToken; }
    QStringList problems() const { return m_problems; }

    // Decodes an "application/x-www-form-urlencoded" body ("+" is a space).
    static QList<QPair<QString, QString>> parseForm(const QByteArray& body);

private:
    HttpReply handle(const HttpRequest& request);
    HttpReply authorize(const HttpRequest& request);
    HttpReply token(const HttpRequest& request);
    HttpReply issueTokens();
    HttpReply refuse(const QString& problem);

    LoopbackHttpServer m_http;
    AuthorizeMode m_mode = AuthorizeMode::redirectWithCode;
    QString m_clientId;
    QString m_clientSecret;
    bool m_checkClient = false;
    std::optional<qint64> m_expiresIn = 3600;
    bool m_issueRefreshToken = true;
    std::optional<QPair<int, QByteArray>> m_override;

    struct Grant {
        QString redirectUri;
        QString clientId;
        QString challenge;
        QString challengeMethod;
    };
    QMap<QString, Grant> m_codes;
    QMap<QString, bool> m_refreshTokens;
    int m_serial = 0;
    int m_exchanges = 0;
    int m_refreshes = 0;
    QString m_lastAccessToken;
    QString m_lastRefreshToken;
    QList<HttpRequest> m_authorizeRequests;
    QList<QMap<QString, QString>> m_tokenForms;
    QStringList m_problems;
};

} // namespace wisp::test
