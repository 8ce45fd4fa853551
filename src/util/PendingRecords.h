#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <time.h>

namespace wisp {

// A folder of records on their way into a history file, so that work which
// completed just before a crash still gets its record at the next start. One
// JSON object a file, "<folder>/<record id>.json", written whole
// (AtomicFileWriter), owner-only in an owner-only folder (records may carry
// passwords). Nothing else in the folder is ever touched but the temporary
// files of these writes. Safe on any thread; each entry is touched by one
// thread at a time.
class PendingRecords {
public:
    explicit PendingRecords(QString folder);

    QString folder() const { return m_folder; }

    // Writes the entry (flushed to disk), replacing one of the same id.
    bool write(const QUuid& id, const QJsonObject& record, QString* error = nullptr) const;
    // The record is stored where it belongs, or is not to be made.
    void remove(const QUuid& id) const;

    struct Entry {
        QString file;
        QUuid id;
        struct timespec written {}; // the entry file's modification time
        // None: the entry could not be read.
        std::optional<QJsonObject> record;
    };
    // Every entry, in no particular order.
    QList<Entry> entries() const;
    // Removes an entry file that entries() found unreadable.
    void removeUnreadable(const Entry& entry) const;
    // Removes what writes of entries cut short by a crash left; returns how
    // many files went.
    int removeInterruptedWrites() const;

    // Blocking (run it on a worker): removes the entries of `ids` that the
    // history file at `historyPath` holds once the background file writer is
    // idle. An entry whose record did not reach the file stays for the next
    // start.
    void removeStored(const QList<QUuid>& ids, const QString& historyPath) const;

private:
    QString entryPath(const QUuid& id) const;

    QString m_folder;
};

} // namespace wisp
