/*
 * Paints one symbol in a fixed square, looking its colour up at each paint, so a palette change
 * needs just a repaint. The colour comes from a tint if one is set, otherwise from a palette role.
 */
#include "ui/common/TintedIcon.h"

#include <QEvent>
#include <QPainter>

namespace wisp {

TintedIcon::TintedIcon(const QString& symbol, Tint tint, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    setFixedSize(size, size);
}

TintedIcon::TintedIcon(const QString& symbol, QPalette::ColorRole role, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_role(role), m_size(size)
{
    setFixedSize(size, size);
}

void TintedIcon::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void TintedIcon::setTint(Tint tint)
{
    m_tint = tint;
    update();
}

void TintedIcon::setColorRole(QPalette::ColorRole role)
{
    // The tint has to go, because color() prefers it and the role would have no effect.
    m_tint.reset();
    m_role = role;
    update();
}

QColor TintedIcon::color() const
{
    // Tests whether a tint is present, not its value, so Blue, the first enumerator, counts as
    // set.
    return m_tint ? tintColor(*m_tint, isDarkPalette(palette())) : palette().color(m_role);
}

void TintedIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, Icons::pixmap(m_symbol, QSize(m_size, m_size), color(), devicePixelRatioF()));
}

void TintedIcon::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace wisp
