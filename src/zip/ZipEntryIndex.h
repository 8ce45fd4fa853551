#pragma once

// An archive's entry list, read once: its end records, its central directory
// and every entry's local header (not part of the public interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace wisp::zipsupport {

struct CentralRecordView;

// The central directory is found as Info-ZIP's unzip finds it: the end record
// is the last one in the file's final 64 KiB that leads to a well-formed
// directory (so bytes appended to an archive do not hide it); the directory
// ends where the end records start, and when its stated offset is off by
// bytes put before the archive (a self-extracting stub whose offsets were not
// adjusted) every offset is taken as shifted by them; the directory's records
// are read to its end whatever count the end record states. Each entry's
// local header must then stand where its central record says, and the
// entries' headers and data must follow one another without overlapping: an
// archive whose central and local records cannot be matched entry for entry
// is damaged.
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
        bool localAgrees = false;      // the local header states the data as the central record does
    };

    enum class Outcome {
        Read,
        NotAnArchive, // no end record that leads to a central directory
        Damaged,      // an entry's local header is not where, or not what, the directory says
    };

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

private:
    void clear();
    bool readDirectory(int fd, quint64 endAt, const char* end);
    bool parseDirectory(int fd, quint64 start, quint64 end, qint64 shift);
    bool readLocalHeaders(int fd, int threads);
    bool readLocalHeader(int fd, size_t number, QByteArray& buffer, std::vector<quint64>& unicodeIds);

    qint64 m_damaged = -1;
    quint64 m_directoryOffset = 0;
    QByteArray m_directory;
    std::vector<Record> m_records;
    std::vector<quint64> m_localUnicodePathIds;
};

} // namespace wisp::zipsupport
