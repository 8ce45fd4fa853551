#pragma once

// An archive's entry list, read once: its end records, its central directory
// and every entry's local header (not part of the public interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <vector>

namespace wisp::zipsupport {

struct CentralRecordView;

// The central directory is the one authority on an archive's entries.
//
// It is found as Info-ZIP's unzip finds it, and no slower than unzip: the end
// record is looked for as far back from the file's end as unzip looks (bytes
// appended to an archive do not hide it), each signature found checked
// cheaply (its sizes and offsets within the file, a directory record's
// signature where it says the directory starts) before the directory is read,
// and the directory is read once. The directory ends where the end records
// start, and when its stated offset is off by bytes put before the archive (a
// self-extracting stub whose offsets were not adjusted) every offset is taken
// as shifted by them; its records are read to its end whatever count the end
// record states. Records are read as leniently as unzip reads them (padding
// after the extra fields, a short last extra field, a disk number that is
// not 0 in an archive of one disk, a size of 0xFFFFFFFF without a zip64
// field: when it runs past the entries, the entry is listed and only its
// reading fails).
//
// A local header is read only to find where its entry's data starts. An
// archive is damaged, naming the entry, when an entry's local header is not
// where its central record says, or states its method, its encryption or a
// CRC or size (not zero) otherwise than the record; when an entry's data runs
// into the central directory; or when two entries' bytes (local header to the
// end of the data the record gives) overlap, which unzip refuses as
// "overlapped components": the entry named is the first, in directory order,
// that overlaps one before it, unless the one before runs over it by a size
// nothing vouches for (neither its local header nor its data descriptor
// states it), which is then named: its record is the one that is wrong. Of
// several damaged entries, the first in archive order is named.
// Read-only once made, so the lanes of an extraction share it.
class ZipEntryIndex {
public:
    struct Record {
        quint64 localHeaderOffset = 0; // in the file (bytes before the archive counted)
        quint64 dataOffset = 0;        // after the local header
        quint64 compressedSize = 0;
        quint32 directoryStart = 0;    // of its central record, in directory()
        quint32 directorySize = 0;
        quint32 nameStart = 0;         // the name it is read by, in directory() (see name())
        quint16 nameLength = 0;
        quint16 localNameLength = 0;   // of the name field in its local header
        quint32 externalAttributes = 0;
        quint8 host = 0;               // the high byte of "version made by"
        bool localStatesSize = false;  // the local header states the compressed size (as the record does)
        // Its compressed size is all ones (with no zip64 field to state it)
        // and runs past the entries: it is listed, as unzip lists it, but
        // its data has no known end, so reading it fails as damage.
        bool sizeRunsPast = false;
    };

    enum class Outcome {
        Read,
        NotAnArchive, // no end record that leads to a central directory
        Damaged,      // an entry's local header is not where, or not what, the directory says
    };

    // How often, and how much of, the file the last read() read.
    struct Reads {
        quint64 calls = 0;
        quint64 bytes = 0;
    };

    ZipEntryIndex() = default;
    ZipEntryIndex(const ZipEntryIndex&) = delete;
    ZipEntryIndex& operator=(const ZipEntryIndex&) = delete;

    // Reads the archive at `path`, the local headers on up to `threads`
    // threads. After Damaged the records are kept (damagedEntry() names the
    // entry); after NotAnArchive nothing is.
    Outcome read(const QString& path, int threads = 1);

    // The entry (in archive order) that made the archive damaged; -1 when none.
    qint64 damagedEntry() const { return m_damaged; }

    // Where the central directory starts in the file, which is where the
    // entries end.
    quint64 directoryOffset() const { return m_directoryOffset; }
    const QByteArray& directory() const { return m_directory; }

    // Entries in archive order: by local header offset, the order the data
    // lies in.
    qint64 entryCount() const { return qint64(m_records.size()); }
    const Record& record(qint64 number) const { return m_records[size_t(number)]; }
    // The name entry `number` is read by: the name its central record stores,
    // or the UTF-8 name of an Info-ZIP Unicode Path field that vouches for it.
    QByteArrayView name(qint64 number) const;
    // The central record of entry `number` and where its data starts; false
    // when its local header states the data otherwise than the record (a
    // flag, the method, the WinZip AES field, a CRC or size that is not
    // zero): the library reads such an entry by its local header, and so
    // must whoever reads it.
    bool storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const;
    // Where in the file the ids of the local headers' Unicode Path fields lie,
    // in file order.
    const std::vector<quint64>& localUnicodePathIds() const { return m_localUnicodePathIds; }

    Reads reads() const { return {m_readCalls.load(), m_readBytes.load()}; }

private:
    struct EndRecord;
    struct Span;
    class RecordChains;

    void clear();
    bool readAt(int fd, void* into, size_t size, quint64 offset) const;
    // The `size` bytes at `at` of the file: from `tail` (the file's last bytes,
    // from `tailStart` on) when it holds them, else read.
    bool bytesAt(int fd, const QByteArray& tail, quint64 tailStart, quint64 at, char* into, qsizetype size) const;
    bool findDirectory(int fd, quint64 fileSize);
    bool readEndRecord(int fd, const QByteArray& tail, quint64 tailStart, quint64 at, EndRecord& end) const;
    bool parseDirectory(const Span& span);
    void readLocalHeaders(int fd, int threads);
    bool readLocalHeader(int fd, size_t number, QByteArray& buffer, std::vector<quint64>& unicodeIds);
    qint64 firstOverlapping(int fd) const;
    bool sizeVouchedFor(int fd, const Record& record) const;

    qint64 m_damaged = -1;
    quint64 m_directoryOffset = 0;
    QByteArray m_directory;
    std::vector<Record> m_records;
    std::vector<quint64> m_localUnicodePathIds;
    std::vector<char> m_sound; // by entry: its local header is where, and what, its record says
    mutable std::atomic<quint64> m_readCalls{0};
    mutable std::atomic<quint64> m_readBytes{0};
};

} // namespace wisp::zipsupport
