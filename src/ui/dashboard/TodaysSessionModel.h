#pragma once

#include "backup/BackupRecord.h"
#include "store/Entities.h"
#include "store/FolderDateReader.h"
#include "triggers/ScheduleConfiguration.h"
#include "ui/common/Tints.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// What the next-backup statistic needs of the schedule, read once per tick.
struct ScheduleSnapshot {
    ScheduleType type = ScheduleType::timeBased;
    bool enabled = false;
    bool withinWorkHours = true;
    std::optional<QDateTime> nextBackup;
};

// One of the card's four statistics. Only a value whose tint is not blue is
// drawn in its tint; the others use the text colour.
struct SessionStatistic {
    QString titleKey;
    QString value;
    Tint tint = Tint::Blue;
    bool tintsValue() const { return tint != Tint::Blue; }
};

// What a mini card of the top-projects row says about a project, against
// the card's own `now` (refreshed every 30 s).
struct TodayProjectTexts {
    QString name;                     // "—" without one
    std::optional<QString> version;   // "project_version" filled in
    std::optional<QString> hotKey;    // from a readable configuration, enabled with a key
    std::optional<QString> hotKeySpelled; // the same spelled out, for its tooltip
    QString lastBackup;               // past relative text, "time_never" without a backup
    std::optional<QString> lastActivity; // "dashboard_last_activity" filled in

    static TodayProjectTexts of(const Project& project, const std::optional<QDateTime>& lastActivity,
                                const QDateTime& now);
};

// Today's session card without widgets: the coding time against the daily
// goal, the four statistics, and which projects changed since their last
// backup (with the banner that offers to back them up until dismissed).
//
// The risk test reads folder times from a snapshot (FolderDateReader), so it
// never touches the disk itself.
class TodaysSessionModel {
public:
    static constexpr double kDefaultGoalSeconds = 21600.0;
    static constexpr double kRiskWindowSeconds = 86400.0;

    void setProjects(QList<ProjectPtr> projects) { m_projects = std::move(projects); }
    const QList<ProjectPtr>& projects() const { return m_projects; }
    void setFolderDates(FolderDateReader::Dates dates) { m_folderDates = std::move(dates); }
    void setActiveTime(double seconds) { m_activeTime = seconds; }
    double activeTime() const { return m_activeTime; }
    void setGoalSeconds(double seconds) { m_goalSeconds = seconds; }
    double goalSeconds() const { return m_goalSeconds; }
    void setSchedule(const ScheduleSnapshot& schedule) { m_schedule = schedule; }
    void setLatestBackup(const std::optional<QDateTime>& date) { m_latestBackup = date; }

    // ---- the goal ----
    // Today's time over the goal, 0 to 1 (a goal under one second does not divide).
    static double goalProgress(double activeTime, double goalSeconds);
    double goalProgress() const { return goalProgress(m_activeTime, m_goalSeconds); }
    // The whole percent of a progress, 0 to 100.
    static int percentage(double progress);
    // "3h 59m" from seconds, truncated; a value past the 64-bit range is
    // clamped to it, one that is not finite counts as 0.
    static QString formatDuration(double seconds);
    // "HH:mm" in the clock's time zone, "—" when absent.
    static QString formatStartTime(const std::optional<QDateTime>& date);

    // ---- projects at risk ----
    // Active, with a readable folder that changed after its last backup (or
    // never backed up) less than a day before `now`.
    static bool isRiskyProject(const Project& project, const FolderDateReader::Dates& folderDates,
                               const QDateTime& now);
    QList<ProjectPtr> riskyProjects(const QDateTime& now) const;
    // "path|name" of each project, sorted and joined with ",".
    static QString riskyProjectsKey(const QList<ProjectPtr>& risky);
    // Whether `project`'s id is among the list's (an absent id matches only an absent one).
    static bool isListedRisky(const Project& project, const QList<ProjectPtr>& list);

    // The banner shows while projects are at risk, unless the user dismissed this very set.
    bool showsRiskBanner(const QDateTime& now) const;
    void dismissRiskBanner(const QDateTime& now);
    // Forgets a dismissal (the card was built again).
    void resetDismissal() { m_dismissedRiskKey.reset(); }

    // What "Show in folder" of a mini card shows: the project's newest
    // archive in the history (newest first), else its folder.
    static std::optional<QString> showInFolderTarget(const Project& project, const QList<BackupRecord>& history);

    // ---- statistics ----
    static QString nextBackupText(const ScheduleSnapshot& schedule, const QDateTime& now);
    // The line over a running batch's bar: "dashboard_backing_up" with the
    // project, or at the batch's end the "completed_status" text alone.
    static QString backupProgressLine(const QString& currentBackupProject);
    // Active projects, next backup, projects at risk, last backup: two rows of two.
    QList<SessionStatistic> statistics(const QDateTime& now) const;

private:
    QList<ProjectPtr> m_projects;
    FolderDateReader::Dates m_folderDates;
    double m_activeTime = 0.0;
    double m_goalSeconds = kDefaultGoalSeconds;
    ScheduleSnapshot m_schedule;
    std::optional<QDateTime> m_latestBackup;
    std::optional<QString> m_dismissedRiskKey;
};

} // namespace wisp
