#include "ui/dashboard/ActivityView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "util/Clock.h"

#include <QVBoxLayout>

namespace wisp {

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
    m_list->column()->setSpacing(8);
    m_rows = m_list->column();
    m_rows->addStretch(1);
    column->addWidget(m_list, 1);

    connect(m_filterBar, &ActivityFilterBar::filtersChanged, this, &ActivityView::applyFilters);
    connect(m_env.dataManager, &DataManager::projectsChanged, this, &ActivityView::reload);
    connect(m_env.backupManager, &BackupManager::backupHistoryChanged, this, &ActivityView::reload);
    connect(m_env.rollbackManager, &RollbackManager::restoreHistoryChanged, this, &ActivityView::reload);
    reload();
}

QList<ActivityRowView*> ActivityView::rows() const
{
    QList<ActivityRowView*> all;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<ActivityRowView*>(m_rows->itemAt(i)->widget()))
            all.append(row);
    }
    return all;
}

QList<ActivityRowView*> ActivityView::shownRows() const
{
    QList<ActivityRowView*> shown;
    for (ActivityRowView* row : rows()) {
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

void ActivityView::reload()
{
    m_model.setProjects(m_env.dataManager->projects());
    m_model.setBackupHistory(m_env.backupManager->backupHistory());
    m_model.setRestoreHistory(m_env.rollbackManager->restoreHistory());
    m_model.validateProjectFilter();
    m_filterBar->setProjectNames(m_model.projectNames(), m_model.projectFilter());
    render();
}

void ActivityView::applyFilters()
{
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
    for (ActivityRowView* row : rows()) {
        m_rows->removeWidget(row);
        delete row;
    }
    const QDateTime now = Clock::now();
    int index = 0;
    for (const ActivityRecord& record : m_model.allActivities()) {
        auto* row = new ActivityRowView(record, m_model.retryProject(record) != nullptr, now, m_list->body());
        connect(row, &ActivityRowView::retryRequested, this, [this, record] { retry(record); });
        m_rows->insertWidget(index++, row);
    }
    showMatchingRows();
}

// The filters only take rows away, so a change of filter shows or hides the
// rows already built.
void ActivityView::showMatchingRows()
{
    const QDateTime now = Clock::now();
    for (ActivityRowView* row : rows())
        row->setVisible(m_model.keeps(row->record(), now));
}

void ActivityView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QDateTime now = Clock::now();
    for (ActivityRowView* row : rows())
        row->refreshAge(now);
    showMatchingRows();
}

// The failed backup's project is backed up again as its row's button would
// (asking for a description when the project wants one); the new record
// arrives through the history.
void ActivityView::retry(const ActivityRecord& record)
{
    if (const ProjectPtr project = m_model.retryProject(record))
        m_backUpNow->trigger(project);
}

} // namespace wisp
