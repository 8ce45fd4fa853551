#pragma once

#include "backup/BackupConfiguration.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace wisp {

// How an archive's entries sit relative to the project folder.
enum class ArchiveLayout {
    root,     // every entry under the folder's own name ("MyApp/src/main.c")
    relative, // entries relative to the folder ("src/main.c")
};

// One backup attempt, successful or not: the element of the backup history
// (BackupManager::BackupRecord), stored in "backup_history.json".
struct BackupRecord {
    QUuid id;
    QString projectName;
    QString sourcePath;
    QString backupPath; // the archive's full path; empty for a failure
    QDateTime timestamp; // whole seconds
    qint64 fileSize = 0; // 0 for a failure
    bool success = false;
    std::optional<QString> errorMessage; // none for a success
    std::optional<BackupConfiguration> config;
    // How the archive was written; none in records made before it was kept.
    std::optional<ArchiveLayout> archiveLayout;

    bool operator==(const BackupRecord& other) const = default;

    // The id as stored: upper-case 8-4-4-4-12 hexadecimal.
    QString idString() const;

    // JSON object with the keys "id", "projectName", "sourcePath",
    // "backupPath", "timestamp", "fileSize", "success", and "errorMessage",
    // "config" and "archiveLayout" ("root" or "relative") only when present.
    QJsonObject toJson() const;
    // Strict: the first seven keys are required with values of their types;
    // "errorMessage" and "config" may be absent or null; a present "config"
    // must read as a configuration; an "archiveLayout" other than "root" or
    // "relative" counts as absent. `error` says what failed.
    static std::optional<BackupRecord> fromJson(const QJsonValue& value, QString* error = nullptr);

    // ISO 8601 internet date-time in UTC without fractions
    // ("2025-03-14T09:26:53Z").
    static QString timestampText(const QDateTime& time);
    // Accepts "Z" or a "+hh:mm" offset; fractions of a second are refused.
    static std::optional<QDateTime> parseTimestamp(const QString& text);
};

} // namespace wisp
