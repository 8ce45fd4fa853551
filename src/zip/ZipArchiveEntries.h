#pragma once

// An archive's entries as every reader of it reads them (not part of the
// public interface).

#include "zip/ZipEntryIndex.h"
#include "zip/ZipEntryNaming.h"

#include <QString>

#include <memory>

namespace wisp {
struct ZipError;
}

namespace wisp::zipsupport {

// One reading of an archive's entry list (ZipEntryIndex) and its names and
// kinds (ZipEntryNaming), made once, with the archive file held open, and
// shared by extraction on one lane or many, the pre-restore check, the
// listing, the password check, the payload size and appending. Each entry's
// data is read from the open file (ZipEntryDataReader).
class ZipArchiveEntries {
public:
    // Reads the archive at `path` (local headers on up to `threads` threads).
    // Null when it cannot be read: `error` then says "failed to open zip
    // file" for a file that is not an archive (or has no central directory),
    // and names the entry of a damaged archive (see ZipEntryIndex): a local
    // header that is not where, or not what, its record says; entries that
    // overlap; data running into the directory.
    static std::shared_ptr<const ZipArchiveEntries> read(const QString& path, ZipError& error, int threads = 1);

    const QString& path() const { return m_path; }
    qint64 count() const { return m_index->entryCount(); }
    const ZipEntryIndex& index() const { return *m_index; }
    const ZipEntryNaming& naming() const { return m_naming; }
    // The archive file the index was read from, open for reading (pread
    // only: no reader moves its offset, so all share it).
    int fd() const { return m_fd; }

    ZipArchiveEntries(const QString& path, int fd, std::shared_ptr<const ZipEntryIndex> index);
    ~ZipArchiveEntries();
    ZipArchiveEntries(const ZipArchiveEntries&) = delete;
    ZipArchiveEntries& operator=(const ZipArchiveEntries&) = delete;

private:
    QString m_path;
    int m_fd;
    std::shared_ptr<const ZipEntryIndex> m_index;
    ZipEntryNaming m_naming;
};

} // namespace wisp::zipsupport
