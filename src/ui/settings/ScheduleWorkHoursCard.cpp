/*
 * Edits the hours and weekdays in which scheduled backups may run, treating the two differently.
 * The hour menus hold no state of their own here: choices go to the editor, and syncHours()
 * refreshes them whenever the configuration changes. The days live in m_localDays, loaded from the
 * manager each time the card is shown, changed by toggleDay() and written out as a whole set.
 * showDays() paints that set onto the boxes.
 */
#include "ui/settings/ScheduleWorkHoursCard.h"

#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/LabelledControl.h"
#include "ui/settings/ScheduleMenu.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

ScheduleWorkHoursCard::ScheduleWorkHoursCard(ScheduleManager& manager, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_work_hours")), parent), m_manager(manager), m_editor(manager)
{
    setObjectName(QStringLiteral("scheduleWorkHoursCard"));
    addWidget(caption(localized(QStringLiteral("schedule_work_hours_desc")), this));

    auto* hours = new QGridLayout;
    hours->setHorizontalSpacing(12);
    hours->setVerticalSpacing(8);
    const QString from = localized(QStringLiteral("schedule_from"));
    const QString to = localized(QStringLiteral("schedule_to"));
    m_start = new ScheduleMenu(ScheduleOptions::hours(), this);
    m_start->setMinimumWidth(100);
    // The end runs to 24:00, so a work day can include its last hour.
    m_end = new ScheduleMenu(ScheduleOptions::hours(true), this);
    m_end->setMinimumWidth(100);
    auto* fromLabel = new QLabel(from, this);
    labelControl(fromLabel, m_start, QStringLiteral("scheduleWorkHoursStart"));
    auto* toLabel = new QLabel(to, this);
    labelControl(toLabel, m_end, QStringLiteral("scheduleWorkHoursEnd"));
    hours->addWidget(fromLabel, 0, 0);
    hours->addWidget(m_start, 0, 1);
    hours->addWidget(toLabel, 1, 0);
    hours->addWidget(m_end, 1, 1);
    hours->setColumnStretch(2, 1);
    addLayout(hours);
    // Each end is written by itself, with no comparison between them, so a start at or after the
    // end can be chosen.
    connect(m_start, &ScheduleMenu::valueChosen, this, [this](int hour) { m_editor.setWorkHoursStart(hour); });
    connect(m_end, &ScheduleMenu::valueChosen, this, [this](int hour) { m_editor.setWorkHoursEnd(hour); });

    auto* daysBlock = new QVBoxLayout;
    daysBlock->setSpacing(8);
    daysBlock->addWidget(heading(localized(QStringLiteral("schedule_work_days")), this));
    auto* days = new QHBoxLayout;
    days->setSpacing(12);
    // Boxes are stored in the order of the options. showDays() finds a day by position plus one
    // while toggleDay() gets the option's value, so the list must run 1, 2, 3 and so on.
    for (const ScheduleOption& option : ScheduleOptions::days()) {
        auto* box = new QCheckBox(option.label, this);
        box->setObjectName(QStringLiteral("scheduleWorkDay%1").arg(option.value));
        box->setAccessibleName(option.label);
        // Copied for the lambda, which outlives both the loop variable and the list of options.
        const int day = option.value;
        connect(box, &QCheckBox::toggled, this, [this, day](bool on) { toggleDay(day, on); });
        days->addWidget(box);
        m_days << box;
    }
    days->addStretch(1);
    daysBlock->addLayout(days);
    addLayout(daysBlock);

    // Only the hours follow configuration changes. The day boxes keep the local set until the card
    // is shown again.
    connect(&m_manager, &ScheduleManager::scheduleConfigChanged, this, &ScheduleWorkHoursCard::syncHours);
    // The day boxes stay unticked until the first showEvent() loads the stored days.
    syncHours();
}

void ScheduleWorkHoursCard::showEvent(QShowEvent* event)
{
    SettingsCard::showEvent(event);
    // Each showing starts from the stored days; a set that is not empty is
    // written back once (unchanged).
    m_localDays = m_manager.scheduleConfig().workDays;
    // Needs m_localDays loaded first, as it reads nothing else.
    showDays();
    if (!m_localDays.empty())
        m_editor.writeWorkDays(m_localDays);
}

void ScheduleWorkHoursCard::syncHours()
{
    const ScheduleConfiguration& config = m_manager.scheduleConfig();
    m_start->setValue(int(config.workHoursStart));
    m_end->setValue(int(config.workHoursEnd));
}

void ScheduleWorkHoursCard::showDays()
{
    for (int i = 0; i < m_days.size(); ++i) {
        // Keeps setChecked() from emitting toggled, which would call toggleDay() and write the set
        // once for each box that changes.
        const QSignalBlocker blocker(m_days[i]);
        // Days count from 1 and boxes from 0: box 0 shows day 1, and box 6 shows day 7.
        m_days[i]->setChecked(m_localDays.count(i + 1) > 0);
    }
}

void ScheduleWorkHoursCard::toggleDay(int day, bool on)
{
    if (on)
        m_localDays.insert(day);
    else
        m_localDays.erase(day);
    // The whole set is written after each click, including an empty one when the last day is
    // unticked. Inserting a day already present or erasing an absent one leaves the set as it was.
    m_editor.writeWorkDays(m_localDays);
}

} // namespace wisp
