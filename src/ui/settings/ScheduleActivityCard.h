#pragma once

#include "ui/common/SettingsCard.h"

namespace wisp {

// What starts an activity-based backup: a git commit, always on.
class ScheduleActivityCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScheduleActivityCard(QWidget* parent = nullptr);
};

} // namespace wisp
