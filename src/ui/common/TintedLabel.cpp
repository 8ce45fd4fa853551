/*
 * Colours a label by writing the tint, or the secondary text colour, into its own palette, and
 * does so again when the tint or the surrounding palette changes.
 */
#include "ui/common/TintedLabel.h"

#include <QEvent>

namespace wisp {

TintedLabel::TintedLabel(std::optional<Tint> tint, QWidget* parent) : QLabel(parent), m_tint(tint)
{
    applyColor();
}

TintedLabel::TintedLabel(const QString& text, std::optional<Tint> tint, Fonts::Style style, QWidget* parent)
    : QLabel(text, parent), m_tint(tint)
{
    setFont(Fonts::font(style));
    applyColor();
}

void TintedLabel::setTint(std::optional<Tint> tint)
{
    // An unchanged tint returns early, which saves two palette changes and their events.
    if (m_tint == tint)
        return;
    m_tint = tint;
    applyColor();
}

QColor TintedLabel::textColor() const { return palette().color(QPalette::WindowText); }

void TintedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && !m_applying)
        applyColor();
}

void TintedLabel::applyColor()
{
    // The inherited palette says whether the theme is dark; our own colour
    // goes into the text roles only.
    m_applying = true;
    // Dropping the label's own palette first lets palette() return the inherited one. Each
    // setPalette here can send a PaletteChange straight back to changeEvent, and m_applying keeps
    // that from calling this method without end.
    setPalette(QPalette());
    QPalette p = palette();
    const QColor color = m_tint ? tintColor(*m_tint, isDarkPalette(p)) : p.color(QPalette::PlaceholderText);
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    m_applying = false;
}

} // namespace wisp
