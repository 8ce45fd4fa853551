#pragma once

#include "cloud/OAuthWebProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;

namespace wisp {

// Copies archives into the user's Google Drive (Drive API v3): finds or
// creates one folder per level of the remote path, starting at "root", then
// sends the archive with its metadata in one multipart request that streams
// the file from disk (the upload frame is FolderChainProvider's).
class GoogleDriveProvider : public FolderChainProvider {
    Q_OBJECT
public:
    explicit GoogleDriveProvider(const CloudProviderSetup& setup, QObject* parent = nullptr);

    QString providerName() const override { return QStringLiteral("Google Drive"); }

    // "https://www.googleapis.com/drive/v3" and
    // "https://www.googleapis.com/upload/drive/v3/files" unless changed (tests).
    QString apiURL() const { return m_apiURL; }
    QString uploadURL() const { return m_uploadURL; }
    // Both URLs on another host, e.g. "http://127.0.0.1:1234".
    void setHostForTesting(const QString& origin);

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

protected:
    void resolveFolder(const QString& name, const QString& path, const QString& parentId, bool firstRequest,
                       std::function<void(const FolderResult&)> done) override;
    QStringList serviceUrls() const override { return {m_apiURL, m_uploadURL}; }
    bool sendArchive(const QString& fileName, const QString& parentId, QIODevice* body, qint64 size,
                     HttpCompletion done) override;
    bool isUploaded(int status) const override { return status == 200; }

private:
    QString m_apiURL = QStringLiteral("https://www.googleapis.com/drive/v3");
    QString m_uploadURL = QStringLiteral("https://www.googleapis.com/upload/drive/v3/files");
};

} // namespace wisp
