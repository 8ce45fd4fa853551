/*
 * The walking thread queues items with submit(), and each lane turns one at a time into bytes
 * through its own writer, which come back through laneWrite() to accept(). The item at
 * m_nextToWrite alone may put bytes into the file, which keeps the submitted order and makes
 * m_position the entry's final offset. One mutex and one condition variable serve the submitter,
 * idle lanes and lanes waiting for their turn. begin() comes first, then submit() for each item,
 * then finish(), which stops the threads before it closes the lanes' writers and joins their
 * directories.
 */
#include "zip/ZipParallelEntries.h"

#include "util/LogLine.h"
#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"

#include "util/ProcessorCount.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace wisp::zipsupport {

ParallelEntries::ParallelEntries(EntryWriter* target, int lanes, int level, const QString& password, bool aes,
                                 std::function<void()> report)
    : m_target(target), m_laneCount(lanes), m_level(level), m_password(password), m_aes(aes),
      m_report(std::move(report)), m_window(qint64(lanes) * 64)
{
}

bool ParallelEntries::begin()
{
    for (int i = 0; i < m_laneCount; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->owner = this;
        lane->id = i;
        auto writer = std::make_unique<EntryWriter>();
        writer->a = archive_write_new();
        if (!writer->a || archive_write_set_format_zip(writer->a) != ARCHIVE_OK)
            return false;
        archive_write_set_bytes_per_block(writer->a, 0); // every byte to the callback as it comes
        writer->sinkClient = lane.get();
        writer->sinkWrite = &ParallelEntries::laneWrite;
        writer->tempDev = m_target->tempDev;
        writer->tempIno = m_target->tempIno;
        writer->hasFinal = m_target->hasFinal;
        writer->finalDev = m_target->finalDev;
        writer->finalIno = m_target->finalIno;
        if (!writer->start(m_level, m_password, m_aes))
            return false;
        lane->writer = std::move(writer);
        m_lanes.push_back(std::move(lane));
    }
    // Threads start only once m_lanes is complete, so the vector never grows while drainLocked()
    // indexes it from a lane. A failure above leaves no thread running.
    for (auto& lane : m_lanes)
        lane->thread = std::thread([this, l = lane.get()] { runLane(*l); });
    return true;
}

void ParallelEntries::submit(Kind kind, const QByteArray& path, const QString& name)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Reporting releases the mutex, so it comes before the tests: failure and limits are then
        // checked and the job added without a gap.
        reportFinished(lock);
        if (m_failed)
            return;
        // With 4 lanes the window is 256 items not yet written. The byte budget holds back new
        // items only; those already queued can still carry the total past it.
        if (m_submitted - m_nextToWrite < m_window && m_pendingBytes.load() < kPendingBudget)
            break;
        m_wake.wait(lock);
    }
    // A deque keeps references to its other elements valid when items are added at the back or
    // removed at the front, so lanes can hold a Job pointer while the walk goes on.
    Job& job = m_jobs.emplace_back();
    job.index = m_submitted++;
    job.kind = kind;
    job.path = path;
    job.name = name;
    // An item without an entry still takes an index, so it is reported in its place. No lane will
    // finish it, so the queue is drained here in case it is next in turn.
    if (kind == Kind::None) {
        job.done = true;
        job.outcome = Outcome::Written;
        drainLocked();
    }
    m_wake.notify_all();
}

bool ParallelEntries::finish(bool complete)
{
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            reportFinished(lock);
            if (m_failed || m_nextToWrite == m_submitted)
                break;
            m_wake.wait(lock);
        }
    }
    // Once the lanes are joined, the rest runs on this thread alone and needs no mutex for the
    // shared fields or writeOut().
    stopLanes();
    // m_anyFailed does not stop the other entries as m_failed does, but either one means that no
    // central directory is written.
    if (m_failed || m_anyFailed || !complete)
        return false;

    // The lanes' central directories, each record moved to its entry's
    // place. A lane's own copies (libarchive's, the trailer, the offsets)
    // are let go as soon as its records are taken, and the moved records
    // sit in one block per lane with a small index, so the join holds
    // about one copy of the directory at a time.
    struct Placed {
        quint64 offset;
        size_t lane;
        qsizetype start;
        qsizetype size;
    };
    std::vector<Placed> placed;
    std::vector<QByteArray> blocks(m_lanes.size());
    for (size_t i = 0; i < m_lanes.size(); ++i) {
        Lane& lane = *m_lanes[i];
        EntryWriter& writer = *lane.writer;
        // Set before the close, which sends the central directory through accept(): with no job in
        // the lane those bytes would otherwise be refused.
        lane.trailer = true;
        if (archive_write_close(writer.a) != ARCHIVE_OK) {
            writer.archiveFailed(QStringLiteral("close"));
            return false;
        }
        archive_write_free(writer.a);
        writer.a = nullptr;
        std::vector<CentralRecord> laneRecords;
        const bool split = splitCentralDirectory(lane.trailerBytes, laneRecords);
        blocks[i].reserve(lane.trailerBytes.size() + qsizetype(laneRecords.size()) * 32);
        lane.trailerBytes = QByteArray();
        if (!split)
            return joinFailed();
        for (const CentralRecord& record : laneRecords) {
            // A record names its entry's place in the lane's own stream. If that is 300 and the
            // entry landed at 5000 in the file, the map gives 5000 and the record is rewritten to
            // it. An offset not in the map belongs to no entry written to the file, so the join
            // fails.
            const auto found = lane.offsets.find(record.localHeaderOffset);
            if (found == lane.offsets.end())
                return joinFailed();
            const QByteArray moved = withLocalHeaderOffset(record.bytes, found->second);
            if (moved.isEmpty())
                return joinFailed();
            placed.push_back({found->second, i, blocks[i].size(), moved.size()});
            blocks[i].append(moved);
        }
        // Swapping with an empty map frees the memory at once, where clear() may keep the buckets.
        std::unordered_map<quint64, quint64>().swap(lane.offsets);
    }
    // Each lane wrote a scattered share of the entries. Offsets grow in the order of submission,
    // so sorting by them restores that order across lanes.
    std::sort(placed.begin(), placed.end(), [](const Placed& l, const Placed& r) { return l.offset < r.offset; });
    const quint64 directoryOffset = m_position;
    QByteArray block;
    for (const Placed& record : placed) {
        block.append(blocks[record.lane].constData() + record.start, record.size);
        if (block.size() >= kBlockSize) {
            if (!writeOut(block.constData(), size_t(block.size())))
                return false;
            block.clear();
        }
    }
    // Taken before the end record joins the block, so it counts records only: with 70000 bytes
    // flushed and 500 still in the block it is 70500.
    const quint64 directorySize = quint64(block.size()) + (m_position - directoryOffset);
    block.append(endOfCentralDirectory(placed.size(), directorySize, directoryOffset));
    if (!writeOut(block.constData(), size_t(block.size())))
        return false;
    m_target->writtenElsewhere = true;
    return true;
}

la_ssize_t ParallelEntries::laneWrite(struct archive*, void* client, const void* buffer, size_t length)
{
    Lane* lane = static_cast<Lane*>(client);
    // A negative return tells libarchive that the write failed, so a refusal by accept() surfaces
    // in the writer call the lane is making.
    return lane->owner->accept(*lane, static_cast<const char*>(buffer), length) ? la_ssize_t(length) : -1;
}

bool ParallelEntries::accept(Lane& lane, const char* data, size_t length)
{
    // Counted for buffered, direct and trailer bytes alike, to keep step with the offsets the
    // lane's writer puts into its records.
    lane.streamPosition += qint64(length);
    if (lane.trailer) {
        lane.trailerBytes.append(data, qsizetype(length));
        return true;
    }
    Job* job = lane.job;
    if (!job)
        return false;
    // An entry holding 1000000 bytes that gets 60000 more would reach 1060000, past the 1048576
    // allowed, so it waits for its turn here. One of exactly 1048576 stays in memory.
    if (!lane.direct && job->bytes.size() + qsizetype(length) > kDirectThreshold) {
        std::unique_lock lock(m_mutex);
        // Jobs are taken in index order, so each earlier one is finished or with another lane, and
        // the earliest unfinished one never waits for a later one. The turn then stays here, since
        // drainLocked() stops at a job that is not done.
        m_wake.wait(lock, [&] { return m_nextToWrite == job->index || m_failed; });
        if (m_failed)
            return false;
        // Recorded before the write, which moves m_position past the start of the entry.
        lane.offsets.emplace(job->laneOffset, m_position);
        m_pendingBytes -= job->bytes.size();
        const bool written = writeOut(job->bytes.constData(), size_t(job->bytes.size()));
        job->bytes = QByteArray();
        lane.direct = true;
        if (!written)
            return false;
    }
    if (lane.direct) {
        std::lock_guard lock(m_mutex);
        return writeOut(data, length);
    }
    // No mutex is needed: until done is set, only this lane touches the job's bytes. The byte
    // total is shared between lanes and therefore atomic.
    job->bytes.append(data, qsizetype(length));
    m_pendingBytes += qint64(length);
    return true;
}

void ParallelEntries::runLane(Lane& lane)
{
    const Utf8LocaleScope utf8Scope;
    EntryWriter& writer = *lane.writer;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_failed)
                    return;
                job = takeLocked();
                if (job)
                    break;
                if (m_closing)
                    return;
                m_wake.wait(lock);
            }
        }
        lane.job = job;
        lane.direct = false;
        job->lane = lane.id;
        // Taken before the writer sends anything for this entry, so it matches the local header
        // offset its record will carry, the key finish() looks up.
        job->laneOffset = lane.streamPosition;
        Outcome outcome = Outcome::Failed;
        switch (job->kind) {
        case Kind::File:
            outcome = writer.writeFile(job->path, job->name, m_level, m_password, m_aes);
            break;
        case Kind::Folder:
            outcome = writer.writeFolder(job->path, job->name) ? Outcome::Written : Outcome::Failed;
            break;
        case Kind::Link:
            outcome = writer.writeLink(job->path, job->name, m_level, m_password, m_aes) ? Outcome::Written
                                                                                      : Outcome::Failed;
            break;
        case Kind::None:
            outcome = Outcome::Written;
            break;
        }
        lane.job = nullptr;
        std::lock_guard lock(m_mutex);
        job->outcome = outcome;
        job->done = true;
        if (outcome == Outcome::Failed)
            m_anyFailed = true;
        // A failed item lets the others go on; a damaged writer ends the whole run, and waiting
        // threads see m_failed when woken.
        if (writer.damaged)
            m_failed = true;
        if (lane.direct) {
            // Its bytes are in the file already; the next entry's turn.
            lane.direct = false;
            ++m_nextToWrite;
        }
        // If entry 7 ends here while 8 and 9 are already done, this lane writes their bytes too.
        // The job must not be touched once the mutex is released, as it may then be reported and
        // removed.
        drainLocked();
        // Threads wait for different things on the same condition, so waking just one could pick
        // one that cannot go on.
        m_wake.notify_all();
    }
}

ParallelEntries::Job* ParallelEntries::takeLocked()
{
    while (m_nextToTake < m_submitted) {
        // Items without an entry may be reported and removed before a lane gets to them. Without
        // the jump the index below would be negative; with m_firstIndex 10 and m_nextToTake 12 it
        // is 2.
        if (m_nextToTake < m_firstIndex) {
            m_nextToTake = m_firstIndex;
            continue;
        }
        Job& job = m_jobs[size_t(m_nextToTake - m_firstIndex)];
        ++m_nextToTake;
        if (job.kind != Kind::None)
            return &job;
    }
    return nullptr;
}

void ParallelEntries::drainLocked()
{
    while (m_nextToWrite < m_submitted) {
        Job& job = m_jobs[size_t(m_nextToWrite - m_firstIndex)];
        if (!job.done)
            break;
        // A skipped or failed entry gives up its turn without its buffered bytes reaching the
        // file. After a failure the buffers are still released and the turns still counted.
        if (job.outcome == Outcome::Written && !job.bytes.isEmpty() && !m_failed) {
            m_lanes[size_t(job.lane)]->offsets.emplace(job.laneOffset, m_position);
            writeOut(job.bytes.constData(), size_t(job.bytes.size()));
        }
        m_pendingBytes -= job.bytes.size();
        job.bytes = QByteArray();
        ++m_nextToWrite;
    }
}

bool ParallelEntries::writeOut(const char* data, size_t length)
{
    // write() may take only part of the data, so the rest is tried again and m_position grows by
    // what was really written.
    while (length > 0) {
        const ssize_t n = ::write(m_target->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only the first failure is logged. A write of zero bytes sets no errno and is
            // reported as a full disk.
            if (!m_failed)
                logLine(QStringLiteral("[ZipTool] Failed to write the archive: %1")
                        .arg(errnoText(n < 0 ? errno : ENOSPC)));
            m_failed = true;
            return false;
        }
        data += n;
        length -= size_t(n);
        m_position += quint64(n);
    }
    return true;
}

void ParallelEntries::reportFinished(std::unique_lock<std::mutex>& lock)
{
    while (m_firstIndex < m_nextToWrite) {
        const Job& job = m_jobs.front();
        // Worked out before the job is removed and the mutex released. Only the submitting thread
        // removes jobs, so m_firstIndex cannot move during the report.
        const bool counted = !(job.kind == Kind::File && job.outcome == Outcome::Skipped);
        m_jobs.pop_front();
        ++m_firstIndex;
        if (counted && m_report) {
            lock.unlock();
            m_report();
            lock.lock();
        }
    }
}

// Runs from finish() and again from the destructor, where threads already joined are passed over.
// Without a finish() before it, items not yet written are abandoned.
void ParallelEntries::stopLanes()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        if (m_nextToWrite != m_submitted)
            m_failed = true; // stopped early: whatever is left is abandoned
        m_wake.notify_all();
    }
    for (auto& lane : m_lanes)
        if (lane->thread.joinable())
            lane->thread.join();
}

bool ParallelEntries::joinFailed()
{
    logLine(QStringLiteral("[ZipTool] Failed to write the archive (central directory): unexpected entry records"));
    return false;
}

int laneCountFor(quint64 items)
{
    if (items < 2)
        return 1;
    // A machine with 12 usable processors gets 8 lanes.
    return std::clamp(usableProcessorCount(), 1, 8);
}

} // namespace wisp::zipsupport
