/*
 * Paints a flat button by hand, with its face, symbol and text placed from one size calculation.
 * The size hint adds up padding, icon and text; iconRect centres that block in the real width, and
 * painting starts the text after the icon. While busy, a child indicator sits in the icon's
 * rectangle and draws itself, so painting just leaves the room free. Setters that affect the size
 * call updateGeometry, those that affect the look call update.
 */
#include "ui/common/TintButton.h"

#include "ui/common/BusyIndicator.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wisp {

namespace {
// The gap between icon and text in logical pixels, counted in sizeHint and again in paintEvent;
// the two must agree or the text is cut off or off centre.
constexpr int kSpacing = 4;
}

TintButton::TintButton(const QString& text, Tint tint, Look look, QWidget* parent)
    : QPushButton(text, parent), m_tint(tint), m_look(look), m_busyIndicator(new BusyIndicator(12, this))
{
    // The indicator has to exist by now: setting the font can send a FontChange to event(), which
    // resizes it.
    setFont(Fonts::system(Fonts::pixelSize(Fonts::Style::Caption) + 1, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_busyIndicator->hide();
}

void TintButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void TintButton::setTint(Tint tint)
{
    m_tint = tint;
    update();
}

void TintButton::setTextStyle(int pixelSize, QFont::Weight weight)
{
    setFont(Fonts::system(pixelSize, weight));
    updateGeometry();
}

void TintButton::setPadding(int horizontal, int vertical)
{
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

void TintButton::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void TintButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    // Set before iconRect is asked, because the size hint behind it counts an icon while busy even
    // when there is no symbol.
    m_busy = busy;
    m_busyIndicator->setColor(ink());
    m_busyIndicator->setFixedSize(iconSize(), iconSize());
    m_busyIndicator->move(iconRect().topLeft());
    m_busyIndicator->setVisible(busy);
    updateGeometry();
    update();
}

int TintButton::iconSize() const { return fontMetrics().height() - 2; }

bool TintButton::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange) {
        // Colour and size are pushed to the indicator here, since it is a separate widget and
        // doesn't take them from ink() and iconSize() by itself.
        m_busyIndicator->setColor(ink());
        m_busyIndicator->setFixedSize(iconSize(), iconSize());
    }
    return QPushButton::event(event);
}

// The one colour for symbol, text and indicator. Disabled is tested first so that it wins over any
// look.
QColor TintButton::ink() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::ButtonText);
    if (m_look == Look::Filled)
        return Qt::white;
    // Text in the secondary colour on grey reads as disabled: a neutral
    // button that can be pressed says so in the full text colour.
    if (m_look == Look::Neutral)
        return palette().color(QPalette::ButtonText);
    return tintColor(m_tint, isDarkPalette(palette()));
}

// With the default padding, a font 16 px high, a symbol and a text 40.2 px wide: the icon takes 14
// + 4 = 18, the text 41 + 1 = 42, so the hint is 24 + 18 + 42 = 84 by 12 + 16 = 28. A button
// without text drops the gap as well.
QSize TintButton::sizeHint() const
{
    const bool hasIcon = !m_symbol.isEmpty() || m_busy;
    const int textWidth = text().isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    const int iconWidth = hasIcon ? iconSize() + (text().isEmpty() ? 0 : kSpacing) : 0;
    return QSize(2 * m_padH + iconWidth + textWidth, 2 * m_padV + fontMetrics().height());
}

QRect TintButton::iconRect() const
{
    const QSize hint = sizeHint();
    // In a button 100 px wide with a hint of 84, the icon starts at 8 + 12 = 20. When the button
    // is narrower than its hint the offset stops at 0, so the left padding is kept and the end of
    // the text is lost instead.
    const int left = std::max(0, (width() - hint.width()) / 2) + m_padH;
    return QRect(left, (height() - iconSize()) / 2, iconSize(), iconSize());
}

void TintButton::resizeEvent(QResizeEvent* event)
{
    m_busyIndicator->move(iconRect().topLeft());
    QPushButton::resizeEvent(event);
}

void TintButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    QColor fill = m_look == Look::Filled ? fillColor(m_tint)
                                         : withOpacity(tintColor(m_tint, isDarkPalette(palette())), 0.10);
    // Grey at 18 % lightens a dark ground too much for the text on it: less there.
    if (m_look == Look::Neutral)
        fill = withOpacity(QColor(128, 128, 128), isDarkPalette(palette()) ? 0.12 : 0.18);
    // Disabled: a grey face with the palette's disabled text, which still
    // reads (3:1); fading the whole button made it all but vanish.
    if (!isEnabled())
        fill = withOpacity(QColor(128, 128, 128), 0.14);
    else if (isDown())
        fill = fill.darker(115);
    else if (m_look != Look::Filled && !underMouse())
        fill = withOpacity(fill, 0.9); // a touch stronger under the pointer
    // The order above matters: disabled replaces the fill, and pressed comes before the pointer
    // test. A soft face at rest is 0.10 x 0.9 = 9 % opaque and reaches 10 % under the pointer; a
    // filled one changes only when pressed or disabled.
    p.fillPath(path, fill);
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(palette().color(QPalette::Highlight), 0.8), 1.5));
        p.drawPath(path);
    }

    const QColor color = ink();
    const QRect icon = iconRect();
    int x = icon.left();
    if (!m_symbol.isEmpty() || m_busy) {
        if (!m_busy)
            p.drawPixmap(icon.topLeft(), Icons::pixmap(m_symbol, icon.size(), color, devicePixelRatioF()));
        // The text moves along while busy too, where the indicator stands in place of the pixmap.
        x += icon.width() + kSpacing;
    }
    p.setPen(color);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace wisp
