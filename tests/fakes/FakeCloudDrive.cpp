/*
 * Answers the Drive requests that an upload makes, from folders and files held in memory. handle()
 * works out the kind of request, logs it, checks its token, and then lets a scripted failure
 * replace the normal answer. What remains is served as a search, a folder creation or an upload.
 * Several kinds of malformed request are noted in m_problems and still answered with success, so a
 * test has to look at that list as well as at the replies.
 */
#include "fakes/FakeCloudDrive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace wisp::test {

namespace {
const QString folderType = QStringLiteral("application/vnd.google-apps.folder");

// Reads a quoted string of the query language at `pos` ('...', with \' and \\).
std::optional<QString> readQuoted(const QString& q, qsizetype& pos)
{
    // On success `pos` ends just past the closing quote, where the next expect() continues.
    if (pos >= q.size() || q[pos] != QLatin1Char('\''))
        return std::nullopt;
    QString out;
    for (++pos; pos < q.size(); ++pos) {
        const QChar c = q[pos];
        if (c == QLatin1Char('\\')) {
            // The character after a backslash is taken as it stands, so 'it\'s' reads as it's. A
            // backslash at the very end leaves the string unclosed, which fails.
            if (++pos >= q.size())
                return std::nullopt;
            out += q[pos];
        } else if (c == QLatin1Char('\'')) {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Compares case and spaces exactly, and moves `pos` only on a match.
bool expect(const QString& q, qsizetype& pos, const QString& text)
{
    if (q.mid(pos, text.size()) != text)
        return false;
    pos += text.size();
    return true;
}
} // namespace

// Accepts one fixed order of clauses: name='A' and 'root' in parents and mimeType= with the quoted
// folder type, optionally followed by and trashed=false. Other spacing, another order or trailing
// text gives nullopt, which the search answers with 400.
std::optional<FakeCloudDrive::Query> FakeCloudDrive::parseQuery(const QString& q)
{
    Query out;
    qsizetype pos = 0;
    if (!expect(q, pos, QStringLiteral("name=")))
        return std::nullopt;
    auto name = readQuoted(q, pos);
    if (!name || !expect(q, pos, QStringLiteral(" and ")))
        return std::nullopt;
    auto parent = readQuoted(q, pos);
    if (!parent || !expect(q, pos, QStringLiteral(" in parents and mimeType=")))
        return std::nullopt;
    auto type = readQuoted(q, pos);
    if (!type || *type != folderType)
        return std::nullopt;
    if (pos < q.size()) {
        if (!expect(q, pos, QStringLiteral(" and trashed=false")) || pos != q.size())
            return std::nullopt;
        out.excludesTrashed = true;
    }
    out.name = *name;
    out.parent = *parent;
    return out;
}

FakeCloudDrive::FakeCloudDrive(QObject* parent) : QObject(parent)
{
    m_http.setHandler([this](const HttpRequest& r) { return handle(r); });
}

bool FakeCloudDrive::start()
{
    return m_http.start();
}

void FakeCloudDrive::failNext(const QString& kind, int status, int after, const QByteArray& body)
{
    m_failures.add(kind, {after, status, body});
}

QString FakeCloudDrive::addFolder(const QString& name, const QString& parent, bool trashed)
{
    const QString id = QStringLiteral("folder-%1").arg(++m_serial);
    m_folders.append(Folder{id, name, parent, trashed});
    return id;
}

HttpReply FakeCloudDrive::handle(const HttpRequest& r)
{
    QString kind;
    if (r.method == "GET" && r.path == QLatin1String("/drive/v3/files"))
        kind = QStringLiteral("search");
    else if (r.method == "POST" && r.path == QLatin1String("/drive/v3/files"))
        kind = QStringLiteral("create");
    else if (r.method == "POST" && r.path == QLatin1String("/upload/drive/v3/files"))
        kind = QStringLiteral("upload");
    else
        return HttpReply::text(404, "not found");
    // Logged before the checks below, so kinds() and tokens() also show requests that get refused.
    // A request with an unknown method or path has already returned and is not logged.
    m_kinds << kind;
    const QByteArray auth = r.header("Authorization");
    m_tokens << auth;
    // mid(7) drops the seven characters of "Bearer ". The token check comes before the scripted
    // failures, so a 401 does not use one up.
    if (!auth.startsWith("Bearer ") || !m_accepts(QString::fromUtf8(auth.mid(7))))
        return HttpReply::json(401, R"({"error":{"code":401,"message":"Invalid Credentials"}})");
    if (const auto failure = m_failures.take(kind))
        return HttpReply::json(failure->status, failure->body);

    if (kind == QLatin1String("search")) {
        const QString q = r.queryValue(QStringLiteral("q"));
        m_queries << q;
        if (r.queryNames() != QStringList{"q", "fields"} || r.queryValue("fields") != QLatin1String("files(id,name)"))
            m_problems << QStringLiteral("search: query items %1").arg(r.queryNames().join(','));
        const auto query = parseQuery(q);
        if (!query)
            return HttpReply::json(400, R"({"error":{"code":400,"message":"Invalid Value"}})");
        QJsonArray list;
        for (const Folder& f : m_folders) {
            // A trashed folder is left out only if the query says trashed=false; without that
            // clause it is listed like the others.
            if (f.name == query->name && f.parent == query->parent && !(f.trashed && query->excludesTrashed))
                list.append(QJsonObject{{"id", f.id}, {"name", f.name}});
        }
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"files", list}}).toJson(QJsonDocument::Compact));
    }
    if (kind == QLatin1String("create")) {
        if (r.header("Content-Type") != "application/json")
            m_problems << QStringLiteral("create: Content-Type %1").arg(QString::fromUtf8(r.header("Content-Type")));
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        const QJsonArray parents = o.value("parents").toArray();
        // Three keys in total means that nothing besides name, mimeType and parents may be sent. A
        // breach is noted, and the request goes on.
        if (o.value("mimeType").toString() != folderType || parents.size() != 1 || !o.value("name").isString() ||
            o.size() != 3)
            m_problems << QStringLiteral("create: body %1").arg(QString::fromUtf8(r.body));
        const QString parent = parents.first().toString();
        // The parent must be "root" or the id of a folder already held here, trashed or not. An
        // empty parents array gives an empty string and so ends in the 404.
        if (parent != QLatin1String("root") &&
            std::none_of(m_folders.begin(), m_folders.end(), [&](const Folder& f) { return f.id == parent; }))
            return HttpReply::json(404, R"({"error":{"code":404,"message":"File not found"}})");
        const QString id = addFolder(o.value("name").toString(), parent);
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"id", id}, {"name", o.value("name")}, {"mimeType", folderType}})
                                        .toJson(QJsonDocument::Compact));
    }
    return upload(r);
}

HttpReply FakeCloudDrive::upload(const HttpRequest& r)
{
    if (r.queryNames() != QStringList{"uploadType", "fields"} || r.queryValue("uploadType") != QLatin1String("multipart") ||
        r.queryValue("fields") != QLatin1String("id"))
        m_problems << QStringLiteral("upload: query %1").arg(QString::fromUtf8(r.target));
    // The boundary has to be "Boundary-" plus upper-case hex groups of 8-4-4-4-12. It is captured
    // because the delimiters below are built from it.
    static const QRegularExpression typeForm(
        QStringLiteral("^multipart/related; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const auto m = typeForm.match(QString::fromLatin1(r.header("Content-Type")));
    if (!m.hasMatch()) {
        m_problems << QStringLiteral("upload: Content-Type %1").arg(QString::fromLatin1(r.header("Content-Type")));
        return HttpReply::json(400, R"({"error":{"code":400}})");
    }
    const QByteArray b = m.captured(1).toLatin1();
    const QByteArray head = "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    const QByteArray middle = "\r\n--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    const QByteArray tail = "\r\n--" + b + "--\r\n";
    const QByteArray& body = r.body;
    // The metadata JSON lies between the head and this delimiter, so its position also fixes where
    // the file's bytes begin.
    const qsizetype metaEnd = body.indexOf(middle);
    // A body larger than the fake keeps is checked up to the file's bytes.
    if (!body.startsWith(head) || metaEnd < 0 || (!r.bodyTruncated && !body.endsWith(tail))) {
        m_problems << QStringLiteral("upload: multipart body is not in the expected form");
        return HttpReply::json(400, R"({"error":{"code":400}})");
    }
    const QJsonObject meta = QJsonDocument::fromJson(body.mid(head.size(), metaEnd - head.size())).object();
    File f;
    f.name = meta.value("name").toString();
    for (const QJsonValue& p : meta.value("parents").toArray())
        f.parents << p.toString();
    // A name is required and parents is optional: two keys with parents, one without. An extra key
    // makes the count differ and is noted.
    if (f.name.isEmpty() || meta.size() != (meta.contains("parents") ? 2 : 1))
        m_problems << QStringLiteral("upload: metadata %1").arg(QString::fromUtf8(body.mid(head.size(), metaEnd - head.size())));
    const qsizetype contentStart = metaEnd + middle.size();
    if (r.bodyTruncated) {
        // The end of the body is not at hand, so the size comes from the full length. With the
        // 16-byte metadata {"name":"a.zip"} the content starts at 98 + 16 + 93 = 207 and the tail
        // takes 53, so a body of 10,000,000 bytes holds a file of 9,999,740. The content itself
        // stays empty.
        f.size = r.bodySize - contentStart - tail.size();
    } else {
        f.content = body.mid(contentStart, body.size() - tail.size() - contentStart);
        f.size = f.content.size();
    }
    f.boundary = b;
    f.id = QStringLiteral("file-%1").arg(++m_serial);
    m_files.append(f);
    return HttpReply::json(200, QJsonDocument(QJsonObject{{"id", f.id}}).toJson(QJsonDocument::Compact));
}

} // namespace wisp::test
