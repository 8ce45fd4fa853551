#pragma once

#include "fakes/LoopbackHttpServer.h"
#include "fakes/ScriptedFailures.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace wisp::test {

// The parts of Microsoft Graph v1.0 (OneDrive) that uploads use, on
// 127.0.0.1: items by path ("/me/drive/root:/a/b:"), children listings with
// "@odata.nextLink" paging, folder creation with conflictBehavior "fail"
// (409 when the name is taken), the search used after a conflict, and the
// upload by PUT. Names are matched without regard to case, as OneDrive does.
// Path components must arrive percent-encoded with a quote doubled.
class FakeCloudGraph : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString name;
        QString parent; // "root" for the top folder
        bool folder = false;
        qint64 size = 0;
        QByteArray sha256;
    };

    explicit FakeCloudGraph(QObject* parent = nullptr);

    bool start();
    // The provider's API URL: "http://127.0.0.1:<port>/v1.0".
    QString apiUrl() const { return m_http.baseUrl() + QStringLiteral("/v1.0"); }
    LoopbackHttpServer& http() { return m_http; }

    void setTokenCheck(std::function<bool(const QString&)> accepts) { m_accepts = std::move(accepts); }
    // "path", "children", "create", "search" or "upload": a later request of
    // that kind (after `after` more) gets this answer.
    void failNext(const QString& kind, int status, int after = 0);
    // Children listings come in pages of this many items.
    void setPageSize(int n) { m_pageSize = n; }
    // Next-page links point at this origin instead of the fake's own.
    void setNextLinkOrigin(const QString& origin) { m_nextOrigin = origin; }
    // Makes a folder unseen by path lookups (as if created after the lookup).
    void hideFromPathLookups(const QString& id) { m_hidden << id; }

    QString addItem(const QString& name, const QString& parent, bool folder);
    QList<Item> items() const { return m_items; }
    std::optional<Item> find(const QString& name, const QString& parent) const;
    QStringList kinds() const { return m_kinds; }
    QList<QByteArray> targets() const { return m_targets; } // raw request targets, in order
    QList<QByteArray> tokens() const { return m_tokens; }
    QStringList problems() const { return m_problems; }

private:
    HttpReply handle(const HttpRequest& r);
    QJsonObject itemJson(const Item& item) const;
    std::optional<QString> decodeComponent(const QByteArray& raw);

    LoopbackHttpServer m_http;
    std::function<bool(const QString&)> m_accepts = [](const QString& t) { return t == QLatin1String("access-token"); };
    ScriptedFailures m_failures;
    int m_pageSize = 200;
    QString m_nextOrigin;
    QStringList m_hidden;
    QList<Item> m_items;
    QStringList m_kinds;
    QList<QByteArray> m_targets;
    QList<QByteArray> m_tokens;
    QStringList m_problems;
    int m_serial = 0;
};

} // namespace wisp::test
