/*
 * Implements timers that do not fire by themselves: whoever watches one passes the current time to
 * fireIfDue(), which moves the due time on and then runs the action. makeRepeating() supplies the
 * rule for each next due time.
 */
#include "platform/TimerSource.h"

#include "platform/linux/EventLoopTimerSource.h"
#include "util/Clock.h"

#include <cmath>

namespace wisp {

ScheduleTimer::ScheduleTimer(const QDateTime& due, NextDue nextDue, Action action)
    : m_due(due), m_nextDue(std::move(nextDue)), m_action(std::move(action))
{
    m_valid = m_due.isValid();
}

void ScheduleTimer::invalidate()
{
    m_valid = false;
}

bool ScheduleTimer::fireIfDue(const QDateTime& now)
{
    if (!m_valid || now < m_due)
        return false;
    const QDateTime fired = m_due;
    std::optional<QDateTime> next = m_nextDue ? m_nextDue(fired) : std::nullopt;
    // A next time no later than the one just fired ends the timer, which could otherwise stay due
    // and fire again on each check.
    if (next && next->isValid() && *next > fired)
        m_due = *next;
    else
        m_valid = false;
    // Keep the action alive while it runs: it may invalidate this timer.
    Action action = m_action;
    if (action)
        action();
    return true;
}

TimerSource& TimerSource::system()
{
    // Lives as long as the process: never torn down after the event loop.
    static auto* source = new EventLoopTimerSource();
    return *source;
}

ScheduleTimerPtr TimerSource::makeRepeating(const QDateTime& due, double seconds, ScheduleTimer::Action action)
{
    const qint64 ms = qint64(std::llround(seconds * 1000.0));
    return std::make_shared<ScheduleTimer>(
        due,
        [ms](const QDateTime& fired) -> std::optional<QDateTime> {
            if (ms <= 0)
                return std::nullopt;
            QDateTime next = fired.addMSecs(ms);
            const QDateTime now = Clock::now();
            // With 60 seconds and a due time of 10:00:00, firing at 10:00:05 gives 10:01:00;
            // firing at 10:05:30 gives 10:06:30, since 10:01:00 has passed.
            if (next <= now)
                next = now.addMSecs(ms);
            return next;
        },
        std::move(action));
}

} // namespace wisp
