#pragma once

#include "cloud/OAuthWebProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;

namespace wisp {

struct FolderWalk;

// Copies archives into the user's Google Drive (Drive API v3): finds or
// creates one folder per level of the remote path, starting at "root", then
// sends the archive with its metadata in one multipart request that streams
// the file from disk.
//
// A folder level that can be neither found nor created fails the upload
// (the archive never lands anywhere but where it was meant to go). When the
// first request of the chain is refused with 401, the token is refreshed
// once and the chain runs again; an upload gets at most one refresh.
class GoogleDriveProvider : public OAuthWebProvider {
    Q_OBJECT
public:
    explicit GoogleDriveProvider(const CloudProviderSetup& setup, QObject* parent = nullptr);

    QString providerName() const override { return QStringLiteral("Google Drive"); }
    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

    // "https://www.googleapis.com/drive/v3" and
    // "https://www.googleapis.com/upload/drive/v3/files" unless changed (tests).
    QString apiURL() const { return m_apiURL; }
    QString uploadURL() const { return m_uploadURL; }
    // Both URLs on another host, e.g. "http://127.0.0.1:1234".
    void setHostForTesting(const QString& origin);

    // The end of a folder walk: the id of the folder to hold the file, or
    // nothing; `unauthorizedAtFirst` when the walk's first request was
    // refused with 401.
    struct FolderResult {
        std::optional<QString> id;
        bool unauthorizedAtFirst = false;
    };
    void ensureFolderPath(const QString& remotePath, std::function<void(const FolderResult&)> done);

    // The lookup of one folder: found (id), absent (no id, `failed` false),
    // or a lookup that did not work (`failed`, with the HTTP status or 0).
    struct Lookup {
        std::optional<QString> id;
        bool failed = false;
        int status = 0;
    };
    void findFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done);
    void createFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done);

    // The search text for a folder by name under a parent, names escaped as
    // the query language wants (\' and \\), trashed folders left out.
    static QString folderQuery(const QString& name, const QString& parentId);
    static QString escapeQueryString(const QString& text);

    QNetworkRequest makeFindFolderRequest(const QString& query) const;
    QNetworkRequest makeCreateFolderRequest() const;
    static QByteArray createFolderBody(const QString& name, const QString& parentId);
    // The upload request and its body (metadata part, then the file part read
    // from `fileDevice`, which the body takes over); a new boundary each time.
    QNetworkRequest makeMultipartUploadRequest(const QString& fileName, const std::optional<QString>& parentId,
                                               QIODevice* fileDevice, QHttpMultiPart** body) const;
    static QByteArray metadataJson(const QString& fileName, const std::optional<QString>& parentId);

private:
    struct Upload;
    using UploadPointer = std::shared_ptr<Upload>;

    void runFolderChain(UploadPointer up);
    void walk(std::shared_ptr<FolderWalk> walk);
    void sendUpload(UploadPointer up, bool isRetry);
    void finish(UploadPointer up, bool ok);

    QString m_apiURL = QStringLiteral("https://www.googleapis.com/drive/v3");
    QString m_uploadURL = QStringLiteral("https://www.googleapis.com/upload/drive/v3/files");
};

} // namespace wisp
