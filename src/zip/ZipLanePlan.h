#pragma once

// The entries of an archive shared out among extraction lanes (not part of the
// public interface).

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace wisp::zipsupport {

class ZipArchiveEntries;

// The lane of `count` that entries with this key (ZipEntryNaming::laneKey)
// belong to.
int laneOfKey(const QByteArray& key, int count);

// An archive's entries split among `count` lanes: each entry goes to the lane
// its key hashes to, so entries written to one path keep their archive order
// within one lane. A lane reads its own entries' data, by their numbers, from
// the archive file the lanes share (ZipEntryDataReader): the lanes together
// parse each entry's records once and hold the list once.
class ZipLanePlan {
public:
    ZipLanePlan(std::shared_ptr<const ZipArchiveEntries> entries, int count);

    int laneCount() const { return int(m_laneEntries.size()); }
    // Entries in the archive.
    qint64 entryCount() const;
    // The numbers of a lane's entries, in archive order.
    const std::vector<quint32>& laneEntries(int lane) const { return m_laneEntries[size_t(lane)]; }

private:
    std::shared_ptr<const ZipArchiveEntries> m_entries;
    // Per lane: entry numbers, in archive order.
    std::vector<std::vector<quint32>> m_laneEntries;
};

} // namespace wisp::zipsupport
