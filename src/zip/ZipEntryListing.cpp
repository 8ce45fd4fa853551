// Listing the entries of an archive from its headers alone.
#include "util/PoolJob.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>

namespace wisp {

using namespace zipsupport;

ZipEntryNames ZipTool::entryNamesAtPath(const QString& path)
{
    const Utf8LocaleScope utf8Scope;
    ZipEntryNames listing;
    // No password: names are stored in clear, and no entry's data is read.
    struct archive* a = path.isEmpty() ? nullptr : openReader(path, QString());
    if (!a) {
        listing.error = ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"));
        return listing;
    }
    listing.ok = true;
    struct archive_entry* entry = nullptr;
    for (qint64 index = 0;; ++index) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            listing.ok = false;
            listing.error =
                ZipError::zip(ZipToolErrorFileInfoNotLoadable, QStringLiteral("failed to retrieve info for file"));
            break;
        }
        QByteArray rawName;
        const QString decoded = decodedEntryName(entry, &rawName);
        if (isMacResourceEntry(decoded))
            continue;
        const bool isDirectory = rawName.endsWith('/') || rawName.endsWith('\\')
            || archive_entry_filetype(entry) == AE_IFDIR;
        const QString name = extractedEntryPath(decoded, isDirectory, index);
        if (!name.isEmpty())
            listing.names.append(name);
    }
    archive_read_free(a);
    if (!listing.ok)
        listing.names.clear();
    return listing;
}

void ZipTool::entryNamesAtPathAsync(const QString& path, QObject* context, ZipEntryNamesHandler done)
{
    // Always a later turn than the call, even for an instant failure.
    PoolJob::run(QThreadPool::globalInstance(), [path] { return entryNamesAtPath(path); }, context,
                 [done = std::move(done)](const ZipEntryNames& listing) { done(listing); });
}

} // namespace wisp
