#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/ScheduleEditor.h"

class QCheckBox;

namespace wisp {

class RadioRow;
class ScheduleManager;

// Automatic backups on or off, and the schedule's type.
class ScheduleBasicCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScheduleBasicCard(ScheduleManager& manager, QWidget* parent = nullptr);

private:
    void sync();

    ScheduleManager& m_manager;
    ScheduleEditor m_editor;
    QCheckBox* m_enabled = nullptr;
    QWidget* m_typeChooser = nullptr;
    QList<QPair<ScheduleType, RadioRow*>> m_typeRows;
};

} // namespace wisp
