#pragma once

// A library reader of an archive's entries, shown the archive as
// ZipStandInView shows it (not part of the public interface).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct archive;
struct archive_entry;

namespace wisp::zipsupport {

class ZipStandInView;
struct ReaderBytes;

// A seekable zip reader (libarchive) of some of an archive's entries: it is
// shown the archive file up to its central directory (with the view's stand-in
// names), then a central directory of those entries' records alone. Frees the
// reader, then what it reads from.
class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // A reader of `entries` (numbers in archive order) of the archive at
    // `path`, which `view` shows; null when the file cannot be opened or the
    // library refuses it. The view must outlive it.
    static std::unique_ptr<ZipReader> open(const QString& path, const ZipStandInView& view, const QString& password,
                                           std::vector<quint32> entries);

    // Null while no entry is to be read.
    struct archive* archive() const { return m_archive; }
    // The archive file, open for reading (pread only: the reader moves no offset).
    int fd() const;

    enum class Step {
        Entry,  // the next entry, the one expected
        End,    // every entry read
        Broken, // its header cannot be read
        Astray, // the library read another entry than expected, or too few or too many
    };
    // Reads the next entry's header into `entry`; `number` receives the
    // number (in the archive) of the entry expected, -1 past the last.
    Step next(struct archive_entry*& entry, qint64& number);
    // Entries this reader reads.
    qint64 entryCount() const { return qint64(m_entries.size()); }

private:
    struct archive* m_archive = nullptr;
    std::unique_ptr<ReaderBytes> m_bytes;
    const ZipStandInView* m_view = nullptr;
    std::vector<quint32> m_entries;
    size_t m_next = 0;
};

} // namespace wisp::zipsupport
