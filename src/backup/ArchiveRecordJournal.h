#pragma once

#include "backup/BackupRecord.h"
#include "util/PendingRecords.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <time.h>

namespace wisp {

// The records of archives being written, kept until the backup history on
// disk holds them, so that an archive completed just before a crash can still
// be recorded at the next start. One owner-only file per archive,
// "<folder>/<record id>.json", holding the record the backup will make (its
// configuration, and so its password, included); written before the archive
// is written, removed once the history file holds the record or the archive
// failed (PendingRecords). Safe on any thread; each entry is touched by one
// thread at a time.
class ArchiveRecordJournal {
public:
    // folder: empty = "unrecorded_archives" in the app's data folder.
    explicit ArchiveRecordJournal(QString folder = {});

    QString folder() const { return m_entries.folder(); }

    // Writes the entry (flushed to disk) before its archive is written.
    bool announce(const BackupRecord& record, QString* error = nullptr) const;
    // The archive's record is safely stored, or there is no archive.
    void clear(const QUuid& id) const;

    struct Entry {
        QString file;
        struct timespec written {}; // the entry file's modification time
        // None: the entry could not be read.
        std::optional<BackupRecord> record;
    };
    // Every entry, in no particular order.
    QList<Entry> entries() const;
    // Removes an entry file that entries() found unreadable.
    void removeUnreadable(const Entry& entry) const;
    // Removes what writes of entries cut short by a crash left; returns how
    // many files went.
    int removeInterruptedWrites() const;
    // Blocking: clears the entries of `ids` whose records the history file at
    // `historyPath` holds once the file writer is idle.
    void clearStored(const QList<QUuid>& ids, const QString& historyPath) const;

private:
    PendingRecords m_entries;
};

} // namespace wisp
