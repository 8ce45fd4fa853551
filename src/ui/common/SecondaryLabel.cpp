/*
 * Colours the label through a palette role instead of a fixed colour, so a palette change
 * recolours it.
 */
#include "ui/common/SecondaryLabel.h"

namespace wisp {

QLabel* secondaryLabel(const QString& text, Fonts::Style style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(style));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace wisp
