/*
 * Turns the per-project snapshot map into what the Restore tab shows: labelled options, the
 * snapshots of the current choice and the password state of an archive. setCatalogue() leaves the
 * choice as it was, even when its project is gone, so validateChoice() has to follow it. Nothing
 * here signals a change; the caller draws again.
 */
#include "ui/timeline/RollbackModel.h"

#include "store/CountedText.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

#include <algorithm>

namespace wisp {

namespace {

QString optionLabel(const QString& text, qint64 count)
{
    return format(countedPattern(QStringLiteral("%@ (%lld backups)"), count), text, count);
}

} // namespace

void RollbackModel::setCatalogue(QMap<QString, QList<ProjectSnapshot>> snapshots, QStringList availableProjects)
{
    m_snapshots = std::move(snapshots);
    m_available = std::move(availableProjects);
}

QList<ProjectOption> RollbackModel::options() const
{
    // Counts the whole map, so a project missing from the available names still adds to the total
    // though it gets no option of its own.
    qint64 total = 0;
    for (const QList<ProjectSnapshot>& list : m_snapshots)
        total += list.size();
    QList<ProjectOption> result;
    result.append({ProjectChoice::all(), optionLabel(localized(QStringLiteral("all_projects")), total), total});
    for (const QString& name : m_available) {
        // A name without an entry in the map gets an empty list, and so a count of 0.
        const qint64 count = m_snapshots.value(name).size();
        result.append({ProjectChoice::project(name), optionLabel(name, count), count});
    }
    return result;
}

bool RollbackModel::validateChoice()
{
    if (m_choice.allProjects ||
        (!m_choice.projectName.isEmpty() && m_available.contains(m_choice.projectName)))
        return false;
    m_choice = ProjectChoice::all();
    return true;
}

QList<ProjectSnapshot> RollbackModel::displayedSnapshots() const
{
    if (!m_choice.allProjects)
        return m_snapshots.value(m_choice.projectName);
    QList<ProjectSnapshot> all;
    for (const QList<ProjectSnapshot>& list : m_snapshots)
        all += list;
    // The map runs in name order and the sort is stable, so snapshots with equal timestamps stay
    // ordered by project name.
    std::stable_sort(all.begin(), all.end(),
                     [](const ProjectSnapshot& a, const ProjectSnapshot& b) { return a.timestamp > b.timestamp; });
    return all;
}

bool RollbackModel::isSnapshotEncrypted(const ProjectSnapshot& snapshot, const QList<BackupRecord>& history)
{
    for (const BackupRecord& record : history) {
        if (record.backupPath == snapshot.backupPath)
            return record.config && record.config->usePassword;
    }
    return false;
}

void RollbackModel::setHistory(const QList<BackupRecord>& history)
{
    m_encrypted.clear();
    m_encrypted.reserve(history.size());
    for (const BackupRecord& record : history) {
        // The first record of a path wins, as in isSnapshotEncrypted(); a plain insert would let
        // the last one win.
        if (!m_encrypted.contains(record.backupPath))
            m_encrypted.insert(record.backupPath, record.config && record.config->usePassword);
    }
}

} // namespace wisp
