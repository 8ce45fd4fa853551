#include "cloud/OAuthLoopbackListener.h"

#include "store/LanguageManager.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace wisp {

namespace {
// The limit applies while the blank line that ends the head is still missing: 16384 bytes without
// it are kept waiting, one more gets a 431.
constexpr qsizetype maxRequestHead = 16 * 1024;
}

OAuthLoopbackListener::OAuthLoopbackListener(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &OAuthLoopbackListener::onNewConnection);
}

OAuthLoopbackListener::~OAuthLoopbackListener()
{
    close();
}

bool OAuthLoopbackListener::listen(const QUrl& redirectURI, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!redirectURI.isValid() || redirectURI.scheme() != QLatin1String("http") ||
        redirectURI.host() != QLatin1String("127.0.0.1"))
        return fail(QStringLiteral("the redirect URI is not an http://127.0.0.1 address: ") +
                    redirectURI.toString());
    const int port = redirectURI.port(0);
    if (!m_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(m_server.errorString()));
    m_redirect = redirectURI;
    m_redirect.setPort(m_server.serverPort());
    if (m_redirect.path().isEmpty())
        m_redirect.setPath(QStringLiteral("/"));
    m_redirect.setQuery(QString());
    m_redirect.setFragment(QString());
    m_delivered = false;
    return true;
}

void OAuthLoopbackListener::close()
{
    m_server.close();
    // This finds the sockets still waiting for a request. Answered ones have left the listener in
    // respond(), so their pages still go out.
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) {
        // Cut the signal first, so that aborting cannot call back into onReadyRead().
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void OAuthLoopbackListener::onNewConnection()
{
    // One signal may stand for several connections, so the queue is emptied. Making the listener
    // the parent lets close() find the sockets.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void OAuthLoopbackListener::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                                    const QByteArray& html)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(html.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    out += html;
    socket->write(out);
    // The answer goes out even when the listener is gone by then: the socket
    // leaves the listener and deletes itself once closed (or after 5 s).
    socket->disconnect(this);
    socket->setParent(nullptr);
    // The socket is the timer's context, so the call lapses if the socket is deleted sooner.
    // Aborting a lingering one emits disconnected, which deletes it.
    QTimer::singleShot(5000, socket, [socket]() { socket->abort(); });
    socket->disconnectFromHost();
}

void OAuthLoopbackListener::onReadyRead(QTcpSocket* socket)
{
    // A request may arrive in pieces. What came before is kept in a property of the socket, so
    // connections do not mix.
    QByteArray buffer = socket->property("wispBuffer").toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > maxRequestHead) {
            socket->setProperty("wispBuffer", QByteArray());
            respond(socket, 431, "Request Header Fields Too Large", QByteArray());
        } else {
            socket->setProperty("wispBuffer", buffer);
        }
        return;
    }
    socket->setProperty("wispBuffer", QByteArray());

    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray host;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            host = line.mid(colon + 1).trimmed();
    }
    static const QByteArray notFound = "<!DOCTYPE html><html><body>Not found</body></html>";
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !requestLine[1].startsWith('/')) {
        respond(socket, 400, "Bad Request", notFound);
        return;
    }
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_redirect.port());
    const QUrl target = QUrl::fromEncoded("http://127.0.0.1" + requestLine[1]);
    // The paths are compared in encoded form. m_delivered matters for connections accepted before
    // the server closed: they can still send a request, and get a 404.
    if (m_delivered || host != expectedHost || !target.isValid() ||
        target.path(QUrl::FullyEncoded) != m_redirect.path(QUrl::FullyEncoded)) {
        respond(socket, 404, "Not Found", notFound);
        return;
    }

    m_delivered = true;
    m_server.close();
    const QString message = localized(QStringLiteral("oauth_browser_return_to_app")).toHtmlEscaped();
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Wisp Backup</title></head>"
                            "<body><p>" +
                            message.toUtf8() + "</p></body></html>";
    // Answer before emitting: the receiver may call close(), which aborts the sockets the listener
    // still owns. respond() has released this one by then.
    respond(socket, 200, "OK", page);

    // Only the query is taken from the request; scheme, host, port and path come from the address
    // listened on.
    QUrl received = m_redirect;
    received.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    emit redirectReceived(received);
}

} // namespace wisp
