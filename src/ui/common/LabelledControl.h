#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace wisp {

// Ties a control (a menu, a text field) to the label shown beside it: the
// label becomes its buddy, so a screen reader names the control by the label
// and reads a menu's value with it; the control gets `objectName` and an
// accessible name, the label's text unless `accessibleName` says otherwise.
void labelControl(QLabel* label, QWidget* control, const QString& objectName, const QString& accessibleName = {});

} // namespace wisp
