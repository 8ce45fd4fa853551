#pragma once

#include "backup/BackupRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace wisp {

// One archive of a project that can be restored, built from a successful
// backup record. Never stored.
struct ProjectSnapshot {
    QUuid id;
    QString projectName;
    QString sourcePath; // the project folder the restore writes back into
    QString backupPath; // the archive
    QDateTime timestamp;
    qint64 fileSize = 0;
    std::optional<QString> description; // from the archive's file name
    std::optional<QString> version;     // from the archive's file name
    // As the backup record tells; none for records older than the key.
    std::optional<ArchiveLayout> archiveLayout;

    // A new id, the record's fields, description and version from the
    // archive's name (ArchiveNaming).
    static ProjectSnapshot fromRecord(const BackupRecord& record);

    // The snapshot's age as a localised text ("just now", "5 minutes ago"),
    // measured against Clock::now().
    QString relativeTimeString() const;
};

} // namespace wisp
