#pragma once

#include "ui/settings/ScheduleOptions.h"

#include <QComboBox>

namespace wisp {

// A pop-up menu of schedule options that reports the value the user chose.
// Its label names it (labelControl).
class ScheduleMenu : public QComboBox {
    Q_OBJECT
public:
    explicit ScheduleMenu(const QList<ScheduleOption>& options, QWidget* parent = nullptr);

    // Shows `value` (nothing selected when it is not offered) without
    // reporting a choice.
    void setValue(int value);

signals:
    void valueChosen(int value);
};

} // namespace wisp
