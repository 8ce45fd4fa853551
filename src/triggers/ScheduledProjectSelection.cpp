/*
 * Decides which projects a scheduled run backs up, by name and by changes in their folders, and
 * rewrites the scheduled names after a rename. The functions keep no state and leave the lists
 * they are given unchanged. Both filters skip null projects and return the rest in input order.
 */
#include "triggers/ScheduledProjectSelection.h"

#include "store/ProjectChangeScan.h"

namespace wisp {

QList<ProjectPtr> filterPriorityProjects(const QList<ProjectPtr>& projects, const QStringList& priorityProjects)
{
    QList<ProjectPtr> result;
    if (priorityProjects.isEmpty())
        return result;
    for (const ProjectPtr& project : projects) {
        if (!project || !project->name)
            continue;
        // Names are compared as the user sees them: canonically equivalent
        // texts count as equal, nothing is trimmed or case-folded.
        const QString name = project->name->normalized(QString::NormalizationForm_C);
        for (const QString& entry : priorityProjects) {
            if (entry.normalized(QString::NormalizationForm_C) == name) {
                // One match is enough; going on would add the project twice when two entries are
                // equal after normalization.
                result.append(project);
                break;
            }
        }
    }
    return result;
}

QList<ProjectPtr> filterChangedProjects(const QList<ProjectPtr>& projects, const ChangeScanFunction& scan)
{
    const ChangeScanFunction latestChange = scan ? scan : ChangeScanFunction(&latestModificationDate);
    QList<ProjectPtr> result;
    for (const ProjectPtr& project : projects) {
        if (!project || !project->path)
            continue;
        if (!project->lastBackupDate) {
            result.append(project); // never backed up
            continue;
        }
        // A one-second margin, so the backup's own writes do not count.
        const QDateTime threshold = project->lastBackupDate->addMSecs(1000);
        // A backup at 12:00:00.000 gives a threshold of 12:00:01.000: a change at 12:00:00.800 or
        // exactly 12:00:01.000 does not count, one at 12:00:01.001 does. No date from the scan
        // counts as no change.
        const std::optional<QDateTime> sourceChange =
            latestChange(*project->path, 4, 6000, sourceFileExtensionSet());
        if (sourceChange && *sourceChange > threshold) {
            result.append(project);
            continue;
        }
        const std::optional<QDateTime> anyChange = latestChange(*project->path, 3, 3000, std::nullopt);
        if (anyChange && *anyChange > threshold)
            result.append(project);
    }
    return result;
}

std::optional<QStringList> renamedPriorityProjects(const QStringList& priorityProjects, const QString& oldName,
                                                   const QString& newName, bool oldNameStillCarried)
{
    const qsizetype at = priorityProjects.indexOf(oldName);
    if (at < 0 || oldName == newName)
        return std::nullopt;
    QStringList renamed = priorityProjects;
    if (oldNameStillCarried) {
        if (renamed.contains(newName))
            return std::nullopt;
        // With A, B scheduled and A renamed to C, this gives A, C, B.
        renamed.insert(at + 1, newName);
        return renamed;
    }
    const bool newAlreadyThere = renamed.contains(newName);
    renamed.removeAll(oldName);
    // The index still fits after the removal, because it was the first place of the old name and
    // so nothing before it went. A, B, A with A renamed to C becomes C, B.
    if (!newAlreadyThere)
        renamed.insert(at, newName);
    return renamed;
}

} // namespace wisp
