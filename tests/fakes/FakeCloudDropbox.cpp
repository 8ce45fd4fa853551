/*
 * Plays the Dropbox upload endpoints, both the single upload and the session of start, append and
 * finish. handle() records each call under its short endpoint name, checks the token, applies a
 * scripted failure if one is due, and then inspects the headers. A session gathers a byte count
 * and a running SHA-256 across its pieces, and finish turns these into a stored file, so a test
 * can compare digests without the file being kept. Deviations in the arguments mostly go to
 * m_problems while the request is still served.
 */
#include "fakes/FakeCloudDropbox.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace wisp::test {

FakeCloudDropbox::FakeCloudDropbox(QObject* parent) : QObject(parent)
{
    m_http.setHandler([this](const HttpRequest& r) { return handle(r); });
}

bool FakeCloudDropbox::start()
{
    return m_http.start();
}

void FakeCloudDropbox::failNext(const QString& endpoint, int status, const QByteArray& body)
{
    m_failures.add(endpoint, {0, status, body});
}

QStringList FakeCloudDropbox::endpoints() const
{
    QStringList out;
    for (const Call& c : m_calls)
        out << c.endpoint;
    return out;
}

// Works on the raw header bytes, because parsing the JSON would hide how it was escaped and
// spaced. Each kind of problem is reported at most once.
QStringList FakeCloudDropbox::argProblems(const QByteArray& raw)
{
    QStringList problems;
    for (const char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            problems << QStringLiteral("non-ASCII byte in Dropbox-API-Arg");
            break;
        }
    }
    static const QRegularExpression lowerHex(QStringLiteral(R"(\\u[0-9A-F]{0,3}[a-f])"));
    if (lowerHex.match(QString::fromLatin1(raw)).hasMatch())
        problems << QStringLiteral("lower-case \\u escape in Dropbox-API-Arg");
    // Each slash needs a backslash directly before it, as in "\/a\/b".
    for (qsizetype i = raw.indexOf('/'); i >= 0; i = raw.indexOf('/', i + 1)) {
        if (i == 0 || raw[i - 1] != '\\') {
            problems << QStringLiteral("unescaped / in Dropbox-API-Arg");
            break;
        }
    }
    if (raw.contains('\n') || raw.contains("\": ") || raw.contains(", \""))
        problems << QStringLiteral("Dropbox-API-Arg is not compact");
    return problems;
}

HttpReply FakeCloudDropbox::handle(const HttpRequest& r)
{
    static const QString prefix = QStringLiteral("/2/files/");
    if (r.method != "POST" || !r.path.startsWith(prefix))
        return HttpReply::text(404, "not found");
    QString endpoint = r.path.mid(prefix.size());
    // sizeof counts the terminating zero, hence the - 1. "upload_session/start" becomes "start",
    // which is also the name failNext() has to be given.
    if (endpoint.startsWith(QLatin1String("upload_session/")))
        endpoint = endpoint.mid(int(sizeof("upload_session/")) - 1);

    Call call;
    call.endpoint = endpoint;
    call.rawArg = r.header("Dropbox-API-Arg");
    call.arg = QJsonDocument::fromJson(call.rawArg).object();
    call.bodySize = r.bodySize;
    call.token = r.header("Authorization");
    // Recorded before the token check and the scripted failures, so endpoints() includes refused
    // calls.
    m_calls.append(call);

    if (!call.token.startsWith("Bearer ") || !m_accepts(QString::fromUtf8(call.token.mid(7))))
        return HttpReply::json(401, "{\"error_summary\":\"expired_access_token/\",\"error\":{\".tag\":\"expired_access_token\"}}");
    if (const auto failure = m_failures.take(endpoint))
        return HttpReply::json(failure->status, failure->body);
    if (r.header("Content-Type") != "application/octet-stream")
        m_problems << QStringLiteral("%1: Content-Type %2").arg(endpoint, QString::fromUtf8(r.header("Content-Type")));
    if (!r.hasHeader("Dropbox-API-Arg")) {
        m_problems << endpoint + QStringLiteral(": no Dropbox-API-Arg");
        return HttpReply::json(400, "{\"error_summary\":\"missing arg\"}");
    }
    for (const QString& p : argProblems(call.rawArg))
        m_problems << endpoint + QStringLiteral(": ") + p;

    // An absent flag counts as a problem too, since an undefined JSON value is not equal to false.
    // The path is returned even when the commit is bad.
    auto checkCommit = [&](const QJsonObject& commit) {
        if (commit.value("mode").toString() != QLatin1String("overwrite") || commit.value("autorename") != false ||
            commit.value("mute") != false || commit.value("strict_conflict") != false ||
            !commit.value("path").toString().startsWith('/'))
            m_problems << endpoint + QStringLiteral(": bad commit ") + QString::fromLatin1(call.rawArg);
        return commit.value("path").toString();
    };

    if (endpoint == QLatin1String("upload")) {
        const QString path = checkCommit(call.arg);
        // The limit is 150 * 1024 * 1024 bytes, and a body of exactly that size still passes.
        if (r.bodySize > 157'286'400)
            return HttpReply::json(400, "{\"error_summary\":\"payload_too_large/\"}");
        // Size and digest come from the server's own figures for the request, so r.body is not
        // needed here.
        m_files.insert(path, StoredFile{r.bodySize, r.bodySha256});
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"path_display", path}}).toJson(QJsonDocument::Compact));
    }
    if (r.bodySize > 157'286'400)
        return HttpReply::json(400, "{\"error_summary\":\"payload_too_large/\"}");
    if (endpoint == QLatin1String("start")) {
        if (call.arg.value("close") != false)
            m_problems << QStringLiteral("start: close is not false");
        const QString id = QStringLiteral("session-%1").arg(++m_serial);
        // The hash is held by shared_ptr because QCryptographicHash cannot be copied. The copy put
        // into the map shares it, so later pieces continue the same digest.
        Session s{r.bodySize, std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256)};
        if (r.bodyTruncated)
            m_problems << QStringLiteral("start: piece too large to check");
        s.hash->addData(r.body);
        m_sessions.insert(id, s);
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"session_id", id}}).toJson(QJsonDocument::Compact));
    }
    const QJsonObject cursor = call.arg.value("cursor").toObject();
    const QString id = cursor.value("session_id").toString();
    if (!m_sessions.contains(id))
        return HttpReply::json(404, "{\"error_summary\":\"lookup_failed/not_found/\"}");
    Session& s = m_sessions[id];
    // The offset must equal the bytes received so far: after a start of 4,194,304 bytes the next
    // piece has to state 4194304. An absent offset reads as -1 and never matches.
    if (qint64(cursor.value("offset").toDouble(-1)) != s.received)
        return HttpReply::json(409, "{\"error_summary\":\"incorrect_offset/\"}");
    if (r.bodyTruncated)
        m_problems << endpoint + QStringLiteral(": piece too large to check");
    s.hash->addData(r.body);
    s.received += r.bodySize;
    if (endpoint == QLatin1String("append_v2")) {
        if (call.arg.value("close") != false)
            m_problems << QStringLiteral("append: close is not false");
        return HttpReply::json(200, "null");
    }
    if (endpoint == QLatin1String("finish")) {
        const QString path = checkCommit(call.arg.value("commit").toObject());
        // The last piece was already added above, so the count and digest cover the whole file.
        // `s` refers into the map, so it must be read before the session is removed.
        m_files.insert(path, StoredFile{s.received, s.hash->result()});
        m_sessions.remove(id);
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"path_display", path}}).toJson(QJsonDocument::Compact));
    }
    return HttpReply::text(404, "not found");
}

} // namespace wisp::test
