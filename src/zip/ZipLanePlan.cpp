/*
 * Works out the lane of each entry on one or more threads, into a flat array, then fills the
 * per-lane lists in a single pass on the calling thread, which keeps them in archive order without
 * a lock.
 */
#include "zip/ZipLanePlan.h"

#include "zip/ZipArchiveEntries.h"
#include "zip/ZipSupport.h"

#include <QHash>

#include <algorithm>

namespace wisp::zipsupport {

namespace {

// Below this many entries one thread works out the keys.
constexpr qint64 kEntriesPerThread = 256;

} // namespace

int laneOfKey(const QByteArray& key, int count)
{
    return count <= 1 ? 0 : int(qHash(key, 0) % uint(count));
}

ZipLanePlan::ZipLanePlan(std::shared_ptr<const ZipArchiveEntries> entries, int count) : m_entries(std::move(entries))
{
    const int lanes = std::max(count, 1);
    const qint64 total = m_entries->count();
    std::vector<int> laneOf(size_t(total), 0);
    // 1,000 entries and 8 lanes give 1000 / 256 = 3 threads.
    const qint64 threads = std::clamp<qint64>(total / kEntriesPerThread, 1, lanes);
    runOnThreads(size_t(threads), [&](size_t from) {
        // Each thread strides from its own start, so no two write the same element.
        for (qint64 n = qint64(from); n < total; n += threads)
            laneOf[size_t(n)] = laneOfKey(m_entries->naming().laneKey(n), lanes);
    });
    m_laneEntries.assign(size_t(lanes), {});
    for (qint64 n = 0; n < total; ++n)
        m_laneEntries[size_t(laneOf[size_t(n)])].push_back(quint32(n));
}

qint64 ZipLanePlan::entryCount() const
{
    return m_entries->count();
}

} // namespace wisp::zipsupport
