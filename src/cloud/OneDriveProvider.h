#pragma once

#include "cloud/OAuthWebProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wisp {

// Copies archives into the user's OneDrive through Microsoft Graph v1.0:
// looks each folder level of the remote path up by its path, creates the
// missing ones (a 409 means someone else made it: then it is looked for among
// the parent's children, by path, and by a search), and sends the archive in
// one PUT that streams the file from disk.
//
// Names in paths have a quote doubled and are percent-encoded. Next-page
// links are followed only on the Graph host. The upload frame (folder walk,
// one refresh) is FolderChainProvider's.
class OneDriveProvider : public FolderChainProvider {
    Q_OBJECT
public:
    explicit OneDriveProvider(const CloudProviderSetup& setup, QObject* parent = nullptr);

    QString providerName() const override { return QStringLiteral("OneDrive"); }

    // "https://graph.microsoft.com/v1.0" unless changed (tests).
    QString apiURL() const { return m_apiURL; }
    void setApiURL(const QString& url) { m_apiURL = url; }

    struct Lookup {
        std::optional<QString> id;
        int status = 0; // 0 for a transport failure
    };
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

protected:
    void resolveFolder(const QString& name, const QString& path, const QString& parentId, bool firstRequest,
                       std::function<void(const FolderResult&)> done) override;
    QStringList serviceUrls() const override { return {m_apiURL}; }
    bool sendArchive(const QString& fileName, const QString& parentId, QIODevice* body, qint64 size,
                     HttpCompletion done) override;
    bool isUploaded(int status) const override { return status == 200 || status == 201; }

private:
    void listPage(const QUrl& url, const QString& name, bool isFolder,
                  std::function<void(const std::optional<QString>&)> done);
    bool isGraphUrl(const QUrl& url) const;

    QString m_apiURL = QStringLiteral("https://graph.microsoft.com/v1.0");
};

} // namespace wisp
