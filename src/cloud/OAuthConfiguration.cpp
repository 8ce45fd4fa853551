/*
 * Converts OAuth app credentials and token replies to and from JSON, and decides which endpoint
 * addresses are acceptable. Decoding is strict: a member of the wrong type or a missing required
 * one rejects the whole text, so callers never get a half-filled value. Token replies also yield a
 * message naming the first problem found.
 */
#include "cloud/OAuthConfiguration.h"

#include "util/JsonValues.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace wisp {

// Both members must be present as strings, though they may be empty; other members are ignored.
// The key names have to stay the same as in toJson, or stored credentials can no longer be read.
std::optional<OAuthAppCredentials> OAuthAppCredentials::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("clientId"));
    const QJsonValue secret = o.value(QStringLiteral("clientSecret"));
    if (!id.isString() || !secret.isString())
        return std::nullopt;
    return OAuthAppCredentials{id.toString(), secret.toString()};
}

QByteArray OAuthAppCredentials::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("clientId"), clientId);
    o.insert(QStringLiteral("clientSecret"), clientSecret);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

// A required or optional string member (`out` starts empty). Returns false
// for a wrong type or a required one that is missing.
bool readString(const QJsonObject& o, const char* key, bool required, std::optional<QString>* out,
                QString* error)
{
    if (!readOptionalString(o, key, *out)) {
        *error = QStringLiteral("The token reply's \"%1\" is not a string.").arg(QLatin1String(key));
        return false;
    }
    if (required && !*out) {
        *error = QStringLiteral("The token reply has no \"%1\".").arg(QLatin1String(key));
        return false;
    }
    return true;
}

} // namespace

std::optional<OAuthTokenResponse> OAuthTokenResponse::decode(const QByteArray& json, QString* error)
{
    QString dummy;
    // Callers may pass a null error pointer; messages then go to the dummy, so the code below can
    // write them without checking.
    QString& err = error ? *error : dummy;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        err = QStringLiteral("The token reply is not valid JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        err = QStringLiteral("The token reply is not a JSON object.");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    OAuthTokenResponse r;
    std::optional<QString> access, type;
    // The chain stops at the first member that fails, so its message is the one reported. The
    // access token and type are read into optionals because their absence must be told apart from
    // an empty string.
    if (!readString(o, "access_token", true, &access, &err) || !readString(o, "refresh_token", false, &r.refreshToken, &err) ||
        !readString(o, "token_type", true, &type, &err) || !readString(o, "scope", false, &r.scope, &err) ||
        !readString(o, "error", false, &r.error, &err) ||
        !readString(o, "error_description", false, &r.errorDescription, &err))
        return std::nullopt;
    r.accessToken = *access;
    r.tokenType = *type;
    const QJsonValue expires = o.value(QStringLiteral("expires_in"));
    if (!expires.isUndefined() && !expires.isNull()) {
        const double d = expires.toDouble(std::nan(""));
        // 3600 and 3600.0 pass, while 3599.5 and the text "3600" are refused. The bound lies just
        // under 2^53 (about 9.007e15), where a double still holds each integer exactly, so the
        // cast loses nothing. A missing or null member leaves expiresIn unset.
        if (!expires.isDouble() || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) {
            err = QStringLiteral("The token reply's \"expires_in\" is not an integer.");
            return std::nullopt;
        }
        r.expiresIn = static_cast<qint64>(d);
    }
    return r;
}

QByteArray OAuthTokenResponse::encode() const
{
    // QJsonObject sorts its keys; the reply's order is kept by writing the
    // members one by one.
    auto str = [](const QString& s) {
        // Wrapping the string in an array lets Qt do the escaping; cutting the first and last byte
        // turns ["a"] into "a".
        const QByteArray quoted = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        return quoted.mid(1, quoted.size() - 2);
    };
    QByteArray out = "{";
    auto add = [&](const char* key, const QByteArray& value) {
        // A size above one means a member already follows the opening brace, so a comma is due.
        // Keys are written unescaped and must be plain ASCII names.
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += value;
    };
    add("access_token", str(accessToken));
    if (refreshToken)
        add("refresh_token", str(*refreshToken));
    add("token_type", str(tokenType));
    if (expiresIn)
        add("expires_in", QByteArray::number(*expiresIn));
    if (scope)
        add("scope", str(*scope));
    if (error)
        add("error", str(*error));
    if (errorDescription)
        add("error_description", str(*errorDescription));
    out += '}';
    return out;
}

QString OAuthBuiltInClients::googleDriveClientId()
{
    return QString::fromLatin1(googleDriveClientIdPrefix) + QString::fromLatin1(googleDriveClientIdSuffix);
}

bool isLoopbackHost(const QString& host)
{
    // Literal addresses only: a host name could be made to point elsewhere.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isPermittedEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace wisp
