/*
 * Holds the two histories, the projects and the filter values, and computes every answer from them
 * on request, so no cached list can go stale. filteredActivities() merges the histories and passes
 * each record through keeps(), where a record must satisfy all five filters. Only the lookup for
 * retryProject() is prepared in advance, by setProjects(). After new projects or histories are
 * set, validateProjectFilter() clears a selected name that is no longer on offer.
 */
#include "ui/dashboard/ActivityModel.h"

#include "util/Clock.h"

#include <QSet>

#include <algorithm>

namespace wisp {

namespace {

// Plain code-point order: capitals before lower case, not localised.
void sortByCodePoints(QStringList& names)
{
    // Comparing UTF-16 units would put characters above U+FFFF, stored as surrogates, before those
    // from U+E000 to U+FFFF; converting to UCS-4 first gives true code-point order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QList<uint> ua = a.toUcs4();
        const QList<uint> ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
}

bool inTimeWindow(const QDateTime& timestamp, const QString& filter, const QDateTime& now)
{
    if (filter == ActivityModel::Today) {
        // Both times are moved to the clock's zone before their dates are compared: 23:30 UTC on 1
        // May is already 2 May at UTC+2.
        const QTimeZone zone = Clock::timeZone();
        return timestamp.toTimeZone(zone).date() == now.toTimeZone(zone).date();
    }
    // The windows roll back from the present moment, not from the start of a calendar week or
    // month. At 10:00 on 15 March, the week begins at 10:00 on 8 March and the month at 10:00 on
    // 15 February.
    if (filter == ActivityModel::ThisWeek)
        return timestamp >= now.toTimeZone(Clock::timeZone()).addDays(-7);
    if (filter == ActivityModel::ThisMonth)
        return timestamp >= now.toTimeZone(Clock::timeZone()).addMonths(-1);
    return true;
}

} // namespace

void ActivityModel::setProjects(QList<ProjectPtr> projects)
{
    m_projects = std::move(projects);
    m_byFolderAndName.clear();
    for (const ProjectPtr& project : m_projects) {
        if (project && project->path && project->name) {
            const QPair<QString, QString> key(*project->path, *project->name);
            // The first project with a given folder and name wins. The keys are copies, so a later
            // rename is found only after setProjects() runs again.
            if (!m_byFolderAndName.contains(key))
                m_byFolderAndName.insert(key, project);
        }
    }
}

QList<ActivityRecord> ActivityModel::allActivities() const
{
    return mergeActivityHistories(m_backups, m_restores);
}

QList<ActivityRecord> ActivityModel::filteredActivities() const
{
    // One reading of the clock serves the whole pass, so records can't be judged against different
    // days around midnight.
    const QDateTime now = Clock::now();
    QList<ActivityRecord> kept;
    for (ActivityRecord& record : allActivities()) {
        if (keeps(record, now))
            kept.append(std::move(record));
    }
    return kept;
}

bool ActivityModel::keeps(const ActivityRecord& record, const QDateTime& now) const
{
    if (!m_searchText.isEmpty() && !record.projectName.contains(m_searchText, Qt::CaseInsensitive) &&
        !record.sourcePath.contains(m_searchText, Qt::CaseInsensitive) &&
        !record.targetPath.contains(m_searchText, Qt::CaseInsensitive))
        return false;
    if (m_projectFilter && record.projectName != *m_projectFilter)
        return false;
    // A value that names no type, such as "All Types", yields no type and switches this filter
    // off.
    if (const auto type = ActivityRecord::typeFromRawValue(m_typeFilter); type && record.type != *type)
        return false;
    if (!inTimeWindow(record.timestamp, m_timeFilter, now))
        return false;
    // With "Failed" the bracket is false, so a record with success true differs and is dropped.
    if (m_statusFilter != AllStatus && record.success != (m_statusFilter == Success))
        return false;
    return true;
}

QStringList ActivityModel::projectNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const ProjectPtr& project : m_projects) {
        if (!project || !project->name)
            continue;
        const QString name = project->name->trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // No registered name was found, so seen is still empty and can collect the distinct history
    // names.
    if (names.isEmpty()) {
        for (const BackupRecord& record : m_backups)
            seen.insert(record.projectName);
        for (const RestoreRecord& record : m_restores)
            seen.insert(record.projectName);
        names = QStringList(seen.begin(), seen.end());
    }
    sortByCodePoints(names);
    return names;
}

bool ActivityModel::validateProjectFilter()
{
    if (!m_projectFilter || projectNames().contains(*m_projectFilter))
        return false;
    m_projectFilter.reset();
    return true;
}

int ActivityModel::totalActivities() const
{
    return int(m_backups.size() + m_restores.size());
}

int ActivityModel::successfulActivities() const
{
    return int(std::count_if(m_backups.begin(), m_backups.end(), [](const auto& r) { return r.success; }) +
               std::count_if(m_restores.begin(), m_restores.end(), [](const auto& r) { return r.success; }));
}

ProjectPtr ActivityModel::retryProject(const ActivityRecord& record) const
{
    if (!record.isBackup() || record.success)
        return nullptr;
    return m_byFolderAndName.value({record.sourcePath, record.projectName});
}

} // namespace wisp
