/*
 * Answers the drive requests an uploader makes from an in-memory list of items. The server passes
 * each request to handle(), which sorts it into a kind by method and path, logs it, checks the
 * bearer token, lets a scripted failure step in, and only then reads or changes the items. Folders
 * and files share one flat list and are tied together by parent id, with "root" as the top, so a
 * path is resolved one component at a time. Mistakes in the form of a request are mostly gathered
 * as problems while the request is still answered.
 */
#include "fakes/FakeCloudGraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace wisp::test {

FakeCloudGraph::FakeCloudGraph(QObject* parent) : QObject(parent)
{
    m_http.setHandler([this](const HttpRequest& r) { return handle(r); });
}

bool FakeCloudGraph::start()
{
    return m_http.start();
}

void FakeCloudGraph::failNext(const QString& kind, int status, int after)
{
    // The kind has to be one of the strings handle() assigns, since that is the key it looks
    // failures up by. The error body is the same for every status.
    m_failures.add(kind, {after, status, R"({"error":{"code":"generalException"}})"});
}

// Neither the parent nor a clash of names is checked here; the create and upload branches do that
// before they call. Ids run "item-1", "item-2" and so on and are never reused, and the returned id
// serves as the parent of nested items.
QString FakeCloudGraph::addItem(const QString& name, const QString& parent, bool folder)
{
    Item item;
    item.id = QStringLiteral("item-%1").arg(++m_serial);
    item.name = name;
    item.parent = parent;
    item.folder = folder;
    m_items.append(item);
    return item.id;
}

std::optional<FakeCloudGraph::Item> FakeCloudGraph::find(const QString& name, const QString& parent) const
{
    // Files and folders both match, and hidden folders too: hiding is applied by the path lookup
    // alone.
    for (const Item& i : m_items) {
        if (i.parent == parent && i.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

QJsonObject FakeCloudGraph::itemJson(const Item& item) const
{
    // The presence of "folder" or "file" tells the two sorts of item apart. Size and digest are
    // not reported to the client; tests read them through items().
    QJsonObject o{{"id", item.id}, {"name", item.name}};
    if (item.folder)
        o.insert("folder", QJsonObject{{"childCount", 0}});
    else
        o.insert("file", QJsonObject{{"mimeType", "application/zip"}});
    return o;
}

// A path component as sent: only unreserved characters and %XX escapes, and
// after decoding every quote doubled. Returns the name.
std::optional<QString> FakeCloudGraph::decodeComponent(const QByteArray& raw)
{
    // Hex digits must be upper case, so "%2f" is refused, and the "+" refuses an empty component
    // such as the middle of "a//b".
    static const QRegularExpression encoded(QStringLiteral("^([A-Za-z0-9._~-]|%[0-9A-F]{2})+$"));
    if (!encoded.match(QString::fromLatin1(raw)).hasMatch()) {
        m_problems << QStringLiteral("path component not percent-encoded: %1").arg(QString::fromLatin1(raw));
        return std::nullopt;
    }
    const QString decoded = QUrl::fromPercentEncoding(raw);
    QString name;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == QLatin1Char('\'')) {
            // A pair of quotes yields one: "it%27%27s.zip" decodes to "it''s.zip" and becomes
            // "it's.zip". With three in a row the third has no partner and the name is refused,
            // without an entry in the problems.
            if (i + 1 >= decoded.size() || decoded[i + 1] != QLatin1Char('\''))
                return std::nullopt; // a lone quote: the service refuses the path
            ++i;
        }
        name += decoded[i];
    }
    return name;
}

HttpReply FakeCloudGraph::handle(const HttpRequest& r)
{
    static const QByteArray api = "/v1.0/me/drive";
    if (!r.encodedPath.startsWith(api))
        return HttpReply::json(404, R"({"error":{"code":"itemNotFound"}})");
    const QByteArray rest = r.encodedPath.mid(api.size());
    QString kind;
    if (r.method == "GET" && rest.startsWith("/root:/") && rest.endsWith(':'))
        kind = QStringLiteral("path");
    else if (r.method == "GET" && rest.startsWith("/items/") && rest.endsWith("/children"))
        kind = QStringLiteral("children");
    else if (r.method == "POST" && rest.startsWith("/items/") && rest.endsWith("/children"))
        kind = QStringLiteral("create");
    else if (r.method == "GET" && rest == "/root/search")
        kind = QStringLiteral("search");
    else if (r.method == "PUT" && rest.startsWith("/items/") && rest.endsWith(":/content"))
        kind = QStringLiteral("upload");
    else
        return HttpReply::json(400, R"({"error":{"code":"invalidRequest"}})");
    // Logged before the token check and the scripted failures, so refused attempts show up as
    // well. The three lists grow together, and the same index in each means the same request; a
    // request of no known kind is in none of them.
    m_kinds << kind;
    m_targets << r.target;
    const QByteArray auth = r.header("Authorization");
    m_tokens << auth;
    // "Bearer " is 7 characters long. A request turned away here does not use up a scripted
    // failure.
    if (!auth.startsWith("Bearer ") || !m_accepts(QString::fromUtf8(auth.mid(7))))
        return HttpReply::json(401, R"({"error":{"code":"InvalidAuthenticationToken"}})");
    if (const auto failure = m_failures.take(kind))
        return HttpReply::json(failure->status, failure->body);
    static const QByteArray notFound = R"({"error":{"code":"itemNotFound"}})";

    if (kind == QLatin1String("path")) {
        QString parent = QStringLiteral("root");
        std::optional<Item> item;
        // Cuts the 7 characters of "/root:/" and the final colon: "/root:/a/b:" leaves "a/b",
        // looked up as "a" under root and then "b" under the id of "a". split() gives at least one
        // part even for empty text, so item is set once the loop ends.
        for (const QByteArray& raw : rest.mid(7, rest.size() - 8).split('/')) {
            const auto name = decodeComponent(raw);
            if (!name)
                return HttpReply::json(400, R"({"error":{"code":"invalidRequest"}})");
            item = find(*name, parent);
            if (!item || m_hidden.contains(item->id))
                return HttpReply::json(404, notFound);
            parent = item->id;
        }
        return HttpReply::json(200, QJsonDocument(itemJson(*item)).toJson(QJsonDocument::Compact));
    }
    // The id between "/items/" and the next slash: "/items/item-3/children" gives "item-3". Only
    // the children and create branches use it.
    const QByteArray idPart = rest.mid(7, rest.indexOf('/', 7) - 7);
    if (kind == QLatin1String("children")) {
        const QString folder = QUrl::fromPercentEncoding(idPart);
        QList<Item> children;
        for (const Item& i : m_items) {
            if (i.parent == folder)
                children << i;
        }
        // The token is simply an offset into the folder's children, and a missing one reads as 0.
        // With 5 children and pages of 2, the links carry 2 and then 4, and the page from 4 has no
        // link because 4 + 2 is not below 5. An unknown folder gets an empty list, not a 404.
        const int start = r.queryValue(QStringLiteral("$skiptoken")).toInt();
        QJsonArray page;
        for (int i = start; i < children.size() && i < start + m_pageSize; ++i)
            page.append(itemJson(children[i]));
        QJsonObject o{{"value", page}};
        if (start + m_pageSize < children.size()) {
            const QString origin = m_nextOrigin.isEmpty() ? m_http.baseUrl() : m_nextOrigin;
            o.insert("@odata.nextLink", origin + QStringLiteral("/v1.0/me/drive/items/%1/children?$skiptoken=%2")
                                                     .arg(folder)
                                                     .arg(start + m_pageSize));
        }
        return HttpReply::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    if (kind == QLatin1String("create")) {
        const QString parent = QUrl::fromPercentEncoding(idPart);
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        // A malformed body is noted but still processed. The three members expected are the name,
        // "folder" and the conflict behaviour.
        if (r.header("Content-Type") != "application/json" || !o.value("folder").isObject() ||
            o.value("@microsoft.graph.conflictBehavior").toString() != QLatin1String("fail") || o.size() != 3)
            m_problems << QStringLiteral("create: %1").arg(QString::fromUtf8(r.body));
        // A file of that name is a conflict too, and so is a hidden folder. That is how a test
        // gets a path lookup that answers 404 followed by a creation that answers 409.
        if (find(o.value("name").toString(), parent))
            return HttpReply::json(409, R"({"error":{"code":"nameAlreadyExists"}})");
        if (parent != QLatin1String("root") &&
            std::none_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.id == parent && i.folder; }))
            return HttpReply::json(404, notFound);
        addItem(o.value("name").toString(), parent, true);
        return HttpReply::json(201, QJsonDocument(itemJson(m_items.last())).toJson(QJsonDocument::Compact));
    }
    if (kind == QLatin1String("search")) {
        // Quotes inside a value must be doubled, and both values are undoubled before comparing.
        // Only folders are returned, so after a conflict with a file the result is empty; hidden
        // folders are found.
        static const QRegularExpression form(
            QStringLiteral("^name eq '((?:[^']|'')*)' and parentReference/id eq '((?:[^']|'')*)' and folder ne null$"));
        const auto m = form.match(r.queryValue(QStringLiteral("q")));
        if (!m.hasMatch())
            return HttpReply::json(400, R"({"error":{"code":"invalidRequest"}})");
        const QString name = m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        const QString parent = m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"));
        QJsonArray value;
        for (const Item& i : m_items) {
            if (i.folder && i.parent == parent && i.name.compare(name, Qt::CaseInsensitive) == 0)
                value.append(itemJson(i));
        }
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"value", value}}).toJson(QJsonDocument::Compact));
    }
    // upload: /items/root:/<name>:/content or /items/<parent>:/<name>:/content
    const QByteArray target = rest.mid(7, rest.size() - 7 - 9); // "<parent>:/<name>"
    const qsizetype colon = target.indexOf(":/");
    if (colon < 0)
        return HttpReply::json(400, R"({"error":{"code":"invalidRequest"}})");
    const QString parent = QUrl::fromPercentEncoding(target.left(colon));
    const auto name = decodeComponent(target.mid(colon + 2));
    if (!name)
        return HttpReply::json(400, R"({"error":{"code":"invalidRequest"}})");
    if (r.header("Content-Type") != "application/octet-stream")
        m_problems << QStringLiteral("upload: Content-Type %1").arg(QString::fromUtf8(r.header("Content-Type")));
    if (parent != QLatin1String("root") &&
        std::none_of(m_items.begin(), m_items.end(), [&](const Item& i) { return i.id == parent && i.folder; }))
        return HttpReply::json(404, notFound);
    // An existing file is overwritten in place and keeps its id and the spelling of its name, with
    // 200 instead of 201. A folder of that name is never replaced.
    for (Item& i : m_items) {
        if (i.parent == parent && i.name.compare(*name, Qt::CaseInsensitive) == 0) {
            if (i.folder)
                return HttpReply::json(409, R"({"error":{"code":"nameAlreadyExists"}})");
            i.size = r.bodySize;
            i.sha256 = r.bodySha256;
            return HttpReply::json(200, QJsonDocument(itemJson(i)).toJson(QJsonDocument::Compact));
        }
    }
    addItem(*name, parent, false);
    m_items.last().size = r.bodySize;
    m_items.last().sha256 = r.bodySha256;
    return HttpReply::json(201, QJsonDocument(itemJson(m_items.last())).toJson(QJsonDocument::Compact));
}

} // namespace wisp::test
