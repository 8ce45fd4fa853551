#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/DailyGoalModel.h"

class QDoubleSpinBox;
class QLineEdit;

namespace wisp {

// The daily coding goal: typed hours and a half-hour stepper.
class SettingsDailyGoalCard : public SettingsCard {
    Q_OBJECT
public:
    explicit SettingsDailyGoalCard(UserDefaults& defaults, QWidget* parent = nullptr);

private:
    void show();

    DailyGoalModel m_model;
    QLineEdit* m_field = nullptr;
    QDoubleSpinBox* m_stepper = nullptr;
};

} // namespace wisp
