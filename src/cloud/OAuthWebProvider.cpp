/*
 * Keeps a web drive's tokens current and runs uploads with them. The base class holds the token
 * triple, gets new ones through the shared OAuthManager and hands them to the store callback. An
 * upload passes from beginUpload, which checks addresses, token and file, to a folder walk that
 * turns the remote path into a parent id, and then to sendUpload. Its state is shared by the
 * callbacks, including the flag that limits repeats after a refused request. finishUpload reports
 * the result at most once.
 */
#include "cloud/OAuthWebProvider.h"

#include "util/LogLine.h"
#include "cloud/OAuthConfiguration.h"
#include "cloud/OAuthManager.h"
#include "util/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace wisp {

OAuthWebProvider::OAuthWebProvider(const CloudProviderSetup& setup, QObject* parent)
    : CloudProviderProtocol(parent), m_kind(setup.kind), m_accessToken(setup.credentials.accessToken),
      m_refreshToken(setup.credentials.refreshToken), m_tokenExpiry(setup.credentials.tokenExpiry),
      m_oauthManager(&OAuthManager::shared()), m_store(setup.storeCredentials),
      m_network(new QNetworkAccessManager(this))
{
}

void OAuthWebProvider::later(std::function<void()> work)
{
    // With this as the timer's context, work still queued when the provider is destroyed is
    // dropped.
    QTimer::singleShot(0, this, std::move(work));
}

void OAuthWebProvider::adopt(const AuthResult& result)
{
    m_accessToken = result.accessToken;
    m_refreshToken = result.refreshToken;
    m_tokenExpiry = result.tokenExpiry;
    if (m_store)
        m_store(m_kind, CloudProviderCredentials{m_accessToken, m_refreshToken, m_tokenExpiry});
}

void OAuthWebProvider::authenticate(AuthCompletion done, const SignInOptions& options)
{
    // The shared manager can outlive this provider, so the completion tests the guard before using
    // this. If the provider is gone, done is not called.
    QPointer<OAuthWebProvider> self(this);
    auto finished = [this, self, done = std::move(done)](const OAuthOutcome& outcome) {
        if (!self)
            return;
        if (outcome.error) {
            const QString text = outcome.error->localizedDescription();
            logLine(providerName() + QStringLiteral(" sign-in failed: ") + text);
            AuthResult failed = AuthResult::failure(text);
            failed.cancelled = outcome.error->isCanceledLogin();
            done(failed);
            return;
        }
        if (outcome.result->success)
            adopt(*outcome.result);
        done(*outcome.result);
    };
    // The manager calls completions from the event loop, so m_signIn is set before this one can
    // run.
    m_signIn = m_oauthManager->authenticate(m_kind, std::move(finished), options.openByHand);
}

void OAuthWebProvider::cancelAuthentication()
{
    m_oauthManager->cancelAuthentication(m_signIn);
}

void OAuthWebProvider::ensureValidToken(BoolCompletion done)
{
    // A token without an expiry counts as valid. With an expiry of 12:00:00, 11:59:59 still
    // answers true and 12:00:00 starts a refresh. The true answer is queued, so done does not run
    // inside this call.
    if (!m_tokenExpiry || Clock::now() < *m_tokenExpiry) {
        later([done = std::move(done)]() { done(true); });
        return;
    }
    refreshAccessToken(std::move(done));
}

void OAuthWebProvider::refreshAccessToken(BoolCompletion done)
{
    QPointer<OAuthWebProvider> self(this);
    m_oauthManager->refreshToken(m_kind, m_refreshToken, [this, self, done = std::move(done)](const OAuthOutcome& outcome) {
        if (!self)
            return;
        if (outcome.error) {
            logLine(QStringLiteral("Failed to refresh %1 token: %2").arg(providerName(), outcome.error->localizedDescription()));
            done(false);
            return;
        }
        if (!outcome.result->success) {
            done(false);
            return;
        }
        adopt(*outcome.result);
        done(true);
    });
}

// Calls next with the file's size once every address is permitted, the token is valid and the file
// opens; otherwise fail runs. The addresses come first, so a refused one ends the upload before
// any token refresh. The file is opened here only to prove it readable and measure it;
// openUploadBody opens it again for sending.
void OAuthWebProvider::beginUpload(const QStringList& serviceUrls, const QString& localPath,
                                   std::function<void(qint64 size)> next, std::function<void()> fail)
{
    for (const QString& url : serviceUrls) {
        if (!isPermittedEndpoint(QUrl(url))) {
            logLine(providerName() + QStringLiteral(" upload failed: the service address is not an HTTPS address: ") +
                     url);
            later(std::move(fail));
            return;
        }
    }
    ensureValidToken([this, localPath, next = std::move(next), fail = std::move(fail)](bool valid) {
        if (!valid) {
            fail();
            return;
        }
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            logLine(providerName() + QStringLiteral(" upload failed: ") + file.errorString());
            fail();
            return;
        }
        next(file.size());
    });
}

void OAuthWebProvider::finishUpload(const std::shared_ptr<UploadState>& up, bool ok)
{
    if (up->finished)
        return;
    // Set before the answer is queued, so a second call in between cannot report again.
    up->finished = true;
    later([up, ok]() {
        if (up->done)
            up->done(ok);
    });
}

// Returns an open file that the caller owns, or null after logging the reason. The size must equal
// the one beginUpload measured: a file of 1000 bytes that has grown to 1200 is refused.
QFile* OAuthWebProvider::openUploadBody(const UploadState& up) const
{
    auto* body = new QFile(up.localPath);
    if (body->open(QIODevice::ReadOnly) && body->size() == up.size)
        return body;
    logLine(providerName() + QStringLiteral(" upload failed: ") +
             (body->isOpen() ? QStringLiteral("the file changed while it was uploaded") : body->errorString()));
    delete body;
    return nullptr;
}

// ---- FolderChainProvider

struct FolderChainProvider::Upload : UploadState {
    QString fileName; // the archive's own name, not the remote one
    QString parentId;
    bool refreshUsed = false; // an upload gets one refresh at most
};

// Progress through one remote path. For "a/b/c.zip" the levels are "a" and "b", path becomes "a"
// and then "a/b", and parent moves from "root" to the id of each folder in turn. A bare "c.zip"
// has no levels and ends at "root".
struct FolderChainProvider::Walk {
    QStringList levels;
    int index = 0;
    QString parent = QStringLiteral("root");
    QString path;
    bool firstRequest = true;
    std::function<void(const FolderResult&)> done;
};

void FolderChainProvider::ensureFolderPath(const QString& remotePath, std::function<void(const FolderResult&)> done)
{
    auto w = std::make_shared<Walk>();
    w->levels = remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!w->levels.isEmpty())
        w->levels.removeLast(); // the file name
    w->done = std::move(done);
    walk(w);
}

void FolderChainProvider::walk(std::shared_ptr<Walk> w)
{
    if (w->index >= w->levels.size()) {
        const FolderResult result{w->parent, false};
        later([w, result]() { w->done(result); });
        return;
    }
    const QString name = w->levels[w->index];
    w->path = w->path.isEmpty() ? name : w->path + QLatin1Char('/') + name;
    // True for the first level only. A repeat after a refresh builds a new Walk, so its first
    // level gets true again.
    const bool first = w->firstRequest;
    w->firstRequest = false;
    resolveFolder(name, w->path, w->parent, first, [this, w](const FolderResult& level) {
        if (!level.id) {
            w->done(level);
            return;
        }
        w->parent = *level.id;
        ++w->index;
        walk(w);
    });
}

void FolderChainProvider::upload(const QString& localPath, const QString& remotePath, Progress progress,
                                 UploadCompletion done)
{
    auto up = std::make_shared<Upload>();
    up->localPath = localPath;
    up->remotePath = remotePath;
    up->fileName = QFileInfo(localPath).fileName();
    up->progress = std::move(progress);
    up->done = std::move(done);
    beginUpload(
        serviceUrls(), localPath,
        [this, up](qint64 size) {
            up->size = size;
            runFolderChain(up);
        },
        [this, up]() { finishUpload(up, false); });
}

void FolderChainProvider::runFolderChain(UploadPointer up)
{
    ensureFolderPath(up->remotePath, [this, up](const FolderResult& folder) {
        if (folder.id) {
            up->parentId = *folder.id;
            sendUpload(up, false);
            return;
        }
        // The flag is shared with sendUpload: a refresh spent here leaves none for a refused send.
        // A refresh made earlier by ensureValidToken does not set it. The repeat walks the whole
        // path again from "root".
        if (folder.unauthorizedAtFirst && !up->refreshUsed) {
            up->refreshUsed = true;
            refreshAccessToken([this, up](bool refreshed) {
                if (refreshed)
                    runFolderChain(up);
                else
                    finishUpload(up, false);
            });
            return;
        }
        logLine(QStringLiteral("%1 upload failed: the folder for %2 could not be found or created")
                     .arg(providerName(), up->remotePath));
        finishUpload(up, false);
    });
}

void FolderChainProvider::sendUpload(UploadPointer up, bool isRetry)
{
    // Each attempt opens its own body, so a retry reads from the start and checks the size again.
    QFile* body = openUploadBody(*up);
    if (!body) {
        finishUpload(up, false);
        return;
    }
    const bool sent = sendArchive(up->fileName, up->parentId, body, up->size, [this, up, isRetry](const HttpResponse& r) {
        if (r.transportFailed) {
            logLine(providerName() + QStringLiteral(" upload failed: ") + r.errorText);
            finishUpload(up, false);
        } else if (isUploaded(r.status)) {
            // Full progress is reported before done, because finishUpload only queues its answer.
            up->report(1.0);
            finishUpload(up, true);
        } else if (!isRetry && !up->refreshUsed && (r.status == 401 || r.status == 403)) {
            up->refreshUsed = true;
            refreshAccessToken([this, up](bool refreshed) {
                if (refreshed)
                    sendUpload(up, true);
                else
                    finishUpload(up, false);
            });
        } else {
            finishUpload(up, false);
        }
    });
    // On false the body still belongs to this method and is deleted here; on true sendArchive has
    // taken it over.
    if (!sent) {
        delete body;
        finishUpload(up, false);
    }
}

} // namespace wisp
