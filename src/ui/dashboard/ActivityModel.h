#pragma once

#include "backup/BackupRecord.h"
#include "restore/RestoreRecord.h"
#include "store/Entities.h"
#include "ui/dashboard/ActivityRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// What the Activity tab shows of the backup and restore histories: the merged
// list narrowed by search text, project, type, time and outcome, the project
// menu's names and the two totals. The menu values are the English texts
// below, whatever the interface language.
class ActivityModel {
public:
    static inline const QString AllTypes = QStringLiteral("All Types");
    static inline const QString AllTime = QStringLiteral("All Time");
    static inline const QString Today = QStringLiteral("Today");
    static inline const QString ThisWeek = QStringLiteral("This Week");
    static inline const QString ThisMonth = QStringLiteral("This Month");
    static inline const QString AllStatus = QStringLiteral("All Status");
    static inline const QString Success = QStringLiteral("Success");
    static inline const QString Failed = QStringLiteral("Failed");

    void setBackupHistory(QList<BackupRecord> history) { m_backups = std::move(history); }
    void setRestoreHistory(QList<RestoreRecord> history) { m_restores = std::move(history); }
    void setProjects(QList<ProjectPtr> projects);

    // Any text, not trimmed; matched case-insensitively against the project
    // name, the project folder and the archive path.
    void setSearchText(const QString& text) { m_searchText = text; }
    QString searchText() const { return m_searchText; }
    // None: every project. A name keeps only records with exactly that name.
    void setProjectFilter(const std::optional<QString>& name) { m_projectFilter = name; }
    std::optional<QString> projectFilter() const { return m_projectFilter; }
    // "Backup" or "Restore"; anything else filters nothing.
    void setTypeFilter(const QString& value) { m_typeFilter = value; }
    QString typeFilter() const { return m_typeFilter; }
    // "Today" (the calendar day in the clock's time zone), "This Week" and
    // "This Month" (windows ending now); anything else filters nothing.
    void setTimeFilter(const QString& value) { m_timeFilter = value; }
    QString timeFilter() const { return m_timeFilter; }
    // "Success" keeps successes, any other value but "All Status" failures.
    void setStatusFilter(const QString& value) { m_statusFilter = value; }
    QString statusFilter() const { return m_statusFilter; }

    QList<ActivityRecord> allActivities() const;
    // allActivities() through the five filters, measured against Clock::now().
    QList<ActivityRecord> filteredActivities() const;

    // The project menu's names after its all-projects entry: the registered
    // projects' names (trimmed, distinct, in code-point order), or the
    // histories' names when no project has one.
    QStringList projectNames() const;
    // Drops a project filter that projectNames() no longer offers; true when
    // it did.
    bool validateProjectFilter();

    // Both count the whole histories, whatever the filters.
    int totalActivities() const;
    int successfulActivities() const;

    // The registered project a failed backup can be retried with: the one
    // with the record's folder and name. Null when there is none.
    ProjectPtr retryProject(const ActivityRecord& record) const;

    // Whether the five filters keep `record` at `now`.
    bool keeps(const ActivityRecord& record, const QDateTime& now) const;

private:

    QList<BackupRecord> m_backups;
    QList<RestoreRecord> m_restores;
    QList<ProjectPtr> m_projects;
    // Folder and name -> the first project with both, for retryProject().
    QHash<QPair<QString, QString>, ProjectPtr> m_byFolderAndName;
    QString m_searchText;
    std::optional<QString> m_projectFilter;
    QString m_typeFilter = AllTypes;
    QString m_timeFilter = AllTime;
    QString m_statusFilter = AllStatus;
};

} // namespace wisp
