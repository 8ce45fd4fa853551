/*
 * Encodes queries, prepares requests and turns each finished network reply into one HttpResponse
 * for its completion. The sendHttp overloads differ in the kind of body and in who owns it; all of
 * them end in watch(), which ties finish() to the reply. finish() sorts the outcome, schedules the
 * reply's deletion and calls the completion if its context still lives.
 */
#include "cloud/OAuthHttp.h"

#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

namespace wisp {

QByteArray percentEncode(const QString& text)
{
    // QByteArray::toPercentEncoding leaves exactly the unreserved set alone.
    return text.toUtf8().toPercentEncoding();
}

// For example, ("scope", "a b") and ("x", "1+1") give "scope=a%20b&x=1%2B1". Encoding both sides
// keeps an "&" or "=" inside a value from being read as a separator.
QByteArray encodeQuery(const QueryItems& items)
{
    QByteArray out;
    for (const auto& [name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

QUrl urlWithQuery(QUrl url, const QueryItems& items)
{
    // The items are already encoded, and strict mode takes the text as it stands. A query that the
    // URL had before is lost, not merged.
    url.setQuery(QString::fromLatin1(encodeQuery(items)), QUrl::StrictMode);
    return url;
}

QNetworkRequest makeCloudRequest(const QUrl& url, const QString& bearerToken)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // The test is for null, not for empty: the default argument sends no header, while an empty
    // but non-null token would still add one.
    if (!bearerToken.isNull())
        request.setRawHeader("Authorization", "Bearer " + bearerToken.toUtf8());
    return request;
}

namespace {

void finish(QNetworkReply* reply, QPointer<QObject> context, const HttpCompletion& done)
{
    HttpResponse response;
    response.url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status decides, not the reply's error: Qt also reports a 404 as an error, yet callers
    // need its status and body. Without a status no HTTP answer arrived, and only the error text
    // is of use.
    if (status.isValid()) {
        response.status = status.toInt();
        response.body = reply->readAll();
    } else {
        response.transportFailed = true;
        response.errorText = reply->errorString();
    }
    reply->deleteLater();
    if (context && done)
        done(response);
}

void watch(QNetworkReply* reply, QObject* context, HttpCompletion done)
{
    QPointer<QObject> guard(context);
    // The reply itself is the receiver, not the context, so finish() still runs and frees the
    // reply when the context has gone.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, guard, done = std::move(done)]() { finish(reply, guard, done); });
}

} // namespace

void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              const QByteArray& body, QObject* context, HttpCompletion done)
{
    QNetworkReply* reply = nullptr;
    // A GET goes out without its body argument.
    if (verb == "GET")
        reply = network->get(request);
    else
        reply = network->sendCustomRequest(request, verb, body);
    watch(reply, context, std::move(done));
}

void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              QIODevice* bodyDevice, QObject* context, HttpCompletion done)
{
    if (!bodyDevice) {
        sendHttp(network, verb, request, QByteArray(), context, std::move(done));
        return;
    }
    QNetworkReply* reply = network->sendCustomRequest(request, verb, bodyDevice);
    // The reply owns the device from here on, so the caller must not delete it; it has to last
    // until the upload is over.
    bodyDevice->setParent(reply);
    watch(reply, context, std::move(done));
}

void sendHttp(QNetworkAccessManager* network, const QByteArray& verb, const QNetworkRequest& request,
              QHttpMultiPart* multipart, QObject* context, HttpCompletion done)
{
    // Unlike the device overload, this one needs a non-null object.
    QNetworkReply* reply = network->sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    watch(reply, context, std::move(done));
}

QString bodyText(const QByteArray& body, const QString& fallback)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts lazily, when its result becomes a QString. The explicit type forces
    // that here; with "auto", hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return fallback;
    return text;
}

} // namespace wisp
