/*
 * Edits when timed backups run. The constructor builds an interval menu, an only-if-changed box
 * and two alternative blocks, one for a daily hour and one for a weekly day and hour. A user's
 * choice goes straight to the editor, which is given the same manager; the card keeps no copy of
 * the values. sync() carries the stored configuration back into the controls, once at construction
 * and again on each scheduleConfigChanged, and decides which of the two blocks is visible.
 */
#include "ui/settings/ScheduleTimeCard.h"

#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/LabelledControl.h"
#include "ui/settings/ScheduleMenu.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Installs a margin-free column on `owner`, which must not have a layout yet, since a widget
// accepts only one. The owner then owns the layout.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The daily or weekly block: the heading, then a row led by the interval's
// name; the caller adds its menus. `block` gets the column; `leadLabel` the
// lead, which labels the row's first menu.
QHBoxLayout* timeRow(QWidget* block, const char* name, const QString& heading, const QString& lead, QLabel** leadLabel)
{
    // The object name is copied into a QString, so the literal passed in need not outlive the
    // call.
    block->setObjectName(QLatin1String(name));
    auto* blockColumn = column(block, 12);
    blockColumn->addWidget(SettingsCard::heading(heading, block));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    *leadLabel = SettingsCard::secondary(lead, block);
    // The label is handed back through `leadLabel`, which must not be null, because the menu it
    // describes does not exist until the caller makes it.
    row->addWidget(*leadLabel);
    blockColumn->addLayout(row);
    return row;
}

// One width range for the daily and the weekly hour menu, so the two look alike when one block
// replaces the other.
ScheduleMenu* hourMenu(QWidget* parent)
{
    auto* menu = new ScheduleMenu(ScheduleOptions::hours(), parent);
    menu->setMinimumWidth(120);
    menu->setMaximumWidth(150);
    return menu;
}

} // namespace

ScheduleTimeCard::ScheduleTimeCard(ScheduleManager& manager, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_time_settings")), parent), m_manager(manager), m_editor(manager)
{
    setObjectName(QStringLiteral("scheduleTimeCard"));
    const QString intervalTitle = localized(QStringLiteral("schedule_backup_interval"));
    auto* intervalBlock = new QWidget(this);
    auto* intervalColumn = column(intervalBlock, 8);
    intervalColumn->addWidget(heading(intervalTitle, intervalBlock));
    auto* intervalRow = new QHBoxLayout;
    intervalRow->setSpacing(12);
    auto* intervalLabel = new QLabel(intervalTitle, intervalBlock); // the menu's own title
    intervalRow->addWidget(intervalLabel);
    m_interval = new ScheduleMenu(ScheduleOptions::intervals(), intervalBlock);
    labelControl(intervalLabel, m_interval, QStringLiteral("scheduleInterval"));
    // Menu values are plain integers that stand for TimeInterval members: the cast here and the
    // int() in sync() are each other's reverse, so the option values must match the enum.
    connect(m_interval, &ScheduleMenu::valueChosen, this,
            [this](int value) { m_editor.setTimeInterval(TimeInterval(value)); });
    intervalRow->addWidget(m_interval);
    intervalRow->addStretch(1);
    intervalColumn->addLayout(intervalRow);
    addWidget(intervalBlock);

    auto* changedBlock = new QWidget(this);
    auto* changedColumn = column(changedBlock, 6);
    const QString onlyIfChanged = localized(QStringLiteral("schedule_only_if_changed"));
    m_onlyIfChanged = new QCheckBox(onlyIfChanged, changedBlock);
    m_onlyIfChanged->setObjectName(QStringLiteral("scheduleOnlyIfChanged"));
    m_onlyIfChanged->setAccessibleName(onlyIfChanged);
    connect(m_onlyIfChanged, &QCheckBox::toggled, this, [this](bool on) { m_editor.setOnlyBackupWhenChanged(on); });
    changedColumn->addWidget(m_onlyIfChanged);
    changedColumn->addWidget(caption(localized(QStringLiteral("schedule_only_if_changed_desc")), changedBlock));
    addWidget(changedBlock);

    const QString timeTitle = localized(QStringLiteral("schedule_backup_time"));
    // Both blocks are always built and only shown or hidden later, so sync() can set their menus
    // whichever interval is chosen.
    m_daily = new QWidget(this);
    QLabel* dailyLead = nullptr;
    QHBoxLayout* dailyRow =
        timeRow(m_daily, "scheduleDailyRow", timeTitle, localized(QStringLiteral("schedule_daily")), &dailyLead);
    m_dailyHour = hourMenu(m_daily);
    // The lead label reads as the interval's name, so the block's time title is passed as well for
    // the hour menu.
    labelControl(dailyLead, m_dailyHour, QStringLiteral("scheduleDailyHour"), timeTitle);
    connect(m_dailyHour, &ScheduleMenu::valueChosen, this, [this](int hour) { m_editor.setDailyBackupTime(hour); });
    dailyRow->addWidget(m_dailyHour);
    dailyRow->addWidget(secondary(localized(QStringLiteral("schedule_execute_backup")), m_daily));
    dailyRow->addStretch(1);
    addWidget(m_daily);

    m_weekly = new QWidget(this);
    QLabel* weeklyLead = nullptr;
    QHBoxLayout* weeklyRow = timeRow(m_weekly, "scheduleWeeklyRow", timeTitle,
                                     localized(QStringLiteral("schedule_weekly")), &weeklyLead);
    // The lead label sits before the day menu here, and the hour menu further along the row gets a
    // label of its own.
    m_weeklyDay = new ScheduleMenu(ScheduleOptions::days(), m_weekly);
    labelControl(weeklyLead, m_weeklyDay, QStringLiteral("scheduleWeeklyDay"),
                 localized(QStringLiteral("schedule_work_days")));
    m_weeklyDay->setMinimumWidth(100);
    connect(m_weeklyDay, &ScheduleMenu::valueChosen, this, [this](int day) { m_editor.setWeeklyBackupDay(day); });
    weeklyRow->addWidget(m_weeklyDay);
    QLabel* weeklyTime = secondary(localized(QStringLiteral("schedule_time")), m_weekly);
    weeklyRow->addWidget(weeklyTime);
    m_weeklyHour = hourMenu(m_weekly);
    labelControl(weeklyTime, m_weeklyHour, QStringLiteral("scheduleWeeklyHour"));
    connect(m_weeklyHour, &ScheduleMenu::valueChosen, this, [this](int hour) { m_editor.setWeeklyBackupTime(hour); });
    weeklyRow->addWidget(m_weeklyHour);
    weeklyRow->addWidget(secondary(localized(QStringLiteral("schedule_execute_backup")), m_weekly));
    weeklyRow->addStretch(1);
    addWidget(m_weekly);

    // Connected after all the controls exist, because sync() uses every one of them without a null
    // check.
    connect(&m_manager, &ScheduleManager::scheduleConfigChanged, this, &ScheduleTimeCard::sync);
    sync();
}

// Copies the stored configuration into the controls. Changes made elsewhere arrive here too,
// through the manager's signal.
void ScheduleTimeCard::sync()
{
    const ScheduleConfiguration& config = m_manager.scheduleConfig();
    m_interval->setValue(int(config.timeInterval));
    {
        // setChecked() emits toggled when the state changes, which would send the value just read
        // back to the editor as if the user had clicked. The block ends with this scope.
        const QSignalBlocker blocker(m_onlyIfChanged);
        m_onlyIfChanged->setChecked(config.onlyBackupWhenChanged);
    }
    m_dailyHour->setValue(int(config.dailyBackupTime));
    m_weeklyDay->setValue(int(config.weeklyBackupDay));
    m_weeklyHour->setValue(int(config.weeklyBackupTime));
    // At most one block shows: daily hides the weekly one and the reverse, and any other interval
    // hides both. The hidden menus still hold the stored values.
    m_daily->setVisible(config.timeInterval == TimeInterval::daily);
    m_weekly->setVisible(config.timeInterval == TimeInterval::weekly);
}

} // namespace wisp
