#pragma once

#include "backup/BackupRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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

// One restore attempt, the element of "restore_history.json".
struct RestoreRecord {
    QUuid id;
    QString projectName;
    QString sourcePath;
    QString restoredFromPath;
    QDateTime timestamp;
    bool success = false;
    std::optional<QString> errorMessage;
    std::optional<QString> description;

    bool operator==(const RestoreRecord& other) const = default;

    // The id as stored: upper-case 8-4-4-4-12 hexadecimal.
    QString idString() const;

    // Keys are the field names; "timestamp" is seconds since 2001-01-01 UTC;
    // "errorMessage" and "description" only when present.
    QJsonObject toJson() const;
    // Strict: the first six keys with values of their types; the two
    // optional ones may be missing or null; other keys are ignored.
    static std::optional<RestoreRecord> fromJson(const QJsonValue& value, QString* error = nullptr);
};

// The failures of a restore, each with a localised description.
enum class RollbackError {
    directoryNotFound,
    backupFileNotFound,
    extractionFailed,
    permissionDenied,
    // A safety archive was asked for and could not be made.
    safetyBackupFailed,
};

// The text key of a case ("rollback_error_directory_not_found", ...).
QString textKey(RollbackError error);
// The key's text in the current UI language, looked up on every call.
QString errorDescription(RollbackError error);

} // namespace wisp
