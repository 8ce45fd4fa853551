/*
 * Finds or creates OneDrive folders and streams archives into them through Graph requests. The
 * folder walk hands resolveFolder one level at a time: it looks the level up by path, then creates
 * it, and a create refused with 409 goes on to searchFolder. The id that comes out serves as the
 * parent of the next level and finally as the target of sendArchive. Addresses are built on
 * m_apiURL, and next-page links must match it. Results come through callbacks; a Lookup without an
 * id means that no usable folder was obtained, with the HTTP status kept beside it.
 */
#include "cloud/OneDriveProvider.h"

#include "util/LogLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wisp {


namespace {

// For malformed JSON or a top-level array `ok` becomes false and the returned object is empty, so
// callers may look up keys before they test `ok`.
QJsonObject jsonObject(const QByteArray& body, bool* ok)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    *ok = doc.isObject();
    return doc.object();
}

// The id of a folder item, or nothing (a file, or no string id).
std::optional<QString> folderIdOf(const QJsonObject& item)
{
    const QJsonValue id = item.value(QStringLiteral("id"));
    // Graph marks a folder by the presence of the "folder" key, so its content is not looked at. A
    // missing id reads as an undefined value, which isString() refuses as well.
    if (!item.contains(QStringLiteral("folder")) || !id.isString())
        return std::nullopt;
    return id.toString();
}

} // namespace

OneDriveProvider::OneDriveProvider(const CloudProviderSetup& setup, QObject* parent)
    : FolderChainProvider(setup, parent)
{
}

// ---- encoding and requests

QString OneDriveProvider::odataString(const QString& text)
{
    QString out = text;
    // Doubling is how an OData literal holds a quote: "Bob's" becomes "Bob''s".
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString OneDriveProvider::encodePathComponent(const QString& name)
{
    // The quote must be doubled before the encoding, which would leave no quote to double: "it's"
    // becomes "it''s" and then "it%27%27s". The encoded text is plain ASCII, so Latin-1 loses
    // nothing.
    return QString::fromLatin1(percentEncode(odataString(name)));
}

// Splits first and encodes after, because encoding the whole path would turn its separators into
// %2F. "/A b//C/" gives "A%20b/C".
QString OneDriveProvider::encodeRemotePath(const QString& path)
{
    QStringList parts;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << encodePathComponent(component);
    return parts.join(QLatin1Char('/'));
}

// With a parent the path is /me/drive/items/<id>:/<name>:/content, without one
// /me/drive/items/root:/<name>:/content; the colons enclose the part addressed by name. Gives
// nothing for an empty file name or an address that does not parse.
std::optional<QNetworkRequest> OneDriveProvider::makeUploadRequest(const QString& fileName,
                                                                   const std::optional<QString>& parentId) const
{
    QString path = m_apiURL + QStringLiteral("/me/drive");
    if (parentId)
        path += QStringLiteral("/items/") + encodePathComponent(*parentId) + QStringLiteral(":/");
    else
        path += QStringLiteral("/items/root:/");
    path += encodePathComponent(fileName) + QStringLiteral(":/content");
    // The text is percent-encoded already and must be taken as such. StrictMode makes a malformed
    // address invalid instead of repairing it, which the test below relies on.
    const QUrl url = QUrl::fromEncoded(path.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || fileName.isEmpty())
        return std::nullopt;
    QNetworkRequest request = bearerRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    return request;
}

QNetworkRequest OneDriveProvider::makeListChildrenRequest(const std::optional<QString>& folderId) const
{
    const QString path = folderId ? QStringLiteral("/me/drive/items/") + encodePathComponent(*folderId) +
                                        QStringLiteral("/children")
                                  : QStringLiteral("/me/drive/items/root/children");
    return bearerRequest(QUrl::fromEncoded((m_apiURL + path).toUtf8(), QUrl::StrictMode));
}

QNetworkRequest OneDriveProvider::makeSearchRequest(const QString& query) const
{
    return bearerRequest(urlWithQuery(QUrl(m_apiURL + QStringLiteral("/me/drive/root/search")), {{QStringLiteral("q"), query}}));
}

QNetworkRequest OneDriveProvider::makeCreateFolderRequest(const QString& parentId) const
{
    // Creating is a POST to the parent's children collection, the same address that the listing
    // reads with GET.
    const QString path = parentId == QLatin1String("root")
                             ? QStringLiteral("/me/drive/items/root/children")
                             : QStringLiteral("/me/drive/items/") + encodePathComponent(parentId) + QStringLiteral("/children");
    QNetworkRequest request = bearerRequest(QUrl::fromEncoded((m_apiURL + path).toUtf8(), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QByteArray OneDriveProvider::createFolderBody(const QString& name)
{
    // The empty "folder" object makes the new item a folder. With the behaviour "fail" Graph
    // answers 409 for a name already taken instead of renaming the new folder, and createFolder
    // depends on that status.
    const QJsonObject o{{QStringLiteral("name"), name},
                        {QStringLiteral("folder"), QJsonObject()},
                        {QStringLiteral("@microsoft.graph.conflictBehavior"), QStringLiteral("fail")}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Compares scheme, host and port but not the path. A port left out is read as the scheme's usual
// one, so under https a host without a port equals the same host with :443. An invalid address
// never matches.
bool OneDriveProvider::isGraphUrl(const QUrl& url) const
{
    const QUrl graph(m_apiURL);
    return url.isValid() && url.scheme() == graph.scheme() && url.host().compare(graph.host(), Qt::CaseInsensitive) == 0 &&
           url.port(graph.scheme() == QLatin1String("https") ? 443 : 80) ==
               graph.port(graph.scheme() == QLatin1String("https") ? 443 : 80);
}

// ---- folders

void OneDriveProvider::itemId(const QString& path, std::function<void(const Lookup&)> done)
{
    QString trimmed = path;
    // Outer slashes are dropped, so "/A/B/" and "A/B" are one lookup and "/" counts as the top
    // folder.
    while (trimmed.startsWith(QLatin1Char('/')))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        // No request is needed here, but the answer is still posted, so that `done` does not run
        // inside the caller.
        later([done = std::move(done)]() { done(Lookup{QStringLiteral("root"), 200}); });
        return;
    }
    const QUrl url = QUrl::fromEncoded(
        (m_apiURL + QStringLiteral("/me/drive/root:/") + encodeRemotePath(trimmed) + QLatin1Char(':')).toUtf8(),
        QUrl::StrictMode);
    if (!url.isValid()) {
        // The status stays 0, as after a transport failure, so resolveFolder goes on to try a
        // create.
        later([done = std::move(done)]() { done(Lookup{}); });
        return;
    }
    sendHttp(network(), "GET", bearerRequest(url), QByteArray(), this, [done = std::move(done)](const HttpResponse& r) {
        Lookup result;
        result.status = r.status;
        bool ok = false;
        const QJsonObject item = jsonObject(r.body, &ok);
        // A file at this path also answers 200, but folderIdOf gives no id for it: the caller then
        // sees status 200 with an empty id.
        if (!r.transportFailed && r.status == 200 && ok)
            result.id = folderIdOf(item);
        done(result);
    });
}

void OneDriveProvider::createFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done)
{
    sendHttp(network(), "POST", makeCreateFolderRequest(parentId), createFolderBody(name), this,
             [this, name, parentId, done = std::move(done)](const HttpResponse& r) {
                 // A taken name is not yet a failure: the folder may have been made since the
                 // lookup. searchFolder takes over `done` and calls it in place of this function.
                 if (!r.transportFailed && r.status == 409) {
                     searchFolder(name, parentId, done);
                     return;
                 }
                 Lookup result;
                 result.status = r.status;
                 bool ok = false;
                 const QJsonObject item = jsonObject(r.body, &ok);
                 const QJsonValue id = item.value(QStringLiteral("id"));
                 // Any other status, or a 201 without a string id, leaves the id empty, which ends
                 // the walk.
                 if (!r.transportFailed && r.status == 201 && ok && id.isString())
                     result.id = id.toString();
                 done(result);
             });
}

// Tries its sources in turn until one gives an id: the parent's listing, a lookup by path when the
// parent is the root, then a search request. The path step is limited to the root because only
// there is `name` a complete path; deeper down the parent is known by its id alone.
void OneDriveProvider::searchFolder(const QString& name, const QString& parentId, std::function<void(const Lookup&)> done)
{
    const bool atRoot = parentId == QLatin1String("root");
    const std::optional<QString> folderId = atRoot ? std::nullopt : std::optional<QString>(parentId);
    listChildren(folderId, name, true, [this, name, parentId, atRoot, done](const std::optional<QString>& listed) {
        if (listed) {
            // listPage gives an id only from a page answered with 200, so that status is filled in
            // here.
            done(Lookup{listed, 200});
            return;
        }
        auto search = [this, name, parentId, done]() {
            // Both texts pass through odataString, since a single quote inside a folder name would
            // otherwise end the literal early.
            const QString query = QStringLiteral("name eq '") + odataString(name) +
                                  QStringLiteral("' and parentReference/id eq '") + odataString(parentId) +
                                  QStringLiteral("' and folder ne null");
            sendHttp(network(), "GET", makeSearchRequest(query), QByteArray(), this, [done](const HttpResponse& r) {
                Lookup result;
                result.status = r.status;
                bool ok = false;
                const QJsonObject o = jsonObject(r.body, &ok);
                const QJsonValue value = o.value(QStringLiteral("value"));
                if (!r.transportFailed && r.status == 200 && ok && value.isArray() && !value.toArray().isEmpty()) {
                    const QJsonValue id = value.toArray().first().toObject().value(QStringLiteral("id"));
                    if (id.isString())
                        result.id = id.toString();
                }
                done(result);
            });
        };
        if (!atRoot) {
            search();
            return;
        }
        itemId(name, [done, search](const Lookup& byPath) {
            if (byPath.id)
                done(byPath);
            else
                search();
        });
    });
}

void OneDriveProvider::listChildren(const std::optional<QString>& folderId, const QString& name, bool isFolder,
                                    std::function<void(const std::optional<QString>&)> done)
{
    // Only the address is taken from the request. listPage adds the token itself, so the first
    // page and the following ones go the same way.
    listPage(makeListChildrenRequest(folderId).url(), name, isFolder, std::move(done));
}

// Reads one page and calls itself for the next until an item matches, the links run out or a
// request fails. A failure and a name not found both give nothing, so callers cannot tell them
// apart.
void OneDriveProvider::listPage(const QUrl& url, const QString& name, bool isFolder,
                                std::function<void(const std::optional<QString>&)> done)
{
    sendHttp(network(), "GET", bearerRequest(url), QByteArray(), this,
             [this, name, isFolder, done = std::move(done)](const HttpResponse& r) {
                 bool ok = false;
                 const QJsonObject page = jsonObject(r.body, &ok);
                 if (r.transportFailed || r.status != 200 || !ok) {
                     done(std::nullopt);
                     return;
                 }
                 for (const QJsonValue& v : page.value(QStringLiteral("value")).toArray()) {
                     const QJsonObject item = v.toObject();
                     const QJsonValue itemName = item.value(QStringLiteral("name"));
                     const QJsonValue id = item.value(QStringLiteral("id"));
                     // Comparing with `isFolder` works both ways: true accepts only items with the
                     // "folder" key, false only those without it. Names must match exactly, so
                     // "Backup" does not match "backup".
                     if (item.contains(QStringLiteral("folder")) == isFolder && itemName.isString() &&
                         itemName.toString() == name && id.isString()) {
                         done(id.toString());
                         return;
                     }
                 }
                 const QJsonValue next = page.value(QStringLiteral("@odata.nextLink"));
                 // A page without a link is the last one.
                 if (!next.isString()) {
                     done(std::nullopt);
                     return;
                 }
                 const QUrl nextUrl(next.toString(), QUrl::StrictMode);
                 if (!isGraphUrl(nextUrl)) {
                     // The bearer token goes to the Graph service only.
                     logLine(QStringLiteral("OneDrive: not following a next-page link outside the Graph service: ") +
                              nextUrl.host());
                     done(std::nullopt);
                     return;
                 }
                 listPage(nextUrl, name, isFolder, done);
             });
}

void OneDriveProvider::resolveFolder(const QString& name, const QString& path, const QString& parentId,
                                     bool firstRequest, std::function<void(const FolderResult&)> done)
{
    // The lookup goes by path but the create by parent id, so `path` must lead through `parentId`
    // and end with `name`. Whatever kept the lookup from giving an id, be it a 404 or a transport
    // failure, the create is tried next; the 401 below is the exception.
    itemId(path, [this, name, parentId, firstRequest, done](const Lookup& found) {
        if (found.id) {
            done(FolderResult{found.id});
            return;
        }
        // A later level's 401 is not reported as such; it falls through to the create, whose
        // result decides.
        if (firstRequest && found.status == 401) {
            done(FolderResult{std::nullopt, true});
            return;
        }
        createFolder(name, parentId, [done](const Lookup& created) { done(FolderResult{created.id}); });
    });
}

// ---- upload

bool OneDriveProvider::sendArchive(const QString& fileName, const QString& parentId, QIODevice* body, qint64 size,
                                   HttpCompletion done)
{
    // The top folder goes through "/items/root:/".
    const auto request =
        makeUploadRequest(fileName, parentId == QLatin1String("root") ? std::nullopt : std::optional<QString>(parentId));
    if (!request) {
        logLine(QStringLiteral("OneDrive upload failed: no upload address can be made for ") + fileName);
        return false;
    }
    QNetworkRequest put = *request;
    // `size` must equal what `body` will deliver, because it is announced as the length of the
    // request.
    put.setHeader(QNetworkRequest::ContentLengthHeader, size);
    sendHttp(network(), "PUT", put, body, this, std::move(done));
    return true;
}

} // namespace wisp
