/*
 * Shows the merged backup and restore histories as a filtered list whose rows are made on demand.
 * A change in a manager enters through reload(), which refills m_model, then render() updates the
 * totals and m_all. A change in the filter bar enters through applyFilters() and leaves those
 * alone. Both paths end in showMatchingRows(), which copies the kept records to m_shown and resets
 * m_rows; makeRow() then reads m_shown by index.
 */
#include "ui/dashboard/ActivityView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/LazyRows.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "util/Clock.h"

#include <QVBoxLayout>

namespace wisp {

// The data, backup and rollback managers in `env` are used without a null check, here and in
// reload(), so all three must be set.
ActivityView::ActivityView(const ViewEnvironment& env, QWidget* parent, BackupStarter* starter)
    : QWidget(parent)
    , m_env(env)
    , m_backUpNow(new BackUpNow(env, BackUpNow::Caller::Row, starter, this))
{
    setObjectName(QStringLiteral("activityView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new TabHeader(QStringLiteral("list.bullet.clipboard"), localized(QStringLiteral("activity_title")),
                             localized(QStringLiteral("activity_subtitle")), this);
    m_header->setObjectName(QStringLiteral("activityHeader"));
    // Creates the counters at positions 0 and 1 with a placeholder zero; render() later writes the
    // totals to the same positions.
    m_header->setCounter(0, QStringLiteral("0"), localized(QStringLiteral("activity_total_activities")), Tint::Blue);
    m_header->setCounter(1, QStringLiteral("0"), localized(QStringLiteral("activity_successful")), Tint::Green);
    column->addWidget(m_header);

    // The bar stays put above the list (it never covers rows).
    auto* barFrame = new QWidget(this);
    auto* barMargins = new QVBoxLayout(barFrame);
    barMargins->setContentsMargins(20, 8, 20, 4);
    m_filterBar = new ActivityFilterBar(barFrame);
    barMargins->addWidget(m_filterBar);
    column->addWidget(barFrame);

    // Every showing glides the list back to its top.
    m_list = new ScrollPage(this);
    m_list->setObjectName(QStringLiteral("activityList"));
    m_rows = new LazyRows(m_list->body());
    m_rows->setSpacing(8);
    // Set before the first reload(), whose reset gives the rows their count. The index passed in
    // counts within m_shown, not m_all.
    m_rows->setFactory([this](int index, QWidget* parent) { return makeRow(index, parent); });
    m_list->column()->addWidget(m_rows);
    m_list->column()->addStretch(1);
    column->addWidget(m_list, 1);

    connect(m_filterBar, &ActivityFilterBar::filtersChanged, this, &ActivityView::applyFilters);
    connect(m_env.dataManager, &DataManager::projectsChanged, this, &ActivityView::reload);
    connect(m_env.backupManager, &BackupManager::backupHistoryChanged, this, &ActivityView::reload);
    connect(m_env.rollbackManager, &RollbackManager::restoreHistoryChanged, this, &ActivityView::reload);
    // Comes last because it writes to the header, the filter bar and the rows created above.
    reload();
}

QList<ActivityRowView*> ActivityView::rows() const
{
    QList<ActivityRowView*> made;
    // The cast holds because makeRow(), the factory set in the constructor, returns nothing but
    // ActivityRowView.
    for (QWidget* row : m_rows->madeRows())
        made.append(static_cast<ActivityRowView*>(row));
    return made;
}

void ActivityView::reload()
{
    m_model.setProjects(m_env.dataManager->projects());
    m_model.setBackupHistory(m_env.backupManager->backupHistory());
    m_model.setRestoreHistory(m_env.rollbackManager->restoreHistory());
    // Runs once the new projects and histories are in, and before the bar is given the project
    // filter, so the bar shows the value the model ended up with.
    m_model.validateProjectFilter();
    m_filterBar->setProjectNames(m_model.projectNames(), m_model.projectFilter());
    render();
}

void ActivityView::applyFilters()
{
    // All five values are read again whichever one changed. The header totals stay as they are,
    // since render() is not called.
    m_model.setSearchText(m_filterBar->searchText());
    m_model.setProjectFilter(m_filterBar->projectValue());
    m_model.setTypeFilter(m_filterBar->typeValue());
    m_model.setTimeFilter(m_filterBar->timeValue());
    m_model.setStatusFilter(m_filterBar->statusValue());
    showMatchingRows();
}

void ActivityView::render()
{
    m_header->setCounterValue(0, QString::number(m_model.totalActivities()));
    m_header->setCounterValue(1, QString::number(m_model.successfulActivities()));
    m_all = m_model.allActivities();
    showMatchingRows();
}

// A change of filter narrows the merged histories again; only the rows in
// view are made.
void ActivityView::showMatchingRows()
{
    // One instant serves the whole pass. Rows made later, while scrolling, use it too, so their
    // ages agree with the time filter that let them in.
    m_rowsNow = Clock::now();
    m_shown.clear();
    for (const ActivityRecord& record : std::as_const(m_all)) {
        if (m_model.keeps(record, m_rowsNow))
            m_shown.append(record);
    }
    // Must follow the filling of m_shown: the new count is only valid for the finished list.
    m_rows->reset(int(m_shown.size()));
}

QWidget* ActivityView::makeRow(int index, QWidget* parent)
{
    const ActivityRecord& record = m_shown.at(index);
    auto* row = new ActivityRowView(record, m_model.retryProject(record) != nullptr, m_rowsNow,
                                    required(m_env.fileRevealer), parent);
    // The lambda holds its own copy of the record, because m_shown is cleared and refilled while
    // rows may still exist.
    connect(row, &ActivityRowView::retryRequested, this, [this, record] { retry(record); });
    return row;
}

void ActivityView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showMatchingRows(); // fresh ages, and the time filters measured now
}

// The failed backup's project is backed up again as its row's button would
// (asking for a description when the project wants one); the new record
// arrives through the history.
void ActivityView::retry(const ActivityRecord& record)
{
    // Looked up again at the click: if no project matches any more, nothing happens.
    if (const ProjectPtr project = m_model.retryProject(record))
        m_backUpNow->trigger(project);
}

} // namespace wisp
