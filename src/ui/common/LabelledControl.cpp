/*
 * Names are copied once here, so a later change of the label's text does not reach the control's
 * accessible name.
 */
#include "ui/common/LabelledControl.h"

#include <QLabel>
#include <QWidget>

namespace wisp {

void labelControl(QLabel* label, QWidget* control, const QString& objectName, const QString& accessibleName)
{
    label->setBuddy(control);
    control->setObjectName(objectName);
    control->setAccessibleName(accessibleName.isEmpty() ? label->text() : accessibleName);
}

} // namespace wisp
