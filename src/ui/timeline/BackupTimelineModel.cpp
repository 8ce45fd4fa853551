/*
 * Turns the stored history, project names and filter settings into what the timeline shows, and
 * carries out deletions through the manager. The setters only store values, apart from the
 * per-project counts that setHistory() rebuilds; lists and totals are computed on each call. After
 * new history or project names, validateSelectedProject() has to run before the list is read, or a
 * vanished project would still filter it. filteredBackups() is the base for select-all, so that
 * acts on just what the filters let through.
 */
#include "ui/timeline/BackupTimelineModel.h"

#include "backup/BackupManager.h"
#include "store/CountedText.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

#include <algorithm>

namespace wisp {

namespace {

// Takes its own copy, so removing duplicates and sorting in place leave the caller's list alone.
// The comparison goes by character code, which puts "Zoo" before "apple".
QStringList distinctSorted(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return names;
}

} // namespace

// The single list behind the sort menu's positions and sortOrderFromRaw(). A new enumerator is
// neither offered nor recognised until it is added here.
QList<TimelineSortOrder> BackupTimelineModel::sortOrders()
{
    return {TimelineSortOrder::NewestFirst, TimelineSortOrder::OldestFirst, TimelineSortOrder::ProjectName,
            TimelineSortOrder::FileSize};
}

// These texts are also the endings of the translation keys used by displayName(), so changing one
// changes the key that is looked up. The switch has no default, which lets compilers warn about an
// enumerator without a case.
QString BackupTimelineModel::rawValue(TimelineSortOrder order)
{
    switch (order) {
    case TimelineSortOrder::NewestFirst:
        return QStringLiteral("newest_first");
    case TimelineSortOrder::OldestFirst:
        return QStringLiteral("oldest_first");
    case TimelineSortOrder::ProjectName:
        return QStringLiteral("project_name");
    case TimelineSortOrder::FileSize:
        return QStringLiteral("file_size");
    }
    return {};
}

// Compares exactly, including case; an unknown or empty text gives no order, and the caller picks
// the fallback.
std::optional<TimelineSortOrder> BackupTimelineModel::sortOrderFromRaw(const QString& raw)
{
    for (const TimelineSortOrder order : sortOrders()) {
        if (rawValue(order) == raw)
            return order;
    }
    return std::nullopt;
}

QString BackupTimelineModel::displayName(TimelineSortOrder order)
{
    return localized(QStringLiteral("timeline_sort_") + rawValue(order));
}

// Counting once here lets optionLabel() answer from the hash instead of walking the history for
// each project in the menu. The selection and the chosen project are left as they are.
void BackupTimelineModel::setHistory(QList<BackupRecord> history)
{
    m_history = std::move(history);
    m_countByProject.clear();
    for (const BackupRecord& record : std::as_const(m_history))
        ++m_countByProject[record.projectName];
}

void BackupTimelineModel::setProjectNames(QStringList names) { m_projectNames = std::move(names); }

int BackupTimelineModel::successfulCount() const
{
    return int(std::count_if(m_history.cbegin(), m_history.cend(), [](const BackupRecord& r) { return r.success; }));
}

QStringList BackupTimelineModel::availableProjects() const
{
    QStringList names;
    for (const QString& name : m_projectNames) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.append(trimmed);
    }
    // Reached when no stored name survives trimming, for instance with "" and "  " only. One
    // usable stored name is enough to keep the history's names out.
    if (names.isEmpty()) {
        for (const BackupRecord& record : m_history)
            names.append(record.projectName);
    }
    return distinctSorted(names);
}

QList<BackupTimelineModel::ProjectChoice> BackupTimelineModel::projectOptions() const
{
    // This is a list of one choice that holds no value, not an empty list; position 0 therefore
    // means all projects.
    QList<ProjectChoice> options{std::nullopt};
    for (const QString& name : availableProjects())
        options.append(name);
    return options;
}

QString BackupTimelineModel::optionLabel(const ProjectChoice& choice) const
{
    // A project without records is missing from the hash and counts as 0.
    const qint64 count = choice ? m_countByProject.value(*choice, 0) : m_history.size();
    const QString name = choice ? *choice : localized(QStringLiteral("all_projects"));
    return format(countedPattern(QStringLiteral("%@ (%lld backups)"), count), name, count);
}

void BackupTimelineModel::validateSelectedProject()
{
    // An empty name is dropped even if the history's names include one, as it would show as a
    // blank choice.
    if (m_selectedProject && (m_selectedProject->isEmpty() || !availableProjects().contains(*m_selectedProject)))
        m_selectedProject.reset();
}

bool BackupTimelineModel::fitsOneRow(int width, int outcomeSwitchWidth, int sortGroupWidth)
{
    // An exact fit counts: 300 + 16 + 444 = 760 fits in 760, but not in 759.
    return outcomeSwitchWidth + filterRowSpacing + sortGroupWidth <= width;
}

QList<BackupRecord> BackupTimelineModel::filteredBackups() const
{
    // Positions are filtered and sorted, not the records (each carries its
    // configuration): a long history is copied once at most, and not at all
    // when every record is listed in history order (the list then shares the
    // history's data).
    QList<qsizetype> kept;
    kept.reserve(m_history.size());
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        const BackupRecord& record = m_history[i];
        if (m_selectedProject && record.projectName != *m_selectedProject)
            continue;
        // The filter is tested for presence first, then for its value; a stored false means failed
        // only and must not be read as no filter.
        if (m_successFilter && record.success != *m_successFilter)
            continue;
        kept.append(i);
    }
    // The comparators take records while `kept` holds positions, so this wrapper looks the records
    // up. The sort has to be stable, or records with equal timestamps, names or sizes could change
    // places between calls.
    auto sortBy = [this, &kept](auto before) {
        std::stable_sort(kept.begin(), kept.end(),
                         [this, &before](qsizetype a, qsizetype b) { return before(m_history[a], m_history[b]); });
    };
    switch (m_sortOrder) {
    case TimelineSortOrder::NewestFirst:
        sortBy([](const BackupRecord& a, const BackupRecord& b) { return a.timestamp > b.timestamp; });
        break;
    case TimelineSortOrder::OldestFirst:
        sortBy([](const BackupRecord& a, const BackupRecord& b) { return a.timestamp < b.timestamp; });
        break;
    case TimelineSortOrder::ProjectName:
        sortBy([](const BackupRecord& a, const BackupRecord& b) {
            return QString::compare(a.projectName, b.projectName, Qt::CaseSensitive) < 0;
        });
        break;
    case TimelineSortOrder::FileSize:
        sortBy([](const BackupRecord& a, const BackupRecord& b) { return a.fileSize > b.fileSize; });
        break;
    }
    // Equal sizes mean nothing was filtered out; then each position must equal its index. With
    // three records, 0, 1, 2 returns the history itself, while 2, 1, 0 fails at the first
    // comparison and ends the loop.
    bool inHistoryOrder = kept.size() == m_history.size();
    for (qsizetype i = 0; inHistoryOrder && i < kept.size(); ++i)
        inHistoryOrder = kept[i] == i;
    if (inHistoryOrder)
        return m_history;
    QList<BackupRecord> rows;
    rows.reserve(kept.size());
    for (const qsizetype i : std::as_const(kept))
        rows.append(m_history[i]);
    return rows;
}

void BackupTimelineModel::toggleSelected(const QUuid& id)
{
    // remove() tells whether the id was present, so a single lookup decides between deselecting
    // and inserting.
    if (!m_selection.remove(id))
        m_selection.insert(id);
}

bool BackupTimelineModel::allVisibleSelected() const
{
    const QList<BackupRecord> visible = filteredBackups();
    // all_of is true for an empty list, hence the separate check for emptiness.
    return !visible.isEmpty()
        && std::all_of(visible.cbegin(), visible.cend(), [&](const BackupRecord& r) { return isSelected(r.id); });
}

void BackupTimelineModel::toggleSelectAll()
{
    const QList<BackupRecord> visible = filteredBackups();
    // Decided once before the loop, because the loop changes the selection being tested. If A is
    // selected and B is not, both end up selected, and the next call deselects both. An empty list
    // gives true here, but the loop then has nothing to do.
    const bool deselect =
        std::all_of(visible.cbegin(), visible.cend(), [&](const BackupRecord& r) { return isSelected(r.id); });
    for (const BackupRecord& record : visible) {
        if (deselect)
            m_selection.remove(record.id);
        else
            m_selection.insert(record.id);
    }
}

void BackupTimelineModel::deleteSelectedBackups(BackupManager& backups)
{
    // The ids are copied and the selection emptied before the first deletion, so anything that
    // reads this model while the history is being republished no longer sees the doomed records as
    // selected.
    const QSet<QUuid> ids = m_selection;
    m_selection.clear();
    deleteBackups(backups, ids);
}

void BackupTimelineModel::deleteBackups(BackupManager& backups, const QSet<QUuid>& ids)
{
    // Each deletion republishes the history (and may feed a model anew), so
    // every id is looked up in the manager's history as it stands then.
    for (const QUuid& id : ids) {
        const QList<BackupRecord>& history = backups.backupHistory();
        const auto found =
            std::find_if(history.cbegin(), history.cend(), [&](const BackupRecord& r) { return r.id == id; });
        if (found != history.cend()) {
            // A copy is needed: `found` points into the history that deleteBackup() changes, so a
            // reference could dangle during the call.
            const BackupRecord record = *found;
            backups.deleteBackup(record);
        }
    }
}

} // namespace wisp
