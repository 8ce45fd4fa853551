/*
 * Draws a faint ring with a stronger arc on top, which a timer moves on from the moment the widget
 * is shown until it is hidden.
 */
#include "ui/common/BusyIndicator.h"

#include <QPainter>
#include <QTimer>

namespace wisp {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms make a full turn in 12 ticks, or 600 ms; the remainder keeps the
        // angle between 0 and 330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

bool BusyIndicator::isSpinning() const { return m_timer->isActive(); }

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.value_or(palette().color(QPalette::WindowText));
    // A size of 14 gives a pen of 1.75; below 12 the minimum of 1.5 applies.
    const qreal pen = std::max(1.5, m_size / 8.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor faint = ink;
    faint.setAlphaF(0.25f);
    p.setPen(QPen(faint, pen));
    p.drawEllipse(ring);
    p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, anticlockwise when positive, so the minus makes
    // the arc turn clockwise.
    p.drawArc(ring, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace wisp
