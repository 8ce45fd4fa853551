/*
 * Watches a list of schedule timers with one QTimer. Both add() and a timeout end in arm(), which
 * drops invalid timers and sets the next wake-up.
 */
#include "platform/linux/EventLoopTimerSource.h"

#include "util/Clock.h"

#include <algorithm>

namespace wisp {

// A limit below 1 is raised to 1, since repeated waits of 0 would keep the event loop spinning.
EventLoopTimerSource::EventLoopTimerSource(int recheckMs, QObject* parent)
    : QObject(parent), m_recheckMs(std::max(1, recheckMs))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopTimerSource::onTimeout);
}

void EventLoopTimerSource::add(const ScheduleTimerPtr& timer)
{
    if (!timer || !timer->isValid())
        return;
    m_timers.append(timer);
    arm();
}

int EventLoopTimerSource::watchedCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const ScheduleTimerPtr& t) { return t->isValid(); }));
}

void EventLoopTimerSource::onTimeout()
{
    const QDateTime now = Clock::now();
    // A firing may add or invalidate timers: work on a copy.
    const QList<ScheduleTimerPtr> timers = m_timers;
    // All timers are judged against the same instant.
    for (const ScheduleTimerPtr& timer : timers)
        timer->fireIfDue(now);
    arm();
}

void EventLoopTimerSource::arm()
{
    m_timers.removeIf([](const ScheduleTimerPtr& t) { return !t->isValid(); });
    if (m_timers.isEmpty()) {
        m_timer.stop();
        return;
    }
    QDateTime earliest;
    for (const ScheduleTimerPtr& t : std::as_const(m_timers)) {
        if (!earliest.isValid() || t->fireDate() < earliest)
            earliest = t->fireDate();
    }
    // With a limit of 10000, a timer due in 4000 ms waits 4001, one due in an hour waits 10000,
    // and one overdue by 50 gives -49, raised to 0.
    const qint64 untilDue = Clock::now().msecsTo(earliest);
    // Round up so the wake-up is not before the due time on the millisecond.
    const qint64 wait = std::clamp<qint64>(untilDue + 1, 0, m_recheckMs);
    m_timer.start(int(wait));
}

} // namespace wisp
