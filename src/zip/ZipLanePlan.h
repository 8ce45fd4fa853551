#pragma once

// The entries of an archive shared out among extraction lanes (not part of the
// public interface).

#include "zip/ZipCentralDirectory.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct archive;

namespace wisp::zipsupport {

struct LaneBytes;

// A reader of one lane's entries; frees the reader, then what it reads from.
class ZipLaneReader {
public:
    ZipLaneReader();
    ~ZipLaneReader();
    ZipLaneReader(const ZipLaneReader&) = delete;
    ZipLaneReader& operator=(const ZipLaneReader&) = delete;

    struct archive* archive() const { return m_archive; }
    // The archive file, open for reading (pread only: the reader moves no offset).
    int fd() const;

private:
    friend class ZipLanePlan;
    struct archive* m_archive = nullptr;
    std::unique_ptr<LaneBytes> m_bytes;
};

// The key entries are shared out by: the path an entry is written to (raw
// name bytes or the cleaned name extraction writes), cleaned as
// ZipTool::sanitizedPath cleans, with every run of bytes that are not
// printable ASCII folded into one. Two names extraction writes to the same
// path have the same key whichever way their bytes were decoded (every
// decoding the extractor uses keeps printable ASCII and never makes it).
QByteArray laneKey(const QByteArray& name);
// The lane of `count` that entries with this key belong to.
int laneOfKey(const QByteArray& key, int count);

// An archive's entry list, read once and split among `count` lanes: each
// entry goes to the lane its key hashes to, so entries written to one path
// keep their archive order within one lane. A lane reads the archive through
// a reader that sees only its own entries: the archive's bytes up to its
// central directory, then a central directory of the lane's records alone.
// So the lanes together parse each entry's records once and hold the list
// once.
class ZipLanePlan {
public:
    // Reads the end records, the central directory and every entry's local
    // header. False for an archive the plan cannot vouch for (no clean end
    // record at the very end, records that do not parse, entries sharing a
    // local header, a second name in an extra field, more than one disk):
    // such an archive is read whole on every lane instead.
    bool make(const QString& path, int count);

    int laneCount() const { return m_lanes; }
    // Entries in the archive (those a reader walks).
    qint64 entryCount() const { return qint64(m_records.size()); }
    // Entries of one lane.
    qint64 entryCount(int lane) const { return qint64(m_laneRecords[size_t(lane)].size()); }
    // The archive-wide number (from 0, in archive order) of the lane's n-th entry.
    qint64 entryNumber(int lane, qint64 n) const;

    // A reader (seekable zip) of the lane's entries in archive order; null when
    // the archive cannot be opened. The plan must outlive it.
    std::unique_ptr<ZipLaneReader> openLane(int lane, const QString& password) const;

    // The central directory record of entry `number` and where its data
    // starts (after its local header); false when that data does not lie
    // wholly before the central directory, or when the entry's local header
    // states its data otherwise than the record (a flag, the method, the
    // WinZip AES field, a CRC or size that is not zero): the library reads
    // such an entry by its local header, and so must whoever reads it.
    bool storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const;

private:
    struct Record {
        quint64 localHeaderOffset = 0;
        quint32 directoryStart = 0; // in m_directory
        quint32 directorySize = 0;
        quint64 dataOffset = 0;     // after the local header
        bool localAgrees = false;   // the local header states the data as the central record does
    };
    bool readLocalHeaders(int fd, size_t from, size_t step, std::vector<int>& lanes);

    QString m_path;
    int m_lanes = 0;
    quint64 m_directoryOffset = 0; // where the central directory starts in the file
    QByteArray m_directory;        // the archive's central directory
    std::vector<Record> m_records; // in archive order (by local header offset)
    // Per lane: indexes into m_records, in archive order.
    std::vector<std::vector<quint32>> m_laneRecords;
};

} // namespace wisp::zipsupport
