#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace wisp {

// The durable record of a folder swap in progress ("<folder>/.restore_journal_<ID>",
// owner-only), so that a swap cut short by a crash or a power cut can be put
// right the next time the folder is touched: undone while any move was still
// to be made, finished once every move was made. One JSON array a line:
//   ["swap", <set-aside folder>, <incoming folder>]   first, before anything moves
//   ["move", <from>, <to>]                            before each rename
//   ["mkdir", <folder>]                               before each folder made
//   ["commit"] or ["commit", "keep"]                  once every move is on disk ("keep": the
//                                                     set-aside folder holds kept entries and stays)
// Each line is synced before the step it announces is taken (a batch of moves
// is announced, and synced, at once: a move announced but never made is
// passed over when putting right).
class SwapJournal {
public:
    static constexpr const char* kPrefix = ".restore_journal_";

    SwapJournal() = default;
    ~SwapJournal();
    SwapJournal(const SwapJournal&) = delete;
    SwapJournal& operator=(const SwapJournal&) = delete;

    // Creates the journal in `folder` and records the swap's two folders.
    bool begin(const QString& folder, const QString& id, const QString& aside, const QString& incoming,
               QString* error);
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
    // The swap is over (done or undone): the journal goes.
    void finish();

    QString path() const { return m_path; }

private:
    bool append(const QList<QStringList>& lines, QString* error);
    void noteChanged(const QString& folder);

    QString m_path;
    QString m_folder;
    QSet<QString> m_changed; // folders the recorded steps changed
    int m_fd = -1;
};

// What putting right the interrupted swaps of a folder did.
struct SwapRecovery {
    int undone = 0;   // swaps cut short before every move was made: the old contents are back
    int finished = 0; // swaps cut short after every move: the new contents stay, the old ones went
    // Scratch folders of a restore cut short before its swap began ("<folder>/.restore_extract_<ID>").
    int scratchRemoved = 0;
    QStringList problems; // steps that could not be put right (left as they are)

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
