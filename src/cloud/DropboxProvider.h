#pragma once

#include "cloud/OAuthWebProvider.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace wisp {

// The arguments of the Dropbox content requests, sent as JSON in the
// "Dropbox-API-Arg" header.
enum class DropboxUploadMode { overwrite };

struct DropboxUploadArg {
    QString path;
    DropboxUploadMode mode = DropboxUploadMode::overwrite;
    bool autorename = false;
    bool mute = false;
    bool strict_conflict = false;
};
using DropboxUploadCommit = DropboxUploadArg;

struct DropboxUploadSessionStartArg {
    bool close = false;
};

struct DropboxUploadCursor {
    QString session_id;
    qint64 offset = 0;
};

struct DropboxUploadAppendArg {
    DropboxUploadCursor cursor;
    bool close = false;
};

struct DropboxUploadFinishArg {
    DropboxUploadCursor cursor;
    DropboxUploadCommit commit;
};

// Copies archives into the user's Dropbox through the content API (v2): up to
// 150 MiB in one request, larger files as an upload session of 8 MiB pieces
// read from the file one at a time, so memory stays bounded.
class DropboxProvider : public OAuthWebProvider {
    Q_OBJECT
public:
    static constexpr qint64 simpleUploadLimit = 157'286'400; // 150 MiB
    static constexpr qint64 chunkSize = 8'388'608;           // 8 MiB

    explicit DropboxProvider(const CloudProviderSetup& setup, QObject* parent = nullptr);

    QString providerName() const override { return QStringLiteral("Dropbox"); }
    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

    // "https://content.dropboxapi.com/2" unless changed (tests).
    QString contentURL() const { return m_contentURL; }
    void setContentURL(const QString& url) { m_contentURL = url; }
    // Smaller limits for tests; the piece size must not exceed the limit.
    void setUploadLimitsForTesting(qint64 simpleLimit, qint64 pieceSize);

    // The header texts: compact JSON, each "/" written "\/", and every
    // character above ASCII as "\uXXXX" (upper-case hex, one escape per
    // UTF-16 unit). Nothing when the text cannot be made.
    static std::optional<QByteArray> makeAPIArgHeader(const DropboxUploadArg& arg);
    static std::optional<QByteArray> makeAPIArgHeader(const DropboxUploadSessionStartArg& arg);
    static std::optional<QByteArray> makeAPIArgHeader(const DropboxUploadAppendArg& arg);
    static std::optional<QByteArray> makeAPIArgHeader(const DropboxUploadFinishArg& arg);

    QNetworkRequest makeUploadSessionStartRequest(bool close) const;
    QNetworkRequest makeUploadSessionAppendRequest(const QString& sessionId, qint64 offset, bool close) const;
    QNetworkRequest makeUploadSessionFinishRequest(const QString& sessionId, qint64 offset, const QString& path) const;

private:
    struct Upload;
    using UploadPointer = std::shared_ptr<Upload>;

    QNetworkRequest contentRequest(const QString& endpoint) const;
    std::optional<QNetworkRequest> makeSimpleUploadRequest(const QString& path, qint64 size, bool logHeader) const;
    void simpleUpload(UploadPointer up, bool isRetry);
    void sessionStart(UploadPointer up, bool isRetry);
    void sessionAppend(UploadPointer up);
    void sessionFinish(UploadPointer up);
    // The piece [offset, offset + length) of the file, or nothing after a read error.
    std::optional<QByteArray> readPiece(UploadPointer up, qint64 offset, qint64 length);
    void finish(UploadPointer up, bool ok);

    QString m_contentURL = QStringLiteral("https://content.dropboxapi.com/2");
    qint64 m_simpleLimit = simpleUploadLimit;
    qint64 m_chunkSize = chunkSize;
};

} // namespace wisp
