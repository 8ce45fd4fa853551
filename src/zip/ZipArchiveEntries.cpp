/*
 * Opens an archive, reads its index and pairs the two in one shared object, but only if the path
 * still names the opened file after the index was read. The descriptor belongs to that object and
 * closes with it, so readers that use fd() must keep the object alive.
 */
#include "zip/ZipArchiveEntries.h"

#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

// Takes over `fd`. The naming is built from m_index, not from the moved-from parameter, which
// relies on m_index being declared first.
ZipArchiveEntries::ZipArchiveEntries(const QString& path, int fd, std::shared_ptr<const ZipEntryIndex> index)
    : m_path(path), m_fd(fd), m_index(std::move(index)), m_naming(m_index)
{
}

ZipArchiveEntries::~ZipArchiveEntries()
{
    ::close(m_fd);
}

std::shared_ptr<const ZipArchiveEntries> ZipArchiveEntries::read(const QString& path, ZipError& error, int threads)
{
    const ZipError notAnArchive =
        ZipError::zip(ZipToolErrorFailedOpenZipFile, QStringLiteral("failed to open zip file"));
    const QByteArray file = fsPath(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = notAnArchive;
        return nullptr;
    }
    auto index = std::make_shared<ZipEntryIndex>();
    const ZipEntryIndex::Outcome outcome = index->read(path, threads);
    // The data is read from the file the index was read from: one put in
    // its place meanwhile is not that archive.
    struct stat held;
    struct stat named;
    // Device and inode together identify a file, so a replacement under the same name is noticed.
    const bool same = ::fstat(fd, &held) == 0 && ::stat(file.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
    if (outcome == ZipEntryIndex::Outcome::Read && same)
        return std::make_shared<const ZipArchiveEntries>(path, fd, std::move(index));
    ::close(fd);
    // A damaged entry is named only when the index came from the held file.
    if (outcome != ZipEntryIndex::Outcome::Damaged || !same) {
        error = notAnArchive;
        return nullptr;
    }
    error = ZipError::zip(ZipToolErrorFileInfoNotLoadable, QStringLiteral("failed to retrieve info for file"));
    error.damagedEntry = ZipEntryNaming(index).name(index->damagedEntry()).path;
    error.failedEntry = error.damagedEntry;
    return nullptr;
}

} // namespace wisp::zipsupport
