#include "cloud/GoogleDriveProvider.h"

#include "cloud/CloudLog.h"
#include "cloud/OAuthConfiguration.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace wisp {

namespace {
const QString folderMimeType = QStringLiteral("application/vnd.google-apps.folder");

QStringList pathComponents(const QString& remotePath)
{
    return remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

struct FolderWalk {
    QStringList levels;
    int index = 0;
    QString parent = QStringLiteral("root");
    bool firstRequest = true;
    std::function<void(const GoogleDriveProvider::FolderResult&)> done;
};

struct GoogleDriveProvider::Upload {
    QString localPath;
    QString remotePath;
    QString fileName;
    qint64 size = 0;
    Progress progress;
    UploadCompletion done;
    std::optional<QString> parentId;
    bool refreshUsed = false;
    bool finished = false;
};

GoogleDriveProvider::GoogleDriveProvider(const CloudProviderSetup& setup, QObject* parent)
    : OAuthWebProvider(setup, parent)
{
}

void GoogleDriveProvider::setHostForTesting(const QString& origin)
{
    m_apiURL = origin + QStringLiteral("/drive/v3");
    m_uploadURL = origin + QStringLiteral("/upload/drive/v3/files");
}

// ---- requests

QString GoogleDriveProvider::escapeQueryString(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return out;
}

QString GoogleDriveProvider::folderQuery(const QString& name, const QString& parentId)
{
    return QStringLiteral("name='") + escapeQueryString(name) + QStringLiteral("' and '") +
           escapeQueryString(parentId) + QStringLiteral("' in parents and mimeType='") + folderMimeType +
           QStringLiteral("' and trashed=false");
}

QNetworkRequest GoogleDriveProvider::makeFindFolderRequest(const QString& query) const
{
    const QUrl url = urlWithQuery(QUrl(m_apiURL + QStringLiteral("/files")),
                                  {{QStringLiteral("q"), query}, {QStringLiteral("fields"), QStringLiteral("files(id,name)")}});
    return bearerRequest(url);
}

QNetworkRequest GoogleDriveProvider::makeCreateFolderRequest() const
{
    QNetworkRequest request = bearerRequest(QUrl(m_apiURL + QStringLiteral("/files")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QByteArray GoogleDriveProvider::createFolderBody(const QString& name, const QString& parentId)
{
    const QJsonObject o{{QStringLiteral("name"), name},
                        {QStringLiteral("mimeType"), folderMimeType},
                        {QStringLiteral("parents"), QJsonArray{parentId}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray GoogleDriveProvider::metadataJson(const QString& fileName, const std::optional<QString>& parentId)
{
    QJsonObject o{{QStringLiteral("name"), fileName}};
    if (parentId)
        o.insert(QStringLiteral("parents"), QJsonArray{*parentId});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QNetworkRequest GoogleDriveProvider::makeMultipartUploadRequest(const QString& fileName,
                                                                const std::optional<QString>& parentId,
                                                                QIODevice* fileDevice, QHttpMultiPart** body) const
{
    const QUrl url = urlWithQuery(QUrl(m_uploadURL), {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                                                      {QStringLiteral("fields"), QStringLiteral("id")}});
    const QByteArray boundary = "Boundary-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();

    // "--B" CRLF, the part's one header, CRLF CRLF, its bytes, CRLF; after the
    // last part "--B--" CRLF.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::RelatedType);
    multipart->setBoundary(boundary);
    QHttpPart metadata;
    metadata.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    metadata.setBody(metadataJson(fileName, parentId));
    QHttpPart content;
    content.setRawHeader("Content-Type", "application/octet-stream");
    content.setBodyDevice(fileDevice);
    fileDevice->setParent(multipart);
    multipart->append(metadata);
    multipart->append(content);
    *body = multipart;

    QNetworkRequest request = bearerRequest(url);
    request.setRawHeader("Content-Type", "multipart/related; boundary=" + boundary);
    return request;
}

// ---- folders

void GoogleDriveProvider::findFolder(const QString& name, const QString& parentId,
                                     std::function<void(const Lookup&)> done)
{
    sendHttp(network(), "GET", makeFindFolderRequest(folderQuery(name, parentId)), QByteArray(), this,
             [done = std::move(done)](const HttpResponse& r) {
                 Lookup result;
                 result.status = r.status;
                 const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                 const QJsonValue files = doc.isObject() ? doc.object().value(QStringLiteral("files")) : QJsonValue();
                 if (r.transportFailed || r.status != 200 || !files.isArray()) {
                     result.failed = true;
                     done(result);
                     return;
                 }
                 const QJsonArray list = files.toArray();
                 if (!list.isEmpty()) {
                     const QJsonValue id = list.first().toObject().value(QStringLiteral("id"));
                     if (!id.isString()) {
                         result.failed = true;
                         done(result);
                         return;
                     }
                     result.id = id.toString();
                 }
                 done(result);
             });
}

void GoogleDriveProvider::createFolder(const QString& name, const QString& parentId,
                                       std::function<void(const Lookup&)> done)
{
    sendHttp(network(), "POST", makeCreateFolderRequest(), createFolderBody(name, parentId), this,
             [done = std::move(done)](const HttpResponse& r) {
                 Lookup result;
                 result.status = r.status;
                 const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                 const QJsonValue id = doc.isObject() ? doc.object().value(QStringLiteral("id")) : QJsonValue();
                 if (r.transportFailed || r.status != 200 || !id.isString())
                     result.failed = true;
                 else
                     result.id = id.toString();
                 done(result);
             });
}

void GoogleDriveProvider::ensureFolderPath(const QString& remotePath, std::function<void(const FolderResult&)> done)
{
    auto w = std::make_shared<FolderWalk>();
    w->levels = pathComponents(remotePath);
    if (!w->levels.isEmpty())
        w->levels.removeLast(); // the file name
    w->done = std::move(done);
    walk(w);
}

void GoogleDriveProvider::walk(std::shared_ptr<FolderWalk> w)
{
    if (w->index >= w->levels.size()) {
        const FolderResult result{w->parent, false};
        later([w, result]() { w->done(result); });
        return;
    }
    const QString name = w->levels[w->index];
    const bool first = w->firstRequest;
    w->firstRequest = false;
    findFolder(name, w->parent, [this, w, name, first](const Lookup& found) {
        if (found.failed) {
            w->done(FolderResult{std::nullopt, first && found.status == 401});
            return;
        }
        if (found.id) {
            w->parent = *found.id;
            ++w->index;
            walk(w);
            return;
        }
        createFolder(name, w->parent, [this, w](const Lookup& created) {
            if (!created.id) {
                w->done(FolderResult{});
                return;
            }
            w->parent = *created.id;
            ++w->index;
            walk(w);
        });
    });
}

// ---- upload

void GoogleDriveProvider::finish(UploadPointer up, bool ok)
{
    if (up->finished)
        return;
    up->finished = true;
    later([up, ok]() {
        if (up->done)
            up->done(ok);
    });
}

void GoogleDriveProvider::upload(const QString& localPath, const QString& remotePath, Progress progress,
                                 UploadCompletion done)
{
    auto up = std::make_shared<Upload>();
    up->localPath = localPath;
    up->remotePath = remotePath;
    up->fileName = QFileInfo(localPath).fileName();
    up->progress = std::move(progress);
    up->done = std::move(done);
    if (!isPermittedEndpoint(QUrl(m_apiURL)) || !isPermittedEndpoint(QUrl(m_uploadURL))) {
        cloudLog(QStringLiteral("Google Drive upload failed: the service address is not an HTTPS address: ") + m_apiURL);
        finish(up, false);
        return;
    }
    ensureValidToken([this, up](bool valid) {
        if (!valid) {
            finish(up, false);
            return;
        }
        QFile file(up->localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            cloudLog(QStringLiteral("Google Drive upload failed: ") + file.errorString());
            finish(up, false);
            return;
        }
        up->size = file.size();
        runFolderChain(up);
    });
}

void GoogleDriveProvider::runFolderChain(UploadPointer up)
{
    ensureFolderPath(up->remotePath, [this, up](const FolderResult& folder) {
        if (folder.id) {
            up->parentId = folder.id;
            sendUpload(up, false);
            return;
        }
        if (folder.unauthorizedAtFirst && !up->refreshUsed) {
            up->refreshUsed = true;
            refreshAccessToken([this, up](bool refreshed) {
                if (refreshed)
                    runFolderChain(up);
                else
                    finish(up, false);
            });
            return;
        }
        cloudLog(QStringLiteral("Google Drive upload failed: the folder for %1 could not be found or created")
                     .arg(up->remotePath));
        finish(up, false);
    });
}

void GoogleDriveProvider::sendUpload(UploadPointer up, bool isRetry)
{
    auto* file = new QFile(up->localPath);
    if (!file->open(QIODevice::ReadOnly) || file->size() != up->size) {
        cloudLog(QStringLiteral("Google Drive upload failed: ") +
                 (file->isOpen() ? QStringLiteral("the file changed while it was uploaded") : file->errorString()));
        delete file;
        finish(up, false);
        return;
    }
    QHttpMultiPart* body = nullptr;
    const QNetworkRequest request = makeMultipartUploadRequest(up->fileName, up->parentId, file, &body);
    sendHttp(network(), "POST", request, body, this, [this, up, isRetry](const HttpResponse& r) {
        if (r.transportFailed) {
            cloudLog(QStringLiteral("Google Drive upload failed: ") + r.errorText);
            finish(up, false);
        } else if (r.status == 200) {
            if (up->progress)
                up->progress(1.0f);
            finish(up, true);
        } else if (!isRetry && !up->refreshUsed && (r.status == 401 || r.status == 403)) {
            up->refreshUsed = true;
            refreshAccessToken([this, up](bool refreshed) {
                if (refreshed)
                    sendUpload(up, true);
                else
                    finish(up, false);
            });
        } else {
            finish(up, false);
        }
    });
}

} // namespace wisp
