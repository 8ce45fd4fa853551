#pragma once

#include "backup/BackupRecord.h"
#include "restore/RestoreRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace wisp {

// One backup or restore as the activity lists show it, built from the stored
// histories. Never stored: every build gives it a new id.
struct ActivityRecord {
    enum class ActivityType { Backup, Restore };

    QUuid id;
    QString recordId; // the history record's id, upper-case UUID text
    ActivityType type = ActivityType::Backup;
    QString projectName;
    std::optional<QString> version; // read from the archive's file name
    QDateTime timestamp;
    bool success = false;
    std::optional<QString> description;
    std::optional<QString> errorMessage;
    std::optional<qint64> fileSize; // none for a restore
    QString sourcePath;             // the project folder
    QString targetPath;             // the archive made, or restored from
    QString fileName;               // last component of targetPath
    bool isEncrypted = false;       // the backup was made with a password

    bool operator==(const ActivityRecord& other) const = default;

    // Description: the archive name's, else the configuration's default
    // description. Encrypted only when the recorded configuration asked for
    // a password.
    static ActivityRecord fromBackup(const BackupRecord& record);
    // Description: the one recorded with the restore, else the archive
    // name's.
    static ActivityRecord fromRestore(const RestoreRecord& record);

    // "Backup" / "Restore": the stored value of the type menu.
    static QString rawValue(ActivityType type);
    static std::optional<ActivityType> typeFromRawValue(const QString& value);

    bool isBackup() const { return type == ActivityType::Backup; }

    // The age at `now` in the interface language ("5 minutes ago").
    QString relativeTimeString(const QDateTime& now) const;

    // What "Show in folder" shows: the archive of a backup that wrote one,
    // else the project folder.
    struct RevealTarget {
        QString path;
        bool isFile = false;
        bool operator==(const RevealTarget&) const = default;
    };
    RevealTarget revealTarget() const;
};

// Both histories as one list, newest first. The sort is stable: at equal
// times every backup comes before every restore, each in history order.
QList<ActivityRecord> mergeActivityHistories(const QList<BackupRecord>& backups,
                                             const QList<RestoreRecord>& restores);

} // namespace wisp
