#pragma once

// An archive's entry list as its central directory gives it (not part of the
// public interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace wisp::zipsupport {

// The end records and the central directory of an archive, read once: the
// records in archive order (by local header offset, the order in which the
// library's reader walks the entries). Read-only once made, so the lanes of
// an extraction share it.
class ZipEntryIndex {
public:
    struct Record {
        quint64 localHeaderOffset = 0;
        quint32 directoryStart = 0; // in directory()
        quint32 directorySize = 0;
        quint8 host = 0;            // the high byte of "version made by"
        bool secondName = false;    // it carries a second name (Info-ZIP Unicode Path field)
    };

    // Reads the archive at `path`, or open as `fd` and `size` bytes long.
    // False, holding nothing, when it has no well-formed end record (an
    // archive comment may follow it), its central directory does not lie
    // right before the end records or spans more than one disk, or the
    // directory's records do not parse or do not match the entry count.
    bool read(const QString& path);
    bool read(int fd, quint64 size);

    // Whether the end record ends the file (no archive comment after it).
    bool endsTheFile() const { return m_endsTheFile; }
    // Where the central directory starts in the file.
    quint64 directoryOffset() const { return m_directoryOffset; }
    const QByteArray& directory() const { return m_directory; }

    qint64 entryCount() const { return qint64(m_records.size()); }
    const Record& record(qint64 number) const { return m_records[size_t(number)]; }
    // The name as the central record of entry `number` stores it.
    QByteArrayView storedName(qint64 number) const;

private:
    void clear();

    bool m_endsTheFile = false;
    quint64 m_directoryOffset = 0;
    QByteArray m_directory;
    std::vector<Record> m_records;
};

} // namespace wisp::zipsupport
