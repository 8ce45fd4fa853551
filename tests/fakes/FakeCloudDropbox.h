#pragma once

#include "fakes/LoopbackHttpServer.h"
#include "fakes/ScriptedFailures.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace wisp::test {

// The parts of the Dropbox content API (v2) that uploads use, on 127.0.0.1:
// "/2/files/upload" and the upload session ("start", "append_v2", "finish").
// It checks the bearer token, the "Content-Type", the form of
// "Dropbox-API-Arg" (pure ASCII, "\/" and upper-case "\uXXXX" escapes, the
// expected members) and the session offsets, and keeps the size and SHA-256
// of every file it received. Anything wrong goes into problems().
class FakeCloudDropbox : public QObject {
    Q_OBJECT
public:
    struct StoredFile {
        qint64 size = 0;
        QByteArray sha256;
    };
    struct Call {
        QString endpoint;      // "upload", "start", "append_v2", "finish"
        QByteArray rawArg;     // the header as sent
        QJsonObject arg;       // decoded
        qint64 bodySize = 0;
        QByteArray token;
    };

    explicit FakeCloudDropbox(QObject* parent = nullptr);

    bool start();
    // The provider's content URL: "http://127.0.0.1:<port>/2".
    QString contentUrl() const { return m_http.baseUrl() + QStringLiteral("/2"); }
    LoopbackHttpServer& http() { return m_http; }

    // The token accepted; any other gets 401.
    void setAcceptedToken(const QString& token)
    {
        m_accepts = [token](const QString& t) { return t == token; };
    }
    void setTokenCheck(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }
    // The next request to `endpoint` gets this answer instead.
    void failNext(const QString& endpoint, int status, const QByteArray& body = "{\"error_summary\":\"fake\"}");

    QMap<QString, StoredFile> files() const { return m_files; }
    QList<Call> calls() const { return m_calls; }
    QStringList endpoints() const;
    QStringList problems() const { return m_problems; }

    // Checks a header text against the escaping rules; returns what is wrong.
    static QStringList argProblems(const QByteArray& rawArg);

private:
    HttpReply handle(const HttpRequest& r);

    LoopbackHttpServer m_http;
    std::function<bool(const QString&)> m_accepts = [](const QString& t) { return t == QLatin1String("access-token"); };
    ScriptedFailures m_failures;
    struct Session {
        qint64 received = 0;
        std::shared_ptr<QCryptographicHash> hash;
    };
    QMap<QString, Session> m_sessions;
    int m_serial = 0;
    QMap<QString, StoredFile> m_files;
    QList<Call> m_calls;
    QStringList m_problems;
};

} // namespace wisp::test
