/*
 * Puts backup records into the PendingRecords store, which does the file work: a record goes in as
 * JSON under its own id and comes out parsed again, with the file's path and time beside it, while
 * the other calls pass straight through.
 */
#include "backup/ArchiveRecordJournal.h"

#include "util/AppPaths.h"

namespace wisp {

ArchiveRecordJournal::ArchiveRecordJournal(QString folder)
    : m_entries(folder.isEmpty() ? AppPaths::dataDirectory() + QStringLiteral("/unrecorded_archives")
                                 : std::move(folder))
{
}

bool ArchiveRecordJournal::announce(const BackupRecord& record, QString* error) const
{
    return m_entries.write(record.id, record.toJson(), error);
}

void ArchiveRecordJournal::clear(const QUuid& id) const
{
    m_entries.remove(id);
}

QList<ArchiveRecordJournal::Entry> ArchiveRecordJournal::entries() const
{
    QList<Entry> result;
    for (const PendingRecords::Entry& pending : m_entries.entries()) {
        Entry entry;
        entry.file = pending.file;
        entry.written = pending.written;
        // An entry without readable JSON is still listed, only with no record, so that the caller
        // learns its file name and can hand it to removeUnreadable().
        if (pending.record)
            entry.record = BackupRecord::fromJson(*pending.record);
        result.append(entry);
    }
    return result;
}

int ArchiveRecordJournal::removeInterruptedWrites() const
{
    return m_entries.removeInterruptedWrites();
}

void ArchiveRecordJournal::removeUnreadable(const Entry& entry) const
{
    m_entries.removeUnreadable({.file = entry.file});
}

void ArchiveRecordJournal::clearStored(const QList<QUuid>& ids, const QString& historyPath) const
{
    m_entries.removeStored(ids, historyPath);
}

} // namespace wisp
