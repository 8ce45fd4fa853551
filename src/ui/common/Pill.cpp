/*
 * Draws a rounded label whose size comes from its font, padding, symbol and text. Setters that
 * alter the size go through changed(), which asks the layout for new room and repaints; those that
 * alter only colours just call update(). The size hints, textRoom() and paintEvent() each work out
 * the space for symbol and spacing, so a change to that arithmetic has to be made in all of them,
 * or isElided() and the drawing disagree.
 */
#include "ui/common/Pill.h"


#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wisp {

namespace {
constexpr int kSpacing = 4;
constexpr int kRadius = 4;

// Whole pixels that hold the text (its advance is fractional).
int textWidth(const QFont& font, const QString& text)
{
    // An advance of 49.2 gives 51: rounded up to 50, plus one pixel spare.
    return text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}
} // namespace

Pill::Pill(const QString& text, Tint tint, QWidget* parent) : QWidget(parent), m_tint(tint)
{
    setFont(Fonts::font(Fonts::Style::Caption));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setText(text);
}

void Pill::setText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    changed();
}

void Pill::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    changed();
}

void Pill::setTint(Tint tint)
{
    m_tint = tint;
    update();
}

void Pill::setFillOpacity(qreal opacity)
{
    m_fill = opacity;
    update();
}

void Pill::setPadding(int horizontal, int vertical)
{
    m_padH = horizontal;
    m_padV = vertical;
    changed();
}

void Pill::setTextStyle(Fonts::Style style)
{
    setFont(Fonts::font(style));
    changed();
}

void Pill::setSecondaryText(bool secondary)
{
    m_secondary = secondary;
    update();
}

void Pill::setShrinksFirst(Qt::Alignment side)
{
    m_shrinksFirst = true;
    m_drawnRight = side.testFlag(Qt::AlignRight);
    // Ignored makes the layout disregard the size hint, so changed() must set an explicit minimum
    // width from here on.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    changed();
}

void Pill::setKeepsWidth(int maximum)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumWidth(maximum);
}

void Pill::changed()
{
    // Ignored by the layout, the hint no longer keeps the "…" in view.
    if (m_shrinksFirst)
        setMinimumWidth(minimumSizeHint().width());
    updateGeometry();
    update();
}

// The symbol follows the font: a text height of 16 gives a 14 px square, and no symbol gives 0.
int Pill::iconSize() const { return m_symbol.isEmpty() ? 0 : fontMetrics().height() - 2; }

// With a padding of 6, no symbol and a drawn width of 60, 48 px are left for text; a text needing
// 51 then counts as elided.
int Pill::textRoom() const
{
    const int icon = iconSize();
    return drawnWidth() - 2 * m_padH - (icon > 0 ? icon + (m_text.isEmpty() ? 0 : kSpacing) : 0);
}

// A shrinking pill may be given more room than it needs: at a width of 200 with a hint of 63 it
// draws 63 px, and drawnLeft() starts it at 137 when aligned right.
int Pill::drawnWidth() const { return m_shrinksFirst ? std::min(width(), sizeHint().width()) : width(); }

int Pill::drawnLeft() const { return m_drawnRight ? width() - drawnWidth() : 0; }

bool Pill::isElided() const { return textWidth(font(), m_text) > textRoom(); }

QSize Pill::sizeHint() const
{
    const int icon = iconSize();
    const int iconWidth = icon > 0 ? icon + (m_text.isEmpty() ? 0 : kSpacing) : 0;
    return QSize(2 * m_padH + iconWidth + textWidth(font(), m_text), 2 * m_padV + fontMetrics().height());
}

QSize Pill::minimumSizeHint() const
{
    const int icon = iconSize();
    const int ellipsis = m_text.isEmpty() ? 0 : textWidth(font(), QStringLiteral("…"));
    const int iconWidth = icon > 0 ? icon + (m_text.isEmpty() ? 0 : kSpacing) : 0;
    // The cap by the full hint matters for a text narrower than the "…", whose minimum would
    // otherwise exceed its preferred width.
    return QSize(std::min(sizeHint().width(), 2 * m_padH + iconWidth + ellipsis), sizeHint().height());
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(drawnLeft(), 0);
    const bool dark = isDarkPalette(palette());
    const QColor tint = tintColor(m_tint, dark);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, drawnWidth(), height()), kRadius, kRadius);
    p.fillPath(path, withOpacity(tint, m_fill));

    const QColor ink = m_secondary ? secondaryTextColor(palette()) : tint;
    int x = m_padH;
    const int icon = iconSize();
    if (icon > 0) {
        p.drawPixmap(x, (height() - icon) / 2, Icons::pixmap(m_symbol, QSize(icon, icon), ink, devicePixelRatioF()));
        x += icon + kSpacing;
    }
    p.setPen(ink);
    p.setFont(font());
    // Clamped at 0, as a very narrow pill can have less width than its padding and symbol take.
    const QRect textBox(x, 0, std::max(0, drawnWidth() - x - m_padH), height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_text, Qt::ElideRight, textBox.width()));
}

void Pill::changeEvent(QEvent* event)
{
    // Both size hints depend on the font's metrics, so a font set from outside needs a new layout
    // too.
    if (event->type() == QEvent::FontChange)
        changed();
    QWidget::changeEvent(event);
}

} // namespace wisp
