#pragma once

#include "ui/common/Fonts.h"

#include <QLabel>

namespace wisp {

// A plain label in a text style and the secondary text colour (the palette's
// placeholder text, so it follows light and dark).
QLabel* secondaryLabel(const QString& text, Fonts::Style style, QWidget* parent);

} // namespace wisp
