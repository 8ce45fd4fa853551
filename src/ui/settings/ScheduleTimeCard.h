#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/ScheduleEditor.h"

class QCheckBox;

namespace wisp {

class ScheduleManager;
class ScheduleMenu;

// The interval, only-if-changed, and the hour (and day) of a daily or weekly run.
class ScheduleTimeCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScheduleTimeCard(ScheduleManager& manager, QWidget* parent = nullptr);

private:
    void sync();

    ScheduleManager& m_manager;
    ScheduleEditor m_editor;
    ScheduleMenu* m_interval = nullptr;
    QCheckBox* m_onlyIfChanged = nullptr;
    QWidget* m_daily = nullptr;
    ScheduleMenu* m_dailyHour = nullptr;
    QWidget* m_weekly = nullptr;
    ScheduleMenu* m_weeklyDay = nullptr;
    ScheduleMenu* m_weeklyHour = nullptr;
};

} // namespace wisp
