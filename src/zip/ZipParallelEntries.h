#pragma once

// A folder archive's entries written on several threads at once (not part of
// the public interface; the folder walk hands its items to it).

#include "zip/ZipEntryWriter.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wisp::zipsupport {

// Writes the entries of a folder archive on several threads. Each lane is a
// libarchive writer of its own whose bytes go to memory, one entry at a time;
// the entries go into the archive file in the order they were submitted, and
// at the end the lanes' central directories are joined into one, their local
// header offsets moved to where the entries landed. Entries are independent of
// their position, so the archive is the one a single writer would make (with
// other AES salts).
//
// Memory stays bounded: at most `m_window` entries and kPendingBudget bytes are
// in flight, and an entry that grows past kDirectThreshold waits for its turn
// and then streams straight into the file.
class ParallelEntries {
public:
    enum class Kind { File, Folder, Link, None };

    ParallelEntries(EntryWriter* target, int lanes, int level, const QString& password, bool aes,
                    std::function<void()> report);

    ~ParallelEntries() { stopLanes(); }

    ParallelEntries(const ParallelEntries&) = delete;
    ParallelEntries& operator=(const ParallelEntries&) = delete;

    // Configures the lanes and starts their threads; false when a lane cannot
    // be configured (the reason is logged).
    bool begin();

    bool failed() const { return m_failed.load(); }

    // Queues the next item of the walk (None: an item without an entry of its
    // own, a folder with contents). Waits while too much is in flight, and
    // reports the items finished so far, on this thread.
    void submit(Kind kind, const QByteArray& path, const QString& name);

    // Waits for every entry, then writes the joined central directory when all
    // of them were written and `complete` (the walk itself succeeded). True
    // when the archive in the file is complete.
    bool finish(bool complete);

private:
    using Outcome = EntryWriter::Outcome;

    struct Job {
        qint64 index = 0;
        Kind kind = Kind::None;
        QByteArray path;
        QString name;
        bool done = false;
        Outcome outcome = Outcome::Skipped;
        QByteArray bytes; // the entry while it waits for its turn
        int lane = -1;
        qint64 laneOffset = 0; // where the entry starts in its lane's stream
    };

    struct Lane {
        ParallelEntries* owner = nullptr;
        int id = 0;
        std::unique_ptr<EntryWriter> writer;
        std::thread thread;
        Job* job = nullptr;  // the entry being written
        bool direct = false; // its bytes go straight into the file
        bool trailer = false; // closing: the bytes are the central directory
        qint64 streamPosition = 0;
        QByteArray trailerBytes;
        std::unordered_map<quint64, quint64> offsets; // lane stream offset -> archive offset
    };

    static constexpr qint64 kPendingBudget = 16 * 1024 * 1024;
    static constexpr qsizetype kDirectThreshold = 1024 * 1024;

    static la_ssize_t laneWrite(struct archive*, void* client, const void* buffer, size_t length);

    bool accept(Lane& lane, const char* data, size_t length);

    void runLane(Lane& lane);

    // The next item with an entry to write, for a lane (the mutex held).
    // Items without one are finished when submitted and may be reported and
    // gone already.
    Job* takeLocked();

    // Writes the finished entries whose turn it is (the mutex held).
    void drainLocked();

    // Appends to the archive file (the mutex held, or the lanes stopped).
    bool writeOut(const char* data, size_t length);

    // Hands the finished items to the progress report, in order, on the
    // submitting thread (the mutex is released around each report).
    void reportFinished(std::unique_lock<std::mutex>& lock);

    void stopLanes();

    bool joinFailed();

    EntryWriter* m_target;
    const int m_laneCount;
    const int m_level;
    const QString m_password;
    const bool m_aes;
    const std::function<void()> m_report;
    const qint64 m_window;
    std::vector<std::unique_ptr<Lane>> m_lanes;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs; // m_firstIndex .. m_submitted - 1
    qint64 m_firstIndex = 0;  // the oldest item not yet reported
    qint64 m_nextToTake = 0;  // the next item a lane picks up
    qint64 m_nextToWrite = 0; // the next item whose bytes go into the file
    qint64 m_submitted = 0;
    quint64 m_position = 0;   // bytes in the archive file
    std::atomic<qint64> m_pendingBytes{0};
    std::atomic<bool> m_failed{false}; // the archive cannot be completed
    bool m_anyFailed = false;          // an item failed
    bool m_closing = false;
};

// Lanes for a folder archive of `items` items: one per processor this process
// may use, up to eight; a single one (no threads) for a handful of items or a
// single processor.
int laneCountFor(quint64 items);

} // namespace wisp::zipsupport
