#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpSocket;

namespace wisp::test {

// One request as the server received it.
struct HttpRequest {
    QByteArray method;
    QByteArray target;             // as sent: path and query, still encoded
    QByteArray encodedPath;        // the path part of `target`, still encoded
    QString path;                  // the path percent-decoded
    QList<QPair<QString, QString>> queryItems; // decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;               // the first bodyKeepLimit bytes
    qint64 bodySize = 0;
    QByteArray bodySha256;         // of the whole body
    bool bodyTruncated = false;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray& name) const;
    QString queryValue(const QString& name) const;
    QStringList queryNames() const;
};

struct HttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpReply json(int status, const QByteArray& body);
    static HttpReply text(int status, const QByteArray& body);
    static HttpReply redirect(const QByteArray& location);
};

// A small HTTP/1.1 server on 127.0.0.1 for the fake cloud services: requests
// with a Content-Length body, keep-alive connections, replies from a handler.
// Bodies are hashed as they arrive and kept only up to a limit, so a test can
// send archives of any size.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // The handler sees at most this much of a body (default 16 MiB) ...
    void setBodyKeepLimit(qint64 bytes) { m_keepLimit = bytes; }
    // ... and requests() keeps at most this much of it (default 1 MiB).
    void setLogBodyLimit(qint64 bytes) { m_logBodyLimit = bytes; }

    const QList<HttpRequest>& requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    bool parseHead(Connection& c, const QByteArray& head);
    void dispatch(QTcpSocket* socket, Connection& c);

    QTcpServer m_server;
    Handler m_handler;
    qint64 m_keepLimit = 16 * 1024 * 1024;
    qint64 m_logBodyLimit = 1024 * 1024;
    QList<HttpRequest> m_requests;
    QMap<QTcpSocket*, std::shared_ptr<Connection>> m_connections;
};

} // namespace wisp::test
