/*
 * Shows whether automatic backups are on and which type of schedule is chosen, and passes the
 * user's changes to the editor. Control runs in a loop: a widget calls the editor, the editor
 * changes the manager's configuration, and the manager's change signal leads to sync(), which sets
 * the widgets. The widgets therefore follow the manager, including changes made elsewhere.
 */
#include "ui/settings/ScheduleBasicCard.h"

#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/RadioRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

ScheduleBasicCard::ScheduleBasicCard(ScheduleManager& manager, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_basic_settings")), parent), m_manager(manager), m_editor(manager)
{
    setObjectName(QStringLiteral("scheduleBasicCard"));
    const QString enableText = localized(QStringLiteral("schedule_enable_auto_backup"));
    m_enabled = new QCheckBox(enableText, this);
    m_enabled->setObjectName(QStringLiteral("scheduleEnabled"));
    m_enabled->setAccessibleName(enableText);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_editor.setEnabled(on); });
    addWidget(m_enabled);

    m_typeChooser = new QWidget(this);
    m_typeChooser->setObjectName(QStringLiteral("scheduleTypeChooser"));
    auto* chooser = new QVBoxLayout(m_typeChooser);
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->setSpacing(12);
    chooser->addWidget(divider(m_typeChooser));
    chooser->addWidget(heading(localized(QStringLiteral("schedule_type_title")), m_typeChooser));
    // Makes the radio buttons exclusive across their separate rows.
    auto* group = new QButtonGroup(this);
    const struct {
        ScheduleType type;
        const char* title;
        const char* description;
        const char* name;
    } types[] = {
        {ScheduleType::timeBased, "schedule_time_based", "schedule_time_based_desc", "scheduleTypeTimeBased"},
        {ScheduleType::activityBased, "schedule_activity_based", "schedule_activity_based_desc",
         "scheduleTypeActivityBased"},
    };
    for (const auto& t : types) {
        auto* row = new RadioRow(localized(QLatin1String(t.title)), localized(QLatin1String(t.description)), m_typeChooser);
        row->button()->setObjectName(QLatin1String(t.name));
        group->addButton(row->button());
        // Copied for the lambda, because the table is local to the constructor and is gone by the
        // time a row is clicked.
        const ScheduleType type = t.type;
        connect(row, &RadioRow::clicked, this, [this, type] { m_editor.chooseType(type); });
        chooser->addWidget(row);
        m_typeRows.append({type, row});
    }
    addWidget(m_typeChooser);

    connect(&m_manager, &ScheduleManager::scheduleConfigChanged, this, &ScheduleBasicCard::sync);
    // Fills the widgets for the first time, since no change signal has arrived yet.
    sync();
}

void ScheduleBasicCard::sync()
{
    const ScheduleConfiguration& config = m_manager.scheduleConfig();
    {
        // Without the blocker, setChecked() would emit toggled and send the manager's own value
        // back through the editor as if the user had clicked.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.isEnabled);
    }
    // The types are hidden while backups are off, but the rows are still updated, so they are
    // right when shown again.
    m_typeChooser->setVisible(config.isEnabled);
    for (const auto& [type, row] : std::as_const(m_typeRows))
        row->setChecked(type == config.scheduleType);
}

} // namespace wisp
