/*
 * Uploads an archive to Dropbox over HTTP, in one request when it is small enough and otherwise as
 * a session of start, append and finish requests. The upload method picks the route by size, and
 * each reply handler starts the next step, so a session has one request under way at a time. The
 * steps share one Upload object, kept alive by the handlers that capture it. Success and failure
 * alike end in finish. ArgWriter turns the arguments of a request into JSON for a header, because
 * the body is taken up by the file's bytes.
 */
#include "cloud/DropboxProvider.h"

#include "util/LogLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace wisp {

// ---- "Dropbox-API-Arg"

namespace {

// A compact JSON writer for the argument objects: "/" is written "\/" and
// control characters as "\uXXXX"; the result is then made pure ASCII.
class ArgWriter {
public:
    // m_first tells whether the next key opens its object and so needs no comma. One flag is
    // enough for nested objects: begin sets it, and end clears it because the object just closed
    // was itself a member of the outer one. In a finish argument, "cursor":{...} is therefore
    // followed by a comma and "commit":{...}.
    void begin() { m_json += QLatin1Char('{'); m_first = true; }
    void end() { m_json += QLatin1Char('}'); m_first = false; }
    void key(const char* name)
    {
        if (!m_first)
            m_json += QLatin1Char(',');
        m_first = false;
        string(QString::fromLatin1(name));
        m_json += QLatin1Char(':');
    }
    // Escapes are chosen from the source text one character at a time, so a backslash that belongs
    // to an escape is not escaped again. Characters above ASCII pass through here and are replaced
    // later by ascii().
    void string(const QString& s)
    {
        m_json += QLatin1Char('"');
        for (const QChar c : s) {
            switch (c.unicode()) {
            case '"': m_json += QLatin1String("\\\""); break;
            case '\\': m_json += QLatin1String("\\\\"); break;
            case '/': m_json += QLatin1String("\\/"); break;
            case '\b': m_json += QLatin1String("\\b"); break;
            case '\f': m_json += QLatin1String("\\f"); break;
            case '\n': m_json += QLatin1String("\\n"); break;
            case '\r': m_json += QLatin1String("\\r"); break;
            case '\t': m_json += QLatin1String("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    m_json += QStringLiteral("\\u") +
                              QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
                else
                    m_json += c;
            }
        }
        m_json += QLatin1Char('"');
    }
    void boolean(bool b) { m_json += b ? QLatin1String("true") : QLatin1String("false"); }
    void integer(qint64 n) { m_json += QString::number(n); }

    // The C++ type of the value selects the JSON type. Text has to arrive as a QString: a bare
    // char pointer would convert to bool in preference to QString and be written as true.
    void field(const char* name, const QString& s) { key(name); string(s); }
    void field(const char* name, bool b) { key(name); boolean(b); }
    void field(const char* name, qint64 n) { key(name); integer(n); }

    // Every UTF-16 unit above ASCII becomes "\uXXXX".
    std::optional<QByteArray> ascii() const
    {
        QByteArray out;
        out.reserve(m_json.size());
        for (const QChar c : m_json) {
            const char16_t u = c.unicode();
            if (u < 0x80)
                out += char(u);
            else
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
        }
        return out;
    }

private:
    QString m_json;
    bool m_first = true;
};

// Used both for a simple upload's whole argument and for the "commit" member of a finish argument,
// so the two routes describe the target file alike. The mode is written as fixed text, matching
// the single value of DropboxUploadMode; a file already at the path is replaced.
void writeCommit(ArgWriter& w, const DropboxUploadArg& a)
{
    w.begin();
    w.field("path", a.path);
    w.field("mode", QStringLiteral("overwrite"));
    w.field("autorename", a.autorename);
    w.field("mute", a.mute);
    w.field("strict_conflict", a.strict_conflict);
    w.end();
}

// The offset is the number of bytes the session already holds, which is also where the piece sent
// with this cursor begins in the file.
void writeCursor(ArgWriter& w, const DropboxUploadCursor& c)
{
    w.begin();
    w.field("session_id", c.session_id);
    w.field("offset", c.offset);
    w.end();
}

// The body is filled in last, so a "%1" inside a server's reply is not taken for a placeholder by
// a later arg call.
QString statusLine(const char* what, const HttpResponse& r)
{
    return QStringLiteral("%1: status=%2 body=%3")
        .arg(QLatin1String(what))
        .arg(r.status)
        .arg(bodyText(r.body, QStringLiteral("<no response body>")));
}

} // namespace

std::optional<QByteArray> DropboxProvider::makeAPIArgHeader(const DropboxUploadArg& arg)
{
    ArgWriter w;
    writeCommit(w, arg);
    return w.ascii();
}

std::optional<QByteArray> DropboxProvider::makeAPIArgHeader(const DropboxUploadSessionStartArg& arg)
{
    ArgWriter w;
    w.begin();
    w.field("close", arg.close);
    w.end();
    return w.ascii();
}

// key writes only the name, and writeCursor must follow at once to supply the object as its value.
// The result looks like {"cursor":{"session_id":"s","offset":8388608},"close":false}, with "/"
// escaped in the id.
std::optional<QByteArray> DropboxProvider::makeAPIArgHeader(const DropboxUploadAppendArg& arg)
{
    ArgWriter w;
    w.begin();
    w.key("cursor");
    writeCursor(w, arg.cursor);
    w.field("close", arg.close);
    w.end();
    return w.ascii();
}

std::optional<QByteArray> DropboxProvider::makeAPIArgHeader(const DropboxUploadFinishArg& arg)
{
    ArgWriter w;
    w.begin();
    w.key("cursor");
    writeCursor(w, arg.cursor);
    w.key("commit");
    writeCommit(w, arg.commit);
    w.end();
    return w.ascii();
}

// ---- requests

DropboxProvider::DropboxProvider(const CloudProviderSetup& setup, QObject* parent) : OAuthWebProvider(setup, parent) {}

// A piece is capped at the simple limit because sessionStart reads a full first piece without
// looking at the file size. Only files above the limit reach it, so the cap leaves at least one
// byte for sessionFinish.
void DropboxProvider::setUploadLimitsForTesting(qint64 simpleLimit, qint64 pieceSize)
{
    m_simpleLimit = simpleLimit;
    m_chunkSize = qMin(pieceSize, simpleLimit);
}

// Shared base of the upload requests. The body is declared as raw bytes, and the caller adds the
// JSON argument header for its endpoint.
QNetworkRequest DropboxProvider::contentRequest(const QString& endpoint) const
{
    QNetworkRequest request = bearerRequest(QUrl(m_contentURL + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    return request;
}

QNetworkRequest DropboxProvider::makeUploadSessionStartRequest(bool close) const
{
    QNetworkRequest request = contentRequest(QStringLiteral("/files/upload_session/start"));
    if (const auto header = makeAPIArgHeader(DropboxUploadSessionStartArg{close})) {
        logLine(QStringLiteral("Dropbox upload session start header: ") + QString::fromLatin1(*header));
        request.setRawHeader("Dropbox-API-Arg", *header);
    } else {
        logLine(QStringLiteral("Dropbox upload session start: failed to encode header"));
    }
    return request;
}

QNetworkRequest DropboxProvider::makeUploadSessionAppendRequest(const QString& sessionId, qint64 offset, bool close) const
{
    QNetworkRequest request = contentRequest(QStringLiteral("/files/upload_session/append_v2"));
    if (const auto header = makeAPIArgHeader(DropboxUploadAppendArg{{sessionId, offset}, close})) {
        logLine(QStringLiteral("Dropbox upload append header: ") + QString::fromLatin1(*header));
        request.setRawHeader("Dropbox-API-Arg", *header);
    } else {
        logLine(QStringLiteral("Dropbox upload append: failed to encode header for offset %1").arg(offset));
    }
    return request;
}

// Only the path is set on the commit; the other options keep their defaults, as in
// makeSimpleUploadRequest, so file size does not change how a name conflict is handled.
QNetworkRequest DropboxProvider::makeUploadSessionFinishRequest(const QString& sessionId, qint64 offset,
                                                                const QString& path) const
{
    QNetworkRequest request = contentRequest(QStringLiteral("/files/upload_session/finish"));
    DropboxUploadFinishArg arg;
    arg.cursor = {sessionId, offset};
    arg.commit.path = path;
    if (const auto header = makeAPIArgHeader(arg)) {
        logLine(QStringLiteral("Dropbox upload finish header: ") + QString::fromLatin1(*header));
        request.setRawHeader("Dropbox-API-Arg", *header);
    } else {
        logLine(QStringLiteral("Dropbox upload finish: failed to encode header for path ") + path);
    }
    return request;
}

std::optional<QNetworkRequest> DropboxProvider::makeSimpleUploadRequest(const QString& path, qint64 size,
                                                                        bool logHeader) const
{
    DropboxUploadArg arg;
    arg.path = path;
    const auto header = makeAPIArgHeader(arg);
    if (!header)
        return std::nullopt;
    if (logHeader)
        logLine(QStringLiteral("Dropbox simple upload header: ") + QString::fromLatin1(*header));
    QNetworkRequest request = contentRequest(QStringLiteral("/files/upload"));
    request.setRawHeader("Dropbox-API-Arg", *header);
    // The body is streamed from a device, so its length is declared here from the size measured at
    // the start of the upload.
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    return request;
}

// ---- upload

struct DropboxProvider::Upload : UploadState {
    std::unique_ptr<QFile> file; // a session's pieces are read from it
    QString sessionId;
    // Bytes the server has accepted so far, and so the start of the next piece. It moves only
    // after a reply with status 200.
    qint64 offset = 0;
};

// Common end of both routes. The session's file is closed first, so this object no longer holds
// the archive open when finishUpload runs; after a simple upload there is no file and the reset
// does nothing.
void DropboxProvider::finish(UploadPointer up, bool ok)
{
    up->file.reset();
    finishUpload(up, ok);
}

// The size decides the route: with the default limits, 157,286,400 bytes still go in one request,
// and one byte more opens a session. The second callback covers the case where beginUpload cannot
// start, and ends the upload as failed.
void DropboxProvider::upload(const QString& localPath, const QString& remotePath, Progress progress,
                             UploadCompletion done)
{
    auto up = std::make_shared<Upload>();
    up->localPath = localPath;
    up->remotePath = remotePath;
    up->progress = std::move(progress);
    up->done = std::move(done);
    beginUpload(
        {m_contentURL}, localPath,
        [this, up](qint64 size) {
            up->size = size;
            if (up->size <= m_simpleLimit) {
                simpleUpload(up, false); // streams from a file of its own
                return;
            }
            // A session reads one piece at a time from the file.
            up->file = std::make_unique<QFile>(up->localPath);
            if (!up->file->open(QIODevice::ReadOnly)) {
                logLine(QStringLiteral("Dropbox upload failed: ") + up->file->errorString());
                finish(up, false);
                return;
            }
            sessionStart(up, false);
        },
        [this, up]() { finish(up, false); });
}

// Sends the whole archive in one request. A 401 or 403 on the first attempt refreshes the token
// and calls this method again with isRetry set; that flag is tested before the status, so a second
// refusal ends the upload instead of looping. A transport failure is not retried.
void DropboxProvider::simpleUpload(UploadPointer up, bool isRetry)
{
    const QString path = QLatin1Char('/') + up->remotePath;
    const auto request = makeSimpleUploadRequest(path, up->size, !isRetry);
    if (!request) {
        if (!isRetry)
            logLine(QStringLiteral("Dropbox simple upload: failed to encode header for path ") + up->remotePath);
        finish(up, false);
        return;
    }
    // Opened anew for each attempt, because the previous attempt may already have read its device
    // to some point.
    QFile* body = openUploadBody(*up);
    if (!body) {
        finish(up, false);
        return;
    }
    sendHttp(network(), "POST", *request, body, this, [this, up, isRetry](const HttpResponse& r) {
        if (r.transportFailed) {
            logLine(QStringLiteral("Dropbox upload failed: ") + r.errorText);
            finish(up, false);
        } else if (r.status == 200) {
            up->report(1.0);
            finish(up, true);
        } else if (isRetry) {
            logLine(statusLine("Dropbox simple upload retry failed", r));
            finish(up, false);
        } else if (r.status == 401 || r.status == 403) {
            // The response is captured by value: the refresh may answer after this handler has
            // returned, and the log line still needs the refused reply.
            refreshAccessToken([this, up, r](bool refreshed) {
                if (!refreshed) {
                    logLine(statusLine("Dropbox simple upload failed", r));
                    finish(up, false);
                    return;
                }
                simpleUpload(up, true);
            });
        } else {
            logLine(statusLine("Dropbox simple upload failed", r));
            finish(up, false);
        }
    });
}

// Needs up->file to be open, which only the session route ensures. Seeking on each call makes the
// result independent of earlier reads, so a retried start can read the first piece again.
std::optional<QByteArray> DropboxProvider::readPiece(UploadPointer up, qint64 offset, qint64 length)
{
    if (!up->file->seek(offset)) {
        logLine(QStringLiteral("Dropbox upload failed: ") + up->file->errorString());
        return std::nullopt;
    }
    QByteArray piece = up->file->read(length);
    // A short read counts as failure even without a file error, as when the archive was truncated
    // meanwhile. Sending fewer bytes would put the offsets out of step, since the callers advance
    // by the full piece length.
    if (piece.size() != length) {
        logLine(QStringLiteral("Dropbox upload failed: ") +
                 (up->file->error() != QFileDevice::NoError ? up->file->errorString()
                                                            : QStringLiteral("the file changed while it was uploaded")));
        return std::nullopt;
    }
    return piece;
}

// Opens the session with the first piece already in the body. Only this step of a session
// refreshes the token after a 401 or 403, and only once; the append and finish steps end the
// upload on any status but 200.
void DropboxProvider::sessionStart(UploadPointer up, bool isRetry)
{
    const auto piece = readPiece(up, 0, m_chunkSize);
    if (!piece) {
        finish(up, false);
        return;
    }
    sendHttp(network(), "POST", makeUploadSessionStartRequest(false), *piece, this,
             [this, up, isRetry](const HttpResponse& r) {
                 if (r.transportFailed) {
                     logLine(QStringLiteral("Dropbox upload failed: ") + r.errorText);
                     finish(up, false);
                     return;
                 }
                 if (r.status != 200) {
                     if (!isRetry && (r.status == 401 || r.status == 403)) {
                         refreshAccessToken([this, up](bool refreshed) {
                             if (refreshed)
                                 sessionStart(up, true);
                             else
                                 finish(up, false);
                         });
                         return;
                     }
                     logLine(statusLine(isRetry ? "Dropbox upload session start retry failed"
                                                 : "Dropbox upload session start failed",
                                         r));
                     finish(up, false);
                     return;
                 }
                 const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                 const QJsonValue id = doc.isObject() ? doc.object().value(QStringLiteral("session_id")) : QJsonValue();
                 // The later requests have to name the session, so a reply without a text id ends
                 // the upload even though its status was 200.
                 if (!id.isString()) {
                     logLine(QStringLiteral("Dropbox upload session response missing session_id: ") +
                              bodyText(r.body, QStringLiteral("<invalid json>")));
                     finish(up, false);
                     return;
                 }
                 up->sessionId = id.toString();
                 // With 8 MiB pieces, a file of 157,286,401 bytes sends one piece here, 17 by
                 // append up to offset 150,994,944, and the last 6,291,457 bytes with finish.
                 up->offset = m_chunkSize;
                 up->report(double(up->offset) / double(up->size));
                 if (up->offset + m_chunkSize < up->size)
                     sessionAppend(up);
                 else
                     sessionFinish(up);
             });
}

// Sends one full middle piece and calls itself from the reply handler until at most one piece is
// left. The calls do not nest on the stack, since each waits for a reply.
void DropboxProvider::sessionAppend(UploadPointer up)
{
    const auto piece = readPiece(up, up->offset, m_chunkSize);
    if (!piece) {
        finish(up, false);
        return;
    }
    sendHttp(network(), "POST", makeUploadSessionAppendRequest(up->sessionId, up->offset, false), *piece, this,
             [this, up](const HttpResponse& r) {
                 if (r.transportFailed) {
                     logLine(QStringLiteral("Dropbox upload failed: ") + r.errorText);
                     finish(up, false);
                     return;
                 }
                 if (r.status != 200) {
                     logLine(statusLine("Dropbox upload chunk failed", r));
                     finish(up, false);
                     return;
                 }
                 // The strict comparison below keeps the last piece for finish even when it is a
                 // full one: with 24 MiB in all and the offset now at 16 MiB, 16 + 8 is not below
                 // 24, so finish sends the final 8 MiB.
                 up->offset += m_chunkSize;
                 up->report(double(up->offset) / double(up->size));
                 if (up->offset + m_chunkSize < up->size)
                     sessionAppend(up);
                 else
                     sessionFinish(up);
             });
}

// Sends what remains, between one byte and one full piece, and names the target path. The path is
// given only here, so an upload that fails earlier leaves no file under that name.
void DropboxProvider::sessionFinish(UploadPointer up)
{
    const auto piece = readPiece(up, up->offset, up->size - up->offset);
    if (!piece) {
        finish(up, false);
        return;
    }
    sendHttp(network(), "POST",
             makeUploadSessionFinishRequest(up->sessionId, up->offset, QLatin1Char('/') + up->remotePath), *piece,
             this, [this, up](const HttpResponse& r) {
                 if (r.transportFailed) {
                     logLine(QStringLiteral("Dropbox upload failed: ") + r.errorText);
                     finish(up, false);
                     return;
                 }
                 if (r.status != 200) {
                     logLine(statusLine("Dropbox upload finish failed", r));
                     finish(up, false);
                     return;
                 }
                 up->report(1.0);
                 finish(up, true);
             });
}

} // namespace wisp
