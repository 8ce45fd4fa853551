/*
 * Paints a rounded panel from a radius and a few flags. The setters and the enter and leave events
 * store their value and ask for a repaint where the look may change; paintEvent() alone decides
 * how the flags combine. Selection wins over hover, so a selected card keeps its blue outline
 * under the pointer.
 */
#include "ui/common/Card.h"

#include "ui/common/Tints.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace wisp {

Card::Card(QWidget* parent) : QFrame(parent)
{
    setContentsMargins(12, 12, 12, 12);
    setAttribute(Qt::WA_Hover);
}

void Card::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void Card::setHoverOutline(bool on)
{
    m_hoverOutline = on;
    update();
}

void Card::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1 px border covers whole pixels and is not cut off at the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);

    const QColor blue = tintColor(Tint::Blue, isDarkPalette(palette()));
    QColor border = withOpacity(palette().color(QPalette::Text), 0.08);
    if (m_selected) {
        p.fillPath(path, palette().color(QPalette::Base));
        p.fillPath(path, withOpacity(blue, 0.10));
        border = blue;
    } else {
        p.fillPath(path, palette().color(QPalette::Base));
        if (m_hoverOutline && m_hovered)
            border = withOpacity(palette().color(QPalette::Highlight), 0.35);
    }
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void Card::enterEvent(QEnterEvent* event)
{
    // Tracked even when the outline is off, since isHovered() reports it; only the repaint depends
    // on the outline.
    m_hovered = true;
    if (m_hoverOutline)
        update();
    QFrame::enterEvent(event);
}

void Card::leaveEvent(QEvent* event)
{
    m_hovered = false;
    if (m_hoverOutline)
        update();
    QFrame::leaveEvent(event);
}

} // namespace wisp
