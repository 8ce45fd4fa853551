#pragma once

#include "fakes/LoopbackHttpServer.h"
#include "fakes/ScriptedFailures.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace wisp::test {

// The parts of Google Drive API v3 that uploads use, on 127.0.0.1: folder
// search ("GET /drive/v3/files?q=...") with the query language's quoting,
// folder creation ("POST /drive/v3/files") and the multipart upload
// ("POST /upload/drive/v3/files?uploadType=multipart&fields=id"), whose body
// it checks byte for byte. A search text it does not understand gets 400, as
// the real service answers. Anything else wrong goes into problems().
class FakeCloudDrive : public QObject {
    Q_OBJECT
public:
    struct Folder {
        QString id;
        QString name;
        QString parent;
        bool trashed = false;
    };
    struct File {
        QString id;
        QString name;
        QStringList parents;
        qint64 size = 0;
        QByteArray content;
        QByteArray boundary;
    };

    explicit FakeCloudDrive(QObject* parent = nullptr);

    bool start();
    QString origin() const { return m_http.baseUrl(); }
    LoopbackHttpServer& http() { return m_http; }

    void setTokenCheck(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }
    // A later "search", "create" or "upload" request gets this answer: the
    // next one, or the one after `after` more requests of that kind.
    void failNext(const QString& kind, int status, int after = 0,
                  const QByteArray& body = "{\"error\":{\"code\":500}}");

    QString addFolder(const QString& name, const QString& parent, bool trashed = false);
    QList<Folder> folders() const { return m_folders; }
    QList<File> files() const { return m_files; }
    // "search", "create", "upload" in the order received.
    QStringList kinds() const { return m_kinds; }
    QStringList queries() const { return m_queries; }
    QStringList problems() const { return m_problems; }
    QList<QByteArray> tokens() const { return m_tokens; }

    // Parses a folder search; nothing when the text is not one.
    struct Query {
        QString name;
        QString parent;
        bool excludesTrashed = false;
    };
    static std::optional<Query> parseQuery(const QString& q);

private:
    HttpReply handle(const HttpRequest& r);
    HttpReply upload(const HttpRequest& r);

    LoopbackHttpServer m_http;
    std::function<bool(const QString&)> m_accepts = [](const QString& t) { return t == QLatin1String("access-token"); };
    ScriptedFailures m_failures;
    QList<Folder> m_folders;
    QList<File> m_files;
    QStringList m_kinds;
    QStringList m_queries;
    QStringList m_problems;
    QList<QByteArray> m_tokens;
    int m_serial = 0;
};

} // namespace wisp::test
