/*
 * Finds or creates Google Drive folders and uploads an archive into one of them. For each folder,
 * resolveFolder searches by name under a parent id and creates the folder only when the search
 * worked and found nothing. sendArchive then posts the metadata and the file together as one
 * multipart body. Replies are checked for both status and shape, and the outcome is passed on
 * through callbacks.
 */
#include "cloud/GoogleDriveProvider.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace wisp {

namespace {
// Used both to search and to create, so that a folder made by createFolder matches folderQuery the
// next time.
const QString folderMimeType = QStringLiteral("application/vnd.google-apps.folder");
} // namespace

GoogleDriveProvider::GoogleDriveProvider(const CloudProviderSetup& setup, QObject* parent)
    : FolderChainProvider(setup, parent)
{
}

// The origin must not end in a slash, because the paths added here begin with one. Both addresses
// change together, so that folder calls and uploads reach the same host.
void GoogleDriveProvider::setHostForTesting(const QString& origin)
{
    m_apiURL = origin + QStringLiteral("/drive/v3");
    m_uploadURL = origin + QStringLiteral("/upload/drive/v3/files");
}

// ---- requests

QString GoogleDriveProvider::escapeQueryString(const QString& text)
{
    QString out = text;
    // Backslashes have to be doubled before quotes are escaped. In the other order, the backslash
    // added for the quote in it's would itself be doubled and the quote would end the text early.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return out;
}

// For the name Bob's under root this gives name='Bob\'s' and 'root' in parents, followed by the
// folder type and trashed=false. The type condition keeps an ordinary file of the same name from
// being taken for the folder.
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

// Without a parent id the "parents" member is left out altogether, and Drive then places the file
// in the user's root folder.
QByteArray GoogleDriveProvider::metadataJson(const QString& fileName, const std::optional<QString>& parentId)
{
    QJsonObject o{{QStringLiteral("name"), fileName}};
    if (parentId)
        o.insert(QStringLiteral("parents"), QJsonArray{*parentId});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The caller receives the multipart object through body, and it has no parent of its own, so the
// caller must see to its deletion. It has to outlive the sending, because the file is read from
// the device while the request runs.
QNetworkRequest GoogleDriveProvider::makeMultipartUploadRequest(const QString& fileName,
                                                                const std::optional<QString>& parentId,
                                                                QIODevice* fileDevice, QHttpMultiPart** body) const
{
    const QUrl url = urlWithQuery(QUrl(m_uploadURL), {{QStringLiteral("uploadType"), QStringLiteral("multipart")},
                                                      {QStringLiteral("fields"), QStringLiteral("id")}});
    // The same boundary goes into the body and into the Content-Type header; if they differed, the
    // server could not split the parts. A fresh UUID makes a clash with the file's own bytes
    // practically impossible.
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
    // Ties the device's lifetime to the multipart object: deleting that object also deletes the
    // device, so the caller must not delete it separately.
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
                 // A reply without a "files" array counts as a failed search, not as an absent
                 // folder. Otherwise resolveFolder would answer an unreadable reply by creating a
                 // duplicate.
                 if (r.transportFailed || r.status != 200 || !files.isArray()) {
                     result.failed = true;
                     done(result);
                     return;
                 }
                 const QJsonArray list = files.toArray();
                 // Drive allows several folders with one name under the same parent; the first one
                 // listed is used. An empty list leaves the id unset and failed false, which means
                 // the folder is absent.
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

// Makes the folder without looking for an existing one, so calling it twice gives two folders of
// the same name. Success needs status 200 and a text id, as the id is the parent for whatever
// comes next.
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

// The path goes unused, since Drive addresses a folder by its name and parent id.
void GoogleDriveProvider::resolveFolder(const QString& name, const QString&, const QString& parentId,
                                        bool firstRequest, std::function<void(const FolderResult&)> done)
{
    findFolder(name, parentId, [this, name, parentId, firstRequest, done](const Lookup& found) {
        if (found.failed) {
            // The second value is true only for a 401 on the first request, letting the caller
            // tell a rejected token from other failures.
            done(FolderResult{std::nullopt, firstRequest && found.status == 401});
            return;
        }
        if (found.id) {
            done(FolderResult{found.id});
            return;
        }
        // A failed creation has no id, so the caller sees an empty result without the 401 mark.
        createFolder(name, parentId, [done](const Lookup& created) { done(FolderResult{created.id}); });
    });
}

// ---- upload

bool GoogleDriveProvider::sendArchive(const QString& fileName, const QString& parentId, QIODevice* body, qint64,
                                      HttpCompletion done)
{
    // The size is not needed here, and true is returned because the request is sent in every case;
    // its outcome arrives through done.
    QHttpMultiPart* multipart = nullptr;
    const QNetworkRequest request = makeMultipartUploadRequest(fileName, parentId, body, &multipart);
    sendHttp(network(), "POST", request, multipart, this, std::move(done));
    return true;
}

} // namespace wisp
