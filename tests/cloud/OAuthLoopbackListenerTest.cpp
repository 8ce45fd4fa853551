// label: cloud
#include "cloud/OAuthLoopbackListener.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Sends one raw request and returns the status line's code (-1: no answer).
int rawGet(quint16 port, const QByteArray& target, const QByteArray& host)
{
    // A bare socket lets the caller put any Host header in the request, even one that does not
    // match the address it connects to.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A closed port ends here with -1, which is how a listener that has stopped is recognised.
    if (!socket.waitForConnected(budgetMs(3000)))
        return -1;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            // Ends at the blank line after the headers, or when the peer closes without sending
            // one, so a dropped connection does not use up the whole wait.
            return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        3000);
    // "HTTP/1.1 404 Not Found" splits into pieces of which the second is 404; an empty answer
    // gives a single piece and so -1.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine[1].toInt() : -1;
}

} // namespace

TEST(OAuthLoopbackListener, OnlyTheMatchingRedirectCountsAndOnlyOnce)
{
    OAuthLoopbackListener listener;
    // The URI names no port, so the real one is known only from redirectUri() after listening.
    ASSERT_TRUE(listener.listen(QUrl("http://127.0.0.1/oauth/callback")));
    const QUrl redirect = listener.redirectUri();
    const quint16 port = quint16(redirect.port());
    ASSERT_GT(port, 0);
    EXPECT_EQ(redirect.toString(), QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port));
    QSignalSpy received(&listener, &OAuthLoopbackListener::redirectReceived);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);

    EXPECT_EQ(rawGet(port, "/favicon.ico", host), 404);
    // Path and query are right here; the foreign Host alone is enough for a 404.
    EXPECT_EQ(rawGet(port, "/oauth/callback?code=x&state=s", "evil.example:" + QByteArray::number(port)), 404);
    // The path must match in full, not just begin the same way.
    EXPECT_EQ(rawGet(port, "/oauth/callbackx?code=x", host), 404);
    EXPECT_EQ(received.size(), 0);
    EXPECT_TRUE(listener.isListening());

    EXPECT_EQ(rawGet(port, "/oauth/callback?code=a%2Bb&state=s", host), 200);
    ASSERT_EQ(received.size(), 1);
    const QUrl url = received[0][0].toUrl();
    EXPECT_EQ(url.path(), "/oauth/callback");
    // The %2B has to stay encoded, since a bare plus in a query may later be read as a space.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), "code=a%2Bb&state=s");
    EXPECT_FALSE(listener.isListening());
    // The first match closed the port, so this connection fails and no second signal follows.
    EXPECT_EQ(rawGet(port, "/oauth/callback?code=b&state=s", host), -1);
    EXPECT_EQ(received.size(), 1);
}

TEST(OAuthLoopbackListener, RefusesWhatItCannotReceive)
{
    QTcpServer taken;
    // Stays open to the end of the test, so its port is occupied when the last listener asks for
    // it.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const char* uris[] = {
        "https://127.0.0.1/cb",      // the listener speaks plain HTTP
        "http://localhost/cb",       // a name, not the loopback address
        "http://192.168.1.2/cb",
        "com.example.app:/oauth",
    };
    for (const char* uri : uris) {
        OAuthLoopbackListener listener;
        QString why;
        EXPECT_FALSE(listener.listen(QUrl(uri), &why)) << uri;
        EXPECT_FALSE(why.isEmpty());
    }
    OAuthLoopbackListener fixed;
    QString why;
    // A port given in the URI is binding: if it is occupied, listening fails and the reason names
    // it.
    EXPECT_FALSE(fixed.listen(QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(taken.serverPort())), &why));
    EXPECT_TRUE(why.contains(QString::number(taken.serverPort())));
}
