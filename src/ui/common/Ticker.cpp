/*
 * Runs a callback from a timer that follows the show and hide events of the watched widget, which
 * is also the ticker's parent and so deletes it.
 */
#include "ui/common/Ticker.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace wisp {

Ticker::Ticker(QWidget* widget, int intervalMs, std::function<void()> tick)
    : QObject(widget), m_widget(widget), m_timer(new QTimer(this)), m_tick(std::move(tick))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { m_tick(); });
    widget->installEventFilter(this);
    if (widget->isVisible())
        m_timer->start();
}

bool Ticker::isRunning() const { return m_timer->isActive(); }

bool Ticker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Show && !m_timer->isActive()) {
            // Ticks before starting, as the timer's first timeout comes a full interval later and
            // old text would show until then.
            m_tick();
            m_timer->start();
        } else if (event->type() == QEvent::Hide) {
            m_timer->stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wisp
