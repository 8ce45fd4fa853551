/*
 * Fills a combo box with labelled integers and reports only the user's picks, since activated is
 * not emitted for changes made in code.
 */
#include "ui/settings/ScheduleMenu.h"

#include <QSignalBlocker>

namespace wisp {

ScheduleMenu::ScheduleMenu(const QList<ScheduleOption>& options, QWidget* parent)
    : QComboBox(parent)
{
    for (const ScheduleOption& option : options)
        addItem(option.label, option.value);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) { emit valueChosen(itemData(index).toInt()); });
}

void ScheduleMenu::setValue(int value)
{
    const QSignalBlocker blocker(this);
    // findData() returns -1 for an unknown value, which clears the selection.
    setCurrentIndex(findData(value));
}

} // namespace wisp
