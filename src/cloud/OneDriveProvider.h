#pragma once

#include "cloud/OAuthWebProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wisp {

struct OneDriveFolderWalk;

// Copies archives into the user's OneDrive through Microsoft Graph v1.0:
// looks each folder level of the remote path up by its path, creates the
// missing ones (a 409 means someone else made it: then it is looked for among
// the parent's children, by path, and by a search), and sends the archive in
// one PUT that streams the file from disk.
//
// Names in paths have a quote doubled and are percent-encoded; a level that
// can be neither found nor created fails the upload; when the first request
// of the walk is refused with 401 the token is refreshed once and the walk
// runs again. Next-page links are followed only on the Graph host.
class OneDriveProvider : public OAuthWebProvider {
    Q_OBJECT
public:
    explicit OneDriveProvider(const CloudProviderSetup& setup, QObject* parent = nullptr);

    QString providerName() const override { return QStringLiteral("OneDrive"); }
    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

    // "https://graph.microsoft.com/v1.0" unless changed (tests).
    QString apiURL() const { return m_apiURL; }
    void setApiURL(const QString& url) { m_apiURL = url; }

    struct FolderResult {
        std::optional<QString> id;
        bool unauthorizedAtFirst = false;
    };
    struct Lookup {
        std::optional<QString> id;
        int status = 0; // 0 for a transport failure
    };
    void ensureFolderPath(const QString& remotePath, std::function<void(const FolderResult&)> done);
    // The id of the folder at a path below the drive's root ("root" for an empty path).
    void itemId(const QString& path, std::function<void(const Lookup&)> done);
    void createFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done);
    void searchFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done);
    void listChildren(const std::optional<QString>& folderId, const QString& name, bool isFolder,
                      std::function<void(const std::optional<QString>&)> done);

    // One path component as Graph's path addressing wants it: a quote
    // doubled, then everything but letters, digits and "-._~" percent-encoded.
    static QString encodePathComponent(const QString& name);
    // Components joined by "/", empty ones dropped.
    static QString encodeRemotePath(const QString& path);
    // A text inside an OData string literal: each quote doubled.
    static QString odataString(const QString& text);

    std::optional<QNetworkRequest> makeUploadRequest(const QString& fileName, const std::optional<QString>& parentId) const;
    QNetworkRequest makeListChildrenRequest(const std::optional<QString>& folderId) const;
    QNetworkRequest makeSearchRequest(const QString& query) const;
    QNetworkRequest makeCreateFolderRequest(const QString& parentId) const;
    static QByteArray createFolderBody(const QString& name);

private:
    struct Upload;
    using UploadPointer = std::shared_ptr<Upload>;

    void walk(std::shared_ptr<OneDriveFolderWalk> walk);
    void listPage(const QUrl& url, const QString& name, bool isFolder,
                  std::function<void(const std::optional<QString>&)> done);
    bool isGraphUrl(const QUrl& url) const;
    void runFolderChain(UploadPointer up);
    void sendUpload(UploadPointer up, bool isRetry);
    void finish(UploadPointer up, bool ok);

    QString m_apiURL = QStringLiteral("https://graph.microsoft.com/v1.0");
};

} // namespace wisp
