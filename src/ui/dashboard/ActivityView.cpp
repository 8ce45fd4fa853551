#include "ui/dashboard/ActivityView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace wisp {

namespace {

// One total of the header: the number over its caption.
QLabel* addCounter(QHBoxLayout* row, const QString& objectName, const QString& captionKey, Tint tint, QWidget* parent)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    auto* number = new QLabel(parent);
    number->setObjectName(objectName);
    number->setFont(Fonts::font(Fonts::Style::Headline, QFont::Bold));
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = number->palette();
    p.setColor(QPalette::WindowText, tintColor(tint));
    number->setPalette(p);
    auto* caption = new QLabel(localized(captionKey), parent);
    caption->setFont(Fonts::font(Fonts::Style::Caption));
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    number->setAccessibleName(localized(captionKey));
    stack->addWidget(number);
    stack->addWidget(caption);
    row->addLayout(stack);
    return number;
}

} // namespace

ActivityView::ActivityView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent)
    , m_data(env.dataManager ? env.dataManager : &DataManager::shared())
    , m_backups(env.backupManager ? env.backupManager : &BackupManager::shared())
    , m_restores(env.rollbackManager ? env.rollbackManager : &RollbackManager::shared())
{
    setObjectName(QStringLiteral("activityView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("activityHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(Icons::pixmap(QStringLiteral("list.bullet.clipboard"), QSize(20, 20), tintColor(Tint::Blue),
                                  devicePixelRatioF()));
    auto* title = new QLabel(localized(QStringLiteral("activity_title")), header);
    title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    titleLine->addWidget(icon);
    titleLine->addWidget(title);
    titleLine->addStretch(1);
    auto* subtitle = new QLabel(localized(QStringLiteral("activity_subtitle")), header);
    subtitle->setFont(Fonts::font(Fonts::Style::Caption));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addLayout(titleLine);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);
    auto* counters = new QHBoxLayout;
    counters->setSpacing(16);
    m_total = addCounter(counters, QStringLiteral("totalActivities"), QStringLiteral("activity_total_activities"),
                         Tint::Blue, header);
    m_successful = addCounter(counters, QStringLiteral("successfulActivities"), QStringLiteral("activity_successful"),
                              Tint::Green, header);
    headerRow->addLayout(counters);
    column->addWidget(header);

    auto* barFrame = new QWidget(this);
    auto* barMargins = new QVBoxLayout(barFrame);
    barMargins->setContentsMargins(20, 8, 20, 8);
    m_filterBar = new ActivityFilterBar(barFrame);
    barMargins->addWidget(m_filterBar);
    column->addWidget(barFrame);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("activityList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage = new QWidget;
    m_listLayout = new QVBoxLayout(m_listPage);
    m_listLayout->setContentsMargins(20, 8, 20, 20);
    m_listLayout->setSpacing(8);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listPage);
    column->addWidget(m_scroll, 1);

    connect(m_filterBar, &ActivityFilterBar::filtersChanged, this, &ActivityView::applyFilters);
    connect(m_data, &DataManager::projectsChanged, this, &ActivityView::reload);
    connect(m_backups, &BackupManager::backupHistoryChanged, this, &ActivityView::reload);
    connect(m_restores, &RollbackManager::restoreHistoryChanged, this, &ActivityView::reload);
    reload();
}

QList<ActivityRowView*> ActivityView::rows() const
{
    QList<ActivityRowView*> all;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* row = qobject_cast<ActivityRowView*>(m_listLayout->itemAt(i)->widget()))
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
    m_model.setProjects(m_data->projects());
    m_model.setBackupHistory(m_backups->backupHistory());
    m_model.setRestoreHistory(m_restores->restoreHistory());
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
    m_total->setText(QString::number(m_model.totalActivities()));
    m_successful->setText(QString::number(m_model.successfulActivities()));
    for (ActivityRowView* row : rows()) {
        m_listLayout->removeWidget(row);
        delete row;
    }
    const QDateTime now = Clock::now();
    int index = 0;
    for (const ActivityRecord& record : m_model.allActivities()) {
        auto* row = new ActivityRowView(record, m_model.retryProject(record) != nullptr, now, m_listPage);
        connect(row, &ActivityRowView::retryRequested, this, [this, record] { retry(record); });
        m_listLayout->insertWidget(index++, row);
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
    m_scroll->verticalScrollBar()->setValue(0);
}

void ActivityView::retry(const ActivityRecord& record)
{
    const ProjectPtr project = m_model.retryProject(record);
    if (!project)
        return;
    // BackUpNow from the views kit
}

} // namespace wisp
