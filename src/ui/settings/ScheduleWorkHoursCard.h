#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/ScheduleEditor.h"

#include <set>

class QCheckBox;

namespace wisp {

class ScheduleManager;
class ScheduleMenu;

// The hours and days outside which scheduled backups do not run.
class ScheduleWorkHoursCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScheduleWorkHoursCard(ScheduleManager& manager, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncHours();
    void showDays();
    void toggleDay(int day, bool on);

    ScheduleManager& m_manager;
    ScheduleEditor m_editor;
    ScheduleMenu* m_start = nullptr;
    ScheduleMenu* m_end = nullptr;
    QList<QCheckBox*> m_days; // Monday first
    std::set<qint64> m_localDays;
};

} // namespace wisp
