#pragma once

#include "backup/BackupRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace wisp {

class BackupManager;

// The list orders of the timeline, in the order the sort menu offers them.
enum class TimelineSortOrder { NewestFirst, OldestFirst, ProjectName, FileSize };

// What the Backup Timeline tab shows of the backup history: which projects the
// filter offers, the filtered and sorted records, and the user's selection.
// Holds values only; the view feeds it the history and the project names and
// asks it again after every change.
class BackupTimelineModel {
public:
    // A project filter choice: a project name, or none for all projects. The
    // all-projects choice is its own value, so a project may be called like
    // the all-projects text and still be chosen alone.
    using ProjectChoice = std::optional<QString>;

    static QList<TimelineSortOrder> sortOrders();
    // "newest_first", "oldest_first", "project_name", "file_size".
    static QString rawValue(TimelineSortOrder order);
    static std::optional<TimelineSortOrder> sortOrderFromRaw(const QString& raw);
    // The text of "timeline_sort_<raw value>".
    static QString displayName(TimelineSortOrder order);

    // ---- inputs
    // The history as the manager publishes it (newest first).
    void setHistory(QList<BackupRecord> history);
    // The names of the stored projects in store order (a null text for a
    // project without a name).
    void setProjectNames(QStringList names);

    // ---- header
    int totalCount() const { return int(m_history.size()); }
    int successfulCount() const;

    // ---- filter bar
    // The trimmed, non-empty stored project names, distinct, in case-sensitive
    // order; the history's project names when no project has a usable name.
    QStringList availableProjects() const;
    // All projects first, then availableProjects().
    QList<ProjectChoice> projectOptions() const;
    // "<name> (<count> backups)", counting the choice's records in the whole
    // history whatever the outcome filter says.
    QString optionLabel(const ProjectChoice& choice) const;

    ProjectChoice selectedProject() const { return m_selectedProject; }
    void setSelectedProject(const ProjectChoice& choice) { m_selectedProject = choice; }
    // Falls back to all projects when the chosen project is no longer offered
    // (deleted or renamed). Called whenever the history or the projects change.
    void validateSelectedProject();

    // none: every outcome; true: successful only; false: failed only.
    std::optional<bool> successFilter() const { return m_successFilter; }
    void setSuccessFilter(std::optional<bool> filter) { m_successFilter = filter; }
    TimelineSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(TimelineSortOrder order) { m_sortOrder = order; }

    // Whether the outcome switch and the sort group (16 px apart) share one
    // line of `width` pixels; else they stack in a column.
    static constexpr int filterRowSpacing = 16;
    static bool fitsOneRow(int width, int outcomeSwitchWidth, int sortGroupWidth);

    // ---- the list
    // The history narrowed to the chosen project and outcome, in the chosen
    // order; records that compare equal keep their history order.
    QList<BackupRecord> filteredBackups() const;

    // ---- selection (ids the filters hide stay selected)
    const QSet<QUuid>& selection() const { return m_selection; }
    bool isSelected(const QUuid& id) const { return m_selection.contains(id); }
    void toggleSelected(const QUuid& id);
    // False when nothing is listed.
    bool allVisibleSelected() const;
    // Deselects the listed records when all of them are selected, else
    // selects them all; never touches records that are not listed.
    void toggleSelectAll();
    // Deletes every selected record still in the manager's history (archive
    // included) and clears the selection. Ids whose record has gone are
    // passed over.
    void deleteSelectedBackups(BackupManager& backups);
    // Deletes the records with these ids that the history still holds; what a
    // confirmation window runs even when the view that opened it is gone.
    static void deleteBackups(BackupManager& backups, const QSet<QUuid>& ids);

private:
    QList<BackupRecord> m_history;
    QHash<QString, qint64> m_countByProject; // of m_history, for the menu's labels
    QStringList m_projectNames;
    ProjectChoice m_selectedProject;
    std::optional<bool> m_successFilter;
    TimelineSortOrder m_sortOrder = TimelineSortOrder::NewestFirst;
    QSet<QUuid> m_selection;
};

} // namespace wisp
