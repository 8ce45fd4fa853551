/*
 * Stacks the schedule cards in one scroll page and keeps the timing card in step with the schedule
 * type. The type is the one thing the view itself reads from the configuration: when the manager
 * reports a change, swapTimingCard() reads it again and shows either the time card or the activity
 * card.
 */
#include "ui/settings/BackupScheduleView.h"

#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/ScrollPage.h"
#include "ui/settings/ScheduleActivityCard.h"
#include "ui/settings/ScheduleBasicCard.h"
#include "ui/settings/ScheduleProjectsCard.h"
#include "ui/settings/ScheduleStatusCard.h"
#include "ui/settings/ScheduleTimeCard.h"
#include "ui/settings/ScheduleWorkHoursCard.h"

#include <QVBoxLayout>

namespace wisp {

BackupScheduleView::BackupScheduleView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_manager(required(env.scheduleManager))
{
    setObjectName(QStringLiteral("backupScheduleView"));
    setAccessibleName(localized(QStringLiteral("schedule_title")));
    // Used for the projects card alone, so it is not kept as a member.
    DataManager& data = required(env.dataManager);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ScrollPage(this);
    page->setObjectName(QStringLiteral("scheduleScroll"));
    outer->addWidget(page);
    QWidget* content = page->body();
    QVBoxLayout* column = page->column();
    column->setSpacing(20);
    column->addWidget(new ScheduleStatusCard(m_manager, content));
    column->addWidget(new ScheduleBasicCard(m_manager, content));
    // The time card and the activity card take turns in one place.
    m_timeCard = new ScheduleTimeCard(m_manager, content);
    m_activityCard = new ScheduleActivityCard(content);
    column->addWidget(m_timeCard);
    column->addWidget(m_activityCard);
    column->addWidget(new ScheduleWorkHoursCard(m_manager, content));
    column->addWidget(new ScheduleProjectsCard(m_manager, data, content));
    column->addStretch(1);

    connect(&m_manager, &ScheduleManager::scheduleConfigChanged, this, &BackupScheduleView::swapTimingCard);
    // The signal tells of changes only, so the first choice is made here.
    swapTimingCard();
}

void BackupScheduleView::swapTimingCard()
{
    const bool timeBased = m_manager.scheduleConfig().scheduleType == ScheduleType::timeBased;
    m_timeCard->setVisible(timeBased);
    // Every type other than timeBased gets the activity card. A hidden widget takes no room in the
    // layout, so the two can follow each other in the column.
    m_activityCard->setVisible(!timeBased);
}

} // namespace wisp
