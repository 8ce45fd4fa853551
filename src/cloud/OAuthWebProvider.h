#pragma once

#include "cloud/CloudProviderProtocol.h"
#include "cloud/OAuthHttp.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QNetworkAccessManager;

namespace wisp {

class OAuthManager;

// What the Dropbox, Google Drive and OneDrive providers share: their tokens,
// the sign-in and the token refresh through OAuthManager, the check of the
// token's expiry before an upload, and the requests' common form (60 s,
// "Authorization: Bearer <token as it is when the request is built>").
// Every new token triple is handed to the setup's storeCredentials at once.
class OAuthWebProvider : public CloudProviderProtocol {
    Q_OBJECT
public:
    using BoolCompletion = std::function<void(bool)>;

    CloudProvider kind() const override { return m_kind; }

    // Signs in through OAuthManager; a failure becomes an AuthResult with
    // success false and the error's text (marked cancelled for a cancel).
    using CloudProviderProtocol::authenticate;
    void authenticate(AuthCompletion done, const SignInOptions& options) override;
    void cancelAuthentication() override;
    // True while the token has no expiry or has not reached it; at or after
    // the expiry, the result of a refresh.
    void ensureValidToken(BoolCompletion done);
    // One refresh grant; false (old tokens kept) when it fails.
    void refreshAccessToken(BoolCompletion done);

    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    std::optional<QDateTime> tokenExpiry() const { return m_tokenExpiry; }
    OAuthManager* oauthManager() const { return m_oauthManager; }

    // The name in the provider's messages ("Dropbox", "Google Drive", "OneDrive").
    virtual QString providerName() const = 0;

protected:
    OAuthWebProvider(const CloudProviderSetup& setup, QObject* parent);

    // The first steps of every upload: the service addresses must be HTTPS
    // (plain HTTP on loopback only), the token valid (refreshed when it has
    // expired) and the archive readable. Then `next(size)`; a failure writes
    // its line and calls `fail()`. Both are called from the event loop.
    void beginUpload(const QStringList& serviceUrls, const QString& localPath, std::function<void(qint64 size)> next,
                     std::function<void()> fail);

    // What every upload carries along its steps.
    struct UploadState {
        QString localPath;
        QString remotePath;
        qint64 size = 0; // the archive's size when the upload began
        Progress progress;
        UploadCompletion done;
        bool finished = false;

        void report(double fraction) const
        {
            if (progress)
                progress(static_cast<float>(fraction));
        }
    };
    // Ends an upload once: `done(ok)` from the event loop.
    void finishUpload(const std::shared_ptr<UploadState>& up, bool ok);
    // The archive opened again as a request body (the caller or the request
    // owns it), or nothing, after the provider's line, when it cannot be read
    // or its size changed since the upload began.
    QFile* openUploadBody(const UploadState& up) const;

    QNetworkAccessManager* network() const { return m_network; }
    // A request to `url` with the current token.
    QNetworkRequest bearerRequest(const QUrl& url) const { return makeCloudRequest(url, m_accessToken); }
    // Calls `done(value)` from the event loop, never from inside the caller.
    void later(std::function<void()> work);

private:
    void adopt(const AuthResult& result);

    CloudProvider m_kind;
    QString m_accessToken;
    QString m_refreshToken;
    std::optional<QDateTime> m_tokenExpiry;
    OAuthManager* m_oauthManager;
    quint64 m_signIn = 0; // this provider's latest sign-in at OAuthManager
    CloudCredentialsSink m_store;
    QNetworkAccessManager* m_network;
};

// The drives that keep archives in folders found or made level by level
// (Google Drive, OneDrive): each upload walks the remote path's folders,
// then sends the archive into the deepest one, streamed from the file.
//
// A folder level that can be neither found nor created fails the upload
// (nothing lands anywhere but where it was meant to go). When the walk's
// first request is refused with 401 the token is refreshed and the walk runs
// again; a refused upload (401 or 403) is refreshed and sent once more. An
// upload gets at most one refresh.
class FolderChainProvider : public OAuthWebProvider {
    Q_OBJECT
public:
    // The end of a folder walk: the id of the folder to hold the file ("root"
    // for the drive's top folder), or nothing; `unauthorizedAtFirst` when the
    // walk's first request was refused with 401.
    struct FolderResult {
        std::optional<QString> id;
        bool unauthorizedAtFirst = false;
    };
    // Walks the folder levels of `remotePath` (every component but the last;
    // empty ones dropped) from "root", finding or making each.
    void ensureFolderPath(const QString& remotePath, std::function<void(const FolderResult&)> done);

    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

protected:
    FolderChainProvider(const CloudProviderSetup& setup, QObject* parent) : OAuthWebProvider(setup, parent) {}

    // One level of the walk: the folder `name` under `parentId` (`path` is
    // the walk so far, "A/B", ending with `name`), found or made. No id ends
    // the walk; `firstRequest` tells whether this level's first request is
    // the walk's first.
    virtual void resolveFolder(const QString& name, const QString& path, const QString& parentId, bool firstRequest,
                               std::function<void(const FolderResult&)> done) = 0;
    // The addresses an upload talks to.
    virtual QStringList serviceUrls() const = 0;
    // Sends the archive named `fileName` into the folder `parentId`, its bytes
    // read from `body` (which the request takes over). False, after a line,
    // when no request can be made; `body` is then the caller's again.
    virtual bool sendArchive(const QString& fileName, const QString& parentId, QIODevice* body, qint64 size,
                             HttpCompletion done) = 0;
    // The statuses that mean the archive arrived.
    virtual bool isUploaded(int status) const = 0;

private:
    struct Upload;
    using UploadPointer = std::shared_ptr<Upload>;
    struct Walk;

    void walk(std::shared_ptr<Walk> w);
    void runFolderChain(UploadPointer up);
    void sendUpload(UploadPointer up, bool isRetry);
};

} // namespace wisp
