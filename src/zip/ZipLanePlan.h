#pragma once

// The entries of an archive shared out among extraction lanes (not part of the
// public interface).

#include "zip/ZipCentralDirectory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace wisp::zipsupport {

class ZipEntryIndex;
class ZipEntryNaming;
class ZipReader;

// The key entries are shared out by: the path an entry is written to (raw
// name bytes, with the backslashes of a name whose host separates folders
// with them as slashes, or the cleaned path extraction writes), folded as
// foldedName folds it and cleaned as cleanedPath cleans it. Two names
// extraction writes to the same path have the same key whichever way their
// bytes were decoded (every decoding the extractor uses keeps printable ASCII
// and never makes it).
QByteArray laneKey(QByteArrayView name, bool backslashSeparates);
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
    // Reads the archive's entry list (ZipEntryIndex), then plans it.
    bool make(const QString& path, int count);
    // Plans the archive at `path` whose entry list is `index`: reads every
    // entry's local header. False for an archive the plan cannot vouch for
    // (an archive comment, records sharing a local header, a second name in
    // an extra field, a local header naming its entry otherwise than its
    // central record, a local header that does not parse or lies past the
    // central directory): such an archive is read whole on every lane instead.
    bool make(const QString& path, std::shared_ptr<const ZipEntryIndex> index, int count);

    int laneCount() const { return m_lanes; }
    // Entries in the archive (those a reader walks).
    qint64 entryCount() const { return qint64(m_records.size()); }
    // Entries of one lane.
    qint64 entryCount(int lane) const { return qint64(m_laneRecords[size_t(lane)].size()); }
    // The archive-wide number (from 0, in archive order) of the lane's n-th entry.
    qint64 entryNumber(int lane, qint64 n) const;

    // A reader (seekable zip) of the lane's entries in archive order, shown
    // the archive as `naming` shows it (null: as it is); null when the
    // archive cannot be opened. The plan and the naming must outlive it.
    std::unique_ptr<ZipReader> openLane(int lane, const QString& password, const ZipEntryNaming* naming) const;

    // The central directory record of entry `number` and where its data
    // starts (after its local header); false when that data does not lie
    // wholly before the central directory, or when the entry's local header
    // states its data otherwise than the record (a flag, the method, the
    // WinZip AES field, a CRC or size that is not zero): the library reads
    // such an entry by its local header, and so must whoever reads it.
    bool storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const;

private:
    struct Record {
        quint64 dataOffset = 0;   // after the local header
        bool localAgrees = false; // the local header states the data as the central record does
    };
    bool readLocalHeaders(int fd, size_t from, size_t step, std::vector<int>& lanes);

    QString m_path;
    int m_lanes = 0;
    std::shared_ptr<const ZipEntryIndex> m_index;
    std::vector<Record> m_records; // by entry number, as the index's
    // Per lane: entry numbers, in archive order.
    std::vector<std::vector<quint32>> m_laneRecords;
};

} // namespace wisp::zipsupport
