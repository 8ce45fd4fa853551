/*
 * Serves HTTP/1.1 on the loopback interface with just enough parsing for tests. Bytes from each
 * socket gather in that connection's own state, which alternates between reading a head and
 * reading a body of the announced length. A complete request is logged, passed to the handler and
 * answered, and the connection stays open for the next one. Bodies are hashed as they arrive and
 * kept only up to a limit, so large uploads can be checked without being stored whole.
 */
#include "fakes/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace wisp::test {

// The first match wins. A missing header and an empty one both give an empty array; hasHeader()
// tells them apart.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QByteArray();
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HttpRequest::queryValue(const QString& name) const
{
    for (const auto& [n, v] : queryItems) {
        if (n == name)
            return v;
    }
    return QString();
}

QStringList HttpRequest::queryNames() const
{
    QStringList names;
    for (const auto& item : queryItems)
        names << item.first;
    return names;
}

HttpReply HttpReply::json(int status, const QByteArray& body)
{
    return HttpReply{status, {{"Content-Type", "application/json"}}, body};
}

HttpReply HttpReply::text(int status, const QByteArray& body)
{
    return HttpReply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

HttpReply HttpReply::redirect(const QByteArray& location)
{
    return HttpReply{302, {{"Location", location}}, QByteArray()};
}

// State that must outlive a single readyRead, as a request may arrive in pieces of any size. The
// buffer holds bytes not yet consumed, and remaining counts the body bytes still to come.
struct LoopbackHttpServer::Connection {
    QByteArray buffer;
    bool inBody = false;
    qint64 remaining = 0;
    HttpRequest request;
    std::unique_ptr<QCryptographicHash> hash;
};

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_server.close();
}

bool LoopbackHttpServer::start()
{
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide; port()
    // and baseUrl() are useful only after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server.serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

bool LoopbackHttpServer::parseHead(Connection& c, const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Method, target and version must all be there; on false the caller aborts the connection.
    if (requestLine.size() != 3)
        return false;
    HttpRequest& r = c.request;
    r = HttpRequest();
    r.method = requestLine[0];
    r.target = requestLine[1];
    const qsizetype q = r.target.indexOf('?');
    // For "/a%20b?x=1" the encoded path is "/a%20b", the path is "/a b", and the query goes
    // through the loop below.
    r.encodedPath = q < 0 ? r.target : r.target.left(q);
    r.path = QUrl::fromPercentEncoding(r.encodedPath);
    if (q >= 0) {
        // Decode by hand: "+" stays a plus sign, as our clients never use it for a space.
        for (const QByteArray& pair : r.target.mid(q + 1).split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            const QByteArray name = eq < 0 ? pair : pair.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            r.queryItems.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
        }
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped rather than failing the request.
        if (colon <= 0)
            continue;
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Without a Content-Length this is 0, and the request is complete as soon as its head is.
    c.remaining = r.header("Content-Length").toLongLong();
    c.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    return true;
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // This copy keeps the state alive if the disconnected handler removes the map entry while the
    // loop is still running.
    std::shared_ptr<Connection> c = *it;
    c->buffer += socket->readAll();
    // One read may carry part of a request or several requests, so the loop runs until the buffer
    // has no more to give.
    for (;;) {
        if (!c->inBody) {
            const qsizetype end = c->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = c->buffer.left(end);
            // The four separator bytes go too, leaving the buffer at the first body byte.
            c->buffer.remove(0, end + 4);
            if (!parseHead(*c, head)) {
                socket->abort();
                return;
            }
            // Body length is known only from Content-Length, so a chunked body could not be
            // delimited; the client is told so and disconnected.
            if (c->request.header("Transfer-Encoding").contains("chunked")) {
                socket->write("HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            c->inBody = true;
        }
        // Limited to this request's body, because bytes beyond it belong to the next request.
        const qint64 take = qMin<qint64>(c->remaining, c->buffer.size());
        if (take > 0) {
            const QByteArray piece = c->buffer.left(take);
            c->buffer.remove(0, take);
            c->hash->addData(piece);
            c->request.bodySize += take;
            // The hash and bodySize cover the whole body, while only the part within the limit is
            // stored. With a limit of 10, 8 bytes kept and a piece of 5, room is 2: two bytes are
            // added, the body is marked truncated, and bodySize reaches 13.
            const qint64 room = m_keepLimit - c->request.body.size();
            if (room >= piece.size()) {
                c->request.body += piece;
            } else {
                if (room > 0)
                    c->request.body += piece.left(room);
                c->request.bodyTruncated = true;
            }
            c->remaining -= take;
        }
        if (c->remaining > 0)
            return;
        c->inBody = false;
        dispatch(socket, *c);
        if (c->buffer.isEmpty())
            return;
    }
}

void LoopbackHttpServer::dispatch(QTcpSocket* socket, Connection& c)
{
    // Taken here because the digest is final only once the last body byte has been added.
    c.request.bodySha256 = c.hash->result();
    // The log gets its own, possibly shorter copy; the handler still receives the body as kept
    // under the larger reading limit or below it.
    HttpRequest logged = c.request;
    if (logged.body.size() > m_logBodyLimit) {
        logged.body.truncate(m_logBodyLimit);
        logged.bodyTruncated = true;
    }
    // Logged before the handler runs, so a handler that looks at the log finds its own request
    // there.
    m_requests.append(logged);
    HttpReply reply = m_handler ? m_handler(c.request) : HttpReply::text(404, "no handler");
    c.request.body.clear();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // On a connection that stays open, this length is how the client finds the end of the reply.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

} // namespace wisp::test
