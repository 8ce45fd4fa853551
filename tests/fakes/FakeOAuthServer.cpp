/*
 * Acts as both ends of an OAuth code flow with PKCE, behind one HTTP handler that routes by method
 * and path. authorize() stores the redirect address and challenge under a fresh code, and token()
 * later takes that entry out and checks the exchange against it before issueTokens() answers.
 * Refresh tokens issued there, or added by the test, are accepted by later refresh requests.
 * Request logs, counters and the problem list build up over the object's life, and one serial
 * number feeds both codes and tokens.
 */
#include "fakes/FakeOAuthServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace wisp::test {

FakeOAuthServer::FakeOAuthServer(QObject* parent) : QObject(parent)
{
    m_http.setHandler([this](const HttpRequest& r) { return handle(r); });
}

bool FakeOAuthServer::start()
{
    return m_http.start();
}

void FakeOAuthServer::setExpectedClient(const QString& clientId, const QString& clientSecret)
{
    m_clientId = clientId;
    m_clientSecret = clientSecret;
    // Until this is set, client_id and client_secret values are not compared with anything.
    m_checkClient = true;
}

void FakeOAuthServer::setTokenReplyOverride(int status, const QByteArray& body)
{
    m_override = qMakePair(status, body);
}

QList<QPair<QString, QString>> FakeOAuthServer::parseForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> out;
    // Pairs are split before decoding, so an escaped "&" or "=" inside a value cannot break it
    // apart.
    for (QByteArray pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Plus signs become spaces before percent-decoding, so an escaped plus survives: "a%2Bb+c"
        // decodes to "a+b c".
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        // Only the first "=" separates name from value: "code=ab==" gives "ab==", and a pair
        // without "=" gets an empty value.
        out.append({QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq)),
                    QUrl::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1))});
    }
    return out;
}

HttpReply FakeOAuthServer::handle(const HttpRequest& request)
{
    if (request.method == "GET" && request.path == QLatin1String("/authorize"))
        return authorize(request);
    if (request.method == "POST" && request.path == QLatin1String("/token"))
        return token(request);
    return HttpReply::text(404, "not found");
}

HttpReply FakeOAuthServer::refuse(const QString& problem)
{
    m_problems << problem;
    return HttpReply::json(400, "{\"error\":\"invalid_request\"}");
}

HttpReply FakeOAuthServer::authorize(const HttpRequest& request)
{
    m_authorizeRequests.append(request);
    const QString redirect = request.queryValue(QStringLiteral("redirect_uri"));
    const QString state = request.queryValue(QStringLiteral("state"));
    if (redirect.isEmpty() || state.isEmpty())
        return refuse(QStringLiteral("authorize: no redirect_uri or state"));
    // A wrong client_id is only noted and the flow goes on; a missing redirect_uri or state, by
    // contrast, ends the request with a 400.
    if (m_checkClient && request.queryValue(QStringLiteral("client_id")) != m_clientId)
        m_problems << QStringLiteral("authorize: client_id %1").arg(request.queryValue(QStringLiteral("client_id")));
    if (m_mode == AuthorizeMode::noRedirect)
        return HttpReply{200, {{"Content-Type", "text/html"}}, "<html><body>Sign in</body></html>"};

    // The serial is shared with issueTokens(), so on a new server the first code is "code-1" and
    // the exchange that follows yields "access-2" and "refresh-2".
    const QString code = QStringLiteral("code-%1").arg(++m_serial);
    // This is what token() compares the exchange with. The entry is made in each redirecting mode,
    // even those whose redirect leaves the code out.
    m_codes.insert(code, Grant{redirect, request.queryValue(QStringLiteral("client_id")),
                               request.queryValue(QStringLiteral("code_challenge")),
                               request.queryValue(QStringLiteral("code_challenge_method"))});
    QUrlQuery back;
    switch (m_mode) {
    case AuthorizeMode::redirectWithCode:
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case AuthorizeMode::redirectWithError:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case AuthorizeMode::redirectWithCodeAndError:
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("server_error"));
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case AuthorizeMode::redirectWithWrongState:
        back.addQueryItem(QStringLiteral("code"), code);
        // The prefix guarantees a mismatch while the code itself stays a valid one, so only the
        // client's state check can tell this redirect apart.
        back.addQueryItem(QStringLiteral("state"), QStringLiteral("forged-") + state);
        break;
    case AuthorizeMode::redirectWithNothing:
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case AuthorizeMode::noRedirect:
        break;
    }
    QUrl location(redirect);
    location.setQuery(back);
    return HttpReply::redirect(location.toEncoded());
}

HttpReply FakeOAuthServer::issueTokens()
{
    ++m_serial;
    m_lastAccessToken = QStringLiteral("access-%1").arg(m_serial);
    QJsonObject o{{QStringLiteral("access_token"), m_lastAccessToken},
                  {QStringLiteral("token_type"), QStringLiteral("bearer")}};
    // With no lifetime set the field is left out altogether, which is different from sending zero.
    if (m_expiresIn)
        o.insert(QStringLiteral("expires_in"), double(*m_expiresIn));
    if (m_issueRefreshToken) {
        m_lastRefreshToken = QStringLiteral("refresh-%1").arg(m_serial);
        // Earlier refresh tokens stay in the map, so an old one keeps working after a newer one is
        // issued.
        m_refreshTokens.insert(m_lastRefreshToken, true);
        o.insert(QStringLiteral("refresh_token"), m_lastRefreshToken);
    }
    return HttpReply::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

HttpReply FakeOAuthServer::token(const HttpRequest& request)
{
    // The comparison is exact, so even an added charset parameter is noted, though the request is
    // still processed.
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        m_problems << QStringLiteral("token: Content-Type %1").arg(QString::fromUtf8(request.header("Content-Type")));
    const auto pairs = parseForm(request.body);
    QMap<QString, QString> form;
    for (const auto& [name, value] : pairs) {
        // A repeated field is noted, and the insert below then lets the last value win.
        if (form.contains(name))
            m_problems << QStringLiteral("token: field %1 twice").arg(name);
        form.insert(name, value);
    }
    // Logging and counting come before the checks, so refused and overridden requests show up in
    // the forms and counts too.
    m_tokenForms.append(form);
    const QString grant = form.value(QStringLiteral("grant_type"));
    if (grant == QLatin1String("authorization_code"))
        ++m_exchanges;
    else if (grant == QLatin1String("refresh_token"))
        ++m_refreshes;

    if (m_checkClient) {
        if (form.value(QStringLiteral("client_id")) != m_clientId)
            return refuse(QStringLiteral("token: client_id %1").arg(form.value(QStringLiteral("client_id"))));
        // With an empty expected secret the field must be absent, so even "client_secret=" is
        // refused; otherwise its value must match exactly.
        if (m_clientSecret.isEmpty() ? form.contains(QStringLiteral("client_secret"))
                                     : form.value(QStringLiteral("client_secret")) != m_clientSecret)
            return refuse(QStringLiteral("token: client_secret %1").arg(form.value(QStringLiteral("client_secret"))));
    }
    // The override comes after the client check, so a wrong client still gets a 400, and before
    // the grant checks, so an overridden exchange does not use up its code.
    if (m_override)
        return HttpReply::json(m_override->first, m_override->second);

    if (grant == QLatin1String("authorization_code")) {
        QStringList expected = {"grant_type", "code", "client_id", "redirect_uri", "code_verifier"};
        if (form.contains(QStringLiteral("client_secret")))
            expected << QStringLiteral("client_secret");
        // Both lists are sorted so that they compare as sets of names: a missing field and an
        // extra one are both refused, whatever order they were sent in.
        QStringList names = form.keys();
        names.sort();
        expected.sort();
        if (names != expected)
            return refuse(QStringLiteral("token: exchange fields %1").arg(names.join(',')));
        const QString code = form.value(QStringLiteral("code"));
        if (!m_codes.contains(code))
            return refuse(QStringLiteral("token: unknown code %1").arg(code));
        // Taking the entry makes the code single-use. It is spent even if a check below fails, so
        // a retry with the same code is refused as unknown.
        const Grant grantInfo = m_codes.take(code);
        if (form.value(QStringLiteral("redirect_uri")) != grantInfo.redirectUri)
            return refuse(QStringLiteral("token: redirect_uri %1 differs from %2")
                              .arg(form.value(QStringLiteral("redirect_uri")), grantInfo.redirectUri));
        const QString verifier = form.value(QStringLiteral("code_verifier"));
        // PKCE allows 43 to 128 unreserved characters; 32 random bytes in unpadded base64url give
        // exactly 43.
        static const QRegularExpression verifierForm(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
        if (!verifierForm.match(verifier).hasMatch())
            return refuse(QStringLiteral("token: malformed code_verifier"));
        // The 32-byte digest encodes to 44 base64 characters with one "=" of padding; dropping it
        // gives the 43-character form a client sends as its challenge.
        const QByteArray challenge =
            QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // The method must be S256, so a plain challenge, or a request to authorize without one,
        // fails here.
        if (grantInfo.challengeMethod != QLatin1String("S256") || QString::fromLatin1(challenge) != grantInfo.challenge)
            return refuse(QStringLiteral("token: PKCE check failed"));
        return issueTokens();
    }
    if (grant == QLatin1String("refresh_token")) {
        QStringList names = form.keys();
        names.sort();
        QStringList expected = {"client_id", "grant_type", "refresh_token"};
        if (form.contains(QStringLiteral("client_secret")))
            expected << QStringLiteral("client_secret");
        expected.sort();
        if (names != expected)
            return refuse(QStringLiteral("token: refresh fields %1").arg(names.join(',')));
        // An unknown refresh token gets an ordinary invalid_grant answer and, unlike the refusals
        // around it, adds nothing to the problem list.
        if (!m_refreshTokens.contains(form.value(QStringLiteral("refresh_token"))))
            return HttpReply::json(400, "{\"error\":\"invalid_grant\"}");
        return issueTokens();
    }
    return refuse(QStringLiteral("token: grant_type %1").arg(grant));
}

} // namespace wisp::test
