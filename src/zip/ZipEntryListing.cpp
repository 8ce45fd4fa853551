// Listing the entries of an archive from its central directory alone.
#include "util/PoolJob.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipTool.h"

#include <QThreadPool>

#include <memory>

namespace wisp {

using namespace zipsupport;

ZipEntryNames ZipTool::entryNamesAtPath(const QString& path)
{
    ZipEntryNames listing;
    // The central directory alone: names are stored in clear, and no entry's
    // data is read.
    const std::shared_ptr<const ZipArchiveEntries> entries =
        path.isEmpty() ? nullptr : ZipArchiveEntries::read(path, listing.error);
    if (!entries) {
        if (listing.error.isNull())
            listing.error = ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"));
        return listing;
    }
    listing.ok = true;
    listing.names.reserve(entries->count());
    for (qint64 number = 0; number < entries->count(); ++number) {
        const EntryName name = entries->naming().name(number);
        if (!name.isMacResource && !name.path.isEmpty())
            listing.names.append(name.path);
    }
    return listing;
}

void ZipTool::entryNamesAtPathAsync(const QString& path, QObject* context, ZipEntryNamesHandler done)
{
    // Always a later turn than the call, even for an instant failure.
    PoolJob::run(QThreadPool::globalInstance(), [path] { return entryNamesAtPath(path); }, context,
                 [done = std::move(done)](const ZipEntryNames& listing) { done(listing); });
}

} // namespace wisp
