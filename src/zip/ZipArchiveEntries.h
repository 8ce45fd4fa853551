#pragma once

// An archive's entries as every reader of it reads them (not part of the
// public interface).

#include "zip/ZipEntryIndex.h"
#include "zip/ZipEntryNaming.h"
#include "zip/ZipStandInView.h"

#include <QString>

#include <memory>
#include <vector>

namespace wisp {
struct ZipError;
}

namespace wisp::zipsupport {

class ZipReader;

// One reading of an archive's entry list (ZipEntryIndex), its names and kinds
// (ZipEntryNaming) and what the library is shown of it (ZipStandInView), made
// once and shared by extraction on one lane or many, the pre-restore check,
// the listing, the password check, the payload size and appending.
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
    const ZipStandInView& view() const { return *m_view; }

    // A reader of every entry, or of `entries` alone (numbers in archive
    // order); null when the archive cannot be opened. Must not outlive this.
    std::unique_ptr<ZipReader> openReader(const QString& password) const;
    std::unique_ptr<ZipReader> openReader(const QString& password, std::vector<quint32> entries) const;

    ZipArchiveEntries(const QString& path, std::shared_ptr<const ZipEntryIndex> index);

private:
    QString m_path;
    std::shared_ptr<const ZipEntryIndex> m_index;
    ZipEntryNaming m_naming;
    std::unique_ptr<ZipStandInView> m_view;
};

} // namespace wisp::zipsupport
