// Listing the entries of an archive from its headers alone.
#include "util/PoolJob.h"
#include "zip/ZipEntryNaming.h"
#include "zip/ZipReader.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace wisp {

using namespace zipsupport;

ZipEntryNames ZipTool::entryNamesAtPath(const QString& path)
{
    const Utf8LocaleScope utf8Scope;
    ZipEntryNames listing;
    // No password: names are stored in clear, and no entry's data is read.
    const ZipEntryNaming naming = path.isEmpty() ? ZipEntryNaming() : ZipEntryNaming::ofArchive(path);
    const std::unique_ptr<ZipReader> reader = path.isEmpty() ? nullptr : ZipReader::open(path, QString(), &naming);
    if (!reader) {
        listing.error = ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"));
        return listing;
    }
    struct archive* a = reader->archive();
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
        const EntryName name = naming.name(entry, index);
        if (!name.isMacResource && !name.path.isEmpty())
            listing.names.append(name.path);
    }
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
