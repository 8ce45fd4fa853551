#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <time.h>
#include <utility>

namespace wisp {

// The durable record of a folder swap in progress ("<folder>/.restore_journal_<ID>",
// owner-only), so that a swap cut short by a crash or a power cut can be put
// right the next time the folder is touched: undone while any move was still
// to be made, finished once every move was made. One JSON array a line:
//   ["swap", <set-aside folder>, <incoming folder>]   first, before anything moves
//   ["record", <record id>]                           with it, when the swap carries a record
//   ["move", <from>, <to>]                            before each rename
//   ["mkdir", <folder>]                               before each folder made
//   ["commit"] or ["commit", "keep"]                  once every move is on disk ("keep": the
//                                                     set-aside folder holds kept entries and stays)
// Each line is synced before the step it announces is taken (a batch of moves
// is announced, and synced, at once: a move announced but never made is
// passed over when putting right).
//
// A swap may carry its owner's record of it (a restore's record): begin()
// announces it in the journal and then among the swap records (SwapRecords),
// before anything moves. Undoing the swap withdraws the record before the
// journal goes; a commit leaves it for the owner, who withdraws it once its
// history holds it. So an announced record whose folder holds no journal of
// it any more belongs to a swap that was committed.
class SwapJournal {
public:
    static constexpr const char* kPrefix = ".restore_journal_";

    SwapJournal() = default;
    ~SwapJournal();
    SwapJournal(const SwapJournal&) = delete;
    SwapJournal& operator=(const SwapJournal&) = delete;

    // Creates the journal in `folder` and records the swap's two folders, and
    // announces `record` under `recordId` unless that is null.
    bool begin(const QString& folder, const QString& id, const QString& aside, const QString& incoming,
               QString* error, const QUuid& recordId = {}, const QJsonObject& record = {});
    bool recordMove(const QString& from, const QString& to, QString* error);
    // Announces several moves with one sync.
    bool recordMoves(const QList<std::pair<QString, QString>>& moves, QString* error);
    bool recordDirectory(const QString& path, QString* error);
    // Every move is made: flushes every folder the recorded moves and folders
    // changed, then records the commit. The entries moved in must be durable
    // already (their writer flushed them: DurableWrites), which keeps this
    // flush to the swap's own folders however much else waits to be written.
    // `keepAside`: the set-aside folder is to stay (it holds kept entries).
    bool commit(bool keepAside, QString* error);
    // The swap is over (done or undone): the journal goes, and the record
    // with it unless the swap was committed.
    void finish();

    QString path() const { return m_path; }

private:
    bool append(const QList<QStringList>& lines, QString* error);
    void noteChanged(const QString& folder);

    QString m_path;
    QString m_folder;
    QSet<QString> m_changed; // folders the recorded steps changed
    QUuid m_recordId;
    bool m_committed = false;
    int m_fd = -1;
};

// A record a swap announced and no one withdrew.
struct AnnouncedSwapRecord {
    QUuid id;
    QString folder;     // the swapped folder
    QJsonObject record; // as its owner gave it
    struct timespec announced {}; // when the swap began to move entries
};

// The records swaps announced: "unrecorded_restores/<record id>.json" in the
// app's data folder (PendingRecords).
class SwapRecords {
public:
    static QString folder();
    // Every announced record that reads. Put the interrupted swaps of their
    // folders right first (recoverInterruptedSwaps): then each belongs to a
    // committed swap, unless its swap could not be undone (`undecided`).
    // Entries that do not read are removed and counted in `removed`.
    static QList<AnnouncedSwapRecord> announced(int* removed = nullptr);
    static void withdraw(const QUuid& id);
    // Blocking: withdraws those of `ids` the history file at `historyPath`
    // holds once the file writer is idle.
    static void withdrawStored(const QList<QUuid>& ids, const QString& historyPath);
    // What writes of announcements cut short by a crash left; how many went.
    static int removeInterruptedWrites();
};

// What putting right the interrupted swaps of a folder did.
struct SwapRecovery {
    int undone = 0;   // swaps cut short before every move was made: the old contents are back
    int finished = 0; // swaps cut short after every move: the new contents stay, the old ones went
    // Scratch folders of a restore cut short before its swap began ("<folder>/.restore_extract_<ID>").
    int scratchRemoved = 0;
    QStringList problems; // steps that could not be put right (left as they are)
    // Records of swaps that could not be undone: their journals stay, and so do they.
    QList<QUuid> undecided;

    bool acted() const { return undone + finished + scratchRemoved > 0; }
    // The log lines saying what was done in `folder`; none when nothing was.
    QStringList logLines(const QString& folder) const;
};

// Puts right every interrupted swap in `folder` and removes the scratch
// extractions of restores cut short there. Run it before anything reads or
// changes the folder's contents (start-up, a restore, a backup), never while a
// restore of that folder runs.
SwapRecovery recoverInterruptedSwaps(const QString& folder);

} // namespace wisp
