#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QObject;

namespace wisp {

// HTTP plumbing shared by the sign-in and the three web drives.

using QueryItems = QList<QPair<QString, QString>>;

// Percent-encodes a text as UTF-8, leaving only letters, digits and "-._~"
// as they are ("+" becomes "%2B", a space "%20").
QByteArray percentEncode(const QString& text);
// "name=value&..." with both sides percent-encoded, in the given order; used
// for form bodies and for query strings.
QByteArray encodeQuery(const QueryItems& items);
// The URL with its query replaced by the items (encoded as encodeQuery does).
QUrl urlWithQuery(QUrl url, const QueryItems& items);

// The answer to one request: either a transport failure (no HTTP status) or
// an HTTP status with its body.
struct HttpResponse {
    bool transportFailed = false;
    QString errorText; // the transport failure's description
    int status = 0;
    QByteArray body;
    QUrl url;

    bool isHttp() const { return !transportFailed; }
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

// A request with the conventions of every cloud request: 60 s time limit,
// redirects are not followed (a bearer token never travels to another host),
// and "Authorization: Bearer <token>" when a token is given.
QNetworkRequest makeCloudRequest(const QUrl& url, const QString& bearerToken = QString());

// Sends a request and calls `done` on `context`'s thread once it finished
// (never when `context` is gone). `body` is sent when `bodyDevice` is null.
// A body device is read as the request goes out (files stream from disk) and
// is deleted with the reply.
void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              const QByteArray& body, QObject* context, HttpCompletion done);
void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              QIODevice* bodyDevice, QObject* context, HttpCompletion done);

// Sends a multipart body; the parts' devices stream as the request goes out.
// The multipart object is deleted with the reply.
void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              QHttpMultiPart* multipart, QObject* context, HttpCompletion done);

// The response body as UTF-8 text, or `fallback` when it is not valid UTF-8.
QString bodyText(const QByteArray& body, const QString& fallback);

} // namespace wisp
