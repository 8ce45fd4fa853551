#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace wisp {

// The one-shot receiver of a sign-in's redirect (RFC 8252, loopback
// redirect): a listener on 127.0.0.1 that takes the first GET whose host,
// port and path match the redirect URI, answers the browser with a short page
// and reports the URL once. Other requests (a browser's "/favicon.ico", a
// wrong host) get an error page and change nothing; after the first match the
// listener stops listening.
class OAuthLoopbackListener : public QObject {
    Q_OBJECT
public:
    explicit OAuthLoopbackListener(QObject* parent = nullptr);
    ~OAuthLoopbackListener() override;

    // Starts listening for `redirectURI`, which must be "http://127.0.0.1"
    // with a path; without a port in it a free port is taken. Returns false
    // (with the reason) when the URI is not such a loopback URI or the port
    // cannot be bound.
    bool listen(const QUrl& redirectURI, QString* error = nullptr);
    // The redirect URI with the port actually bound (valid after listen()).
    QUrl redirectUri() const { return m_redirect; }
    bool isListening() const { return m_server.isListening(); }
    // Stops listening and drops every open connection.
    void close();

signals:
    // The matched redirect, as "http://127.0.0.1:<port><path>?<query>".
    void redirectReceived(const QUrl& url);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& html);

    QTcpServer m_server;
    QUrl m_redirect;
    bool m_delivered = false;
};

} // namespace wisp
