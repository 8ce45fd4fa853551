#pragma once

#include "backup/BackupRecord.h"
#include "restore/RestoreRecord.h"
#include "ui/dashboard/ActivityRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// One line of the dashboard's recent activities: a backup or a restore.
struct RecentActivity {
    enum class Type { backup, restore, project, system };

    QString id; // the history record's id, upper-case UUID text
    Type type = Type::backup;
    QString projectName;
    std::optional<QString> version;     // read from the archive's file name
    std::optional<QString> description;
    QString fileName;                   // the archive's file name, empty for a failed backup
    std::optional<qint64> fileSize;     // backups only
    QDateTime timestamp;
    bool success = false;
    bool isEncrypted = false;
    QString sourcePath;                 // the project folder
    QString targetPath;                 // the archive (made, or restored from)
};

// The newest backups and restores, merged: five of each history, newest
// first, a backup before a restore of the same instant.
class RecentActivitiesModel {
public:
    static constexpr int kPerHistory = 5;
    static constexpr int kShown = 5;

    void setBackupHistory(QList<BackupRecord> history) { m_backups = std::move(history); }
    void setRestoreHistory(QList<RestoreRecord> history) { m_restores = std::move(history); }

    // Up to ten entries, newest first (stable: backups, then restores, each in history order).
    QList<RecentActivity> activities() const;
    // The first five of them.
    QList<RecentActivity> shownActivities() const;

    // The rows follow the Activity tab's rules for names, versions and
    // descriptions; they keep the history record's id.
    static RecentActivity fromActivity(const ActivityRecord& record);
    static RecentActivity fromBackup(const BackupRecord& record);
    static RecentActivity fromRestore(const RestoreRecord& record);

    // What a click on a row shows, looked up again in the current histories:
    // the archive of a backup or the folder a restore wrote into. Nothing
    // when the record is gone or has no path.
    std::optional<QString> clickTarget(const RecentActivity& activity) const;

    // The row's menu works on the archive path: all of it is off when there is none.
    static bool hasArchive(const RecentActivity& activity) { return !activity.targetPath.isEmpty(); }
    // The folder that holds the archive (empty when there is no archive path).
    static QString archiveFolder(const RecentActivity& activity);

private:
    QList<BackupRecord> m_backups;
    QList<RestoreRecord> m_restores;
};

} // namespace wisp
