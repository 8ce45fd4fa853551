/*
 * Computes what the session card and its mini cards say, without widgets, from values handed in
 * through setters or arguments. The static functions hold the rules, and the member functions
 * apply them to the stored projects, folder dates and schedule. riskyProjects() is the common base
 * of the risk statistic, the banner and its dismissal, so the three agree when given the same
 * time. That time is passed in by the caller.
 */
#include "ui/dashboard/TodaysSessionModel.h"

#include "store/LanguageManager.h"
#include "ui/common/ProjectTexts.h"
#include "ui/common/RelativeTime.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace wisp {

namespace {

const QString kEmDash = QStringLiteral("\u2014");

// Seconds as a whole number: truncated, clamped to the 64-bit range, 0 when not finite.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (seconds >= limit)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself still fits, so only values below it are clamped.
    if (seconds < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(seconds);
}

} // namespace

TodayProjectTexts TodayProjectTexts::of(const Project& project, const std::optional<QDateTime>& lastActivity,
                                        const QDateTime& now)
{
    const ProjectTexts texts = ProjectTexts::of(project);
    TodayProjectTexts out;
    out.name = project.name.value_or(kEmDash);
    out.version = texts.version;
    out.hotKey = texts.hotKey;
    out.hotKeySpelled = texts.hotKeySpelled;
    out.lastBackup = RelativeTime::pastText(project.lastBackupDate, now);
    // Stays empty without a known activity, whereas a project without a backup still gets a text
    // above.
    if (lastActivity)
        out.lastActivity =
            format(localized(QStringLiteral("dashboard_last_activity")), RelativeTime::pastText(*lastActivity, now));
    return out;
}

QString TodaysSessionModel::backupProgressLine(const QString& currentBackupProject)
{
    // The end of a batch is recognised by the project name being equal to this localized text.
    const QString completed = localized(QStringLiteral("completed_status"));
    if (currentBackupProject == completed)
        return completed;
    return format(localized(QStringLiteral("dashboard_backing_up")), currentBackupProject);
}

double TodaysSessionModel::goalProgress(double activeTime, double goalSeconds)
{
    // A goal of one second or more divides: 5400 s of 21600 s gives 0.25. With a smaller or NaN
    // goal the seconds themselves are the progress, so 0.5 s gives 0.5 and 1 s already gives 1.
    double p = goalSeconds >= 1.0 ? activeTime / goalSeconds : activeTime;
    // NaN needs its own test, as it would pass both the comparison with 0 and std::min.
    if (std::isnan(p) || p < 0.0)
        return 0.0;
    return std::min(p, 1.0);
}

int TodaysSessionModel::percentage(double progress)
{
    // Truncates, so 0.999 reads 99 and 100 appears only once the goal is reached.
    return int(std::clamp(progress, 0.0, 1.0) * 100.0);
}

QString TodaysSessionModel::formatDuration(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    // 14399 s gives 3 hours and a rest of 3599 s, hence 59 minutes; the last 59 seconds are
    // dropped.
    const qint64 hours = s / 3600;
    const qint64 minutes = (s - hours * 3600) / 60;
    return format(localized(QStringLiteral("time_h_m_format")), hours, minutes);
}

QString TodaysSessionModel::formatStartTime(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return kEmDash;
    return date->toTimeZone(Clock::timeZone()).toString(QStringLiteral("HH:mm"));
}

bool TodaysSessionModel::isRiskyProject(const Project& project, const FolderDateReader::Dates& folderDates,
                                        const QDateTime& now)
{
    if (!project.isActive || !project.path)
        return false;
    const auto found = folderDates.constFind(*project.path);
    if (found == folderDates.cend())
        return false; // unreadable folder
    const QDateTime& changed = *found;
    // A change at the very moment of the backup counts as covered by it. Without a backup the time
    // window alone decides.
    if (project.lastBackupDate && !(changed > *project.lastBackupDate))
        return false;
    // A change 23 h 59 min ago gives 86340 and lies inside the window; one exactly 24 h ago does
    // not. A folder time later than `now` gives a negative age and counts as risky.
    return double(changed.msecsTo(now)) / 1000.0 < kRiskWindowSeconds;
}

QList<ProjectPtr> TodaysSessionModel::riskyProjects(const QDateTime& now) const
{
    QList<ProjectPtr> risky;
    for (const ProjectPtr& project : m_projects) {
        if (project && isRiskyProject(*project, m_folderDates, now))
            risky.append(project);
    }
    return risky;
}

// Dereferences each entry unchecked, which works for lists from riskyProjects() because it skips
// null ones. Sorting keeps a dismissal valid when the projects merely change order.
QString TodaysSessionModel::riskyProjectsKey(const QList<ProjectPtr>& risky)
{
    QStringList parts;
    for (const ProjectPtr& project : risky)
        parts.append(project->path.value_or(QString()) + QLatin1Char('|') + project->name.value_or(QString()));
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char(','));
}

bool TodaysSessionModel::isListedRisky(const Project& project, const QList<ProjectPtr>& list)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const ProjectPtr& p) { return p && p->id == project.id; });
}

bool TodaysSessionModel::showsRiskBanner(const QDateTime& now) const
{
    const QList<ProjectPtr> risky = riskyProjects(now);
    if (risky.isEmpty())
        return false;
    // Any change of the set gives another key: after dismissing A and B, backing up A alone brings
    // the banner back for B.
    return !m_dismissedRiskKey || *m_dismissedRiskKey != riskyProjectsKey(risky);
}

void TodaysSessionModel::dismissRiskBanner(const QDateTime& now)
{
    m_dismissedRiskKey = riskyProjectsKey(riskyProjects(now));
}

std::optional<QString> TodaysSessionModel::showInFolderTarget(const Project& project,
                                                             const QList<BackupRecord>& history)
{
    const QString name = project.name.value_or(QString());
    for (const BackupRecord& record : history) {
        // Matched by name, and the first hit wins, so the result is the newest archive only while
        // the history is sorted newest first.
        if (record.projectName == name && !record.backupPath.isEmpty())
            return record.backupPath;
    }
    return project.path;
}

QString TodaysSessionModel::nextBackupText(const ScheduleSnapshot& schedule, const QDateTime& now)
{
    // Tested first, so being outside work hours hides even a known date.
    if (schedule.type == ScheduleType::timeBased && schedule.enabled && !schedule.withinWorkHours)
        return localized(QStringLiteral("time_outside_work_hours"));
    if (schedule.nextBackup)
        return RelativeTime::relativeText(*schedule.nextBackup, now);
    if (schedule.type == ScheduleType::activityBased)
        return localized(QStringLiteral("time_git_commit"));
    return kEmDash;
}

QList<SessionStatistic> TodaysSessionModel::statistics(const QDateTime& now) const
{
    const int active = int(std::count_if(m_projects.cbegin(), m_projects.cend(),
                                         [](const ProjectPtr& p) { return p && p->isActive; }));
    const qsizetype risky = riskyProjects(now).size();
    // The view fills its tiles by index, so this order must match the titles in
    // TodaysSessionView::buildSessionRow().
    return {
        {QStringLiteral("stats_projects_active"), QString::number(active), Tint::Blue},
        {QStringLiteral("stats_next_backup"), nextBackupText(m_schedule, now), Tint::Blue},
        {QStringLiteral("stats_risky_projects"), QString::number(risky), risky == 0 ? Tint::Green : Tint::Orange},
        {QStringLiteral("stats_last_backup"), RelativeTime::pastText(m_latestBackup, now), Tint::Blue},
    };
}

} // namespace wisp
