/*
 * Simulates the passing of time for timers by jumping a test clock from one due time to the next
 * instead of waiting. Invalid timers stay in the list and are filtered out on each look.
 */
#include "fakes/FakeTimerSource.h"

namespace wisp::test {

QList<ScheduleTimerPtr> FakeTimerSource::validTimers() const
{
    QList<ScheduleTimerPtr> result;
    for (const ScheduleTimerPtr& timer : added) {
        if (timer->isValid())
            result << timer;
    }
    return result;
}

QDateTime FakeTimerSource::nextFireDate() const
{
    QDateTime earliest;
    for (const ScheduleTimerPtr& timer : validTimers()) {
        if (!earliest.isValid() || timer->fireDate() < earliest)
            earliest = timer->fireDate();
    }
    return earliest;
}

int FakeTimerSource::advanceTo(ScopedTestClock& clock, const QDateTime& target)
{
    int count = 0;
    for (;;) {
        // Looked up afresh each round, since a firing may move, invalidate or add timers.
        const QDateTime due = nextFireDate();
        if (!due.isValid() || due > target)
            break;
        // An overdue timer fires at the current time; the clock is not turned back.
        if (clock.now() < due)
            clock.set(due);
        for (const ScheduleTimerPtr& timer : validTimers()) {
            if (timer->fireDate() == due && timer->fireIfDue(clock.now())) {
                fired << due;
                ++count;
            }
        }
    }
    if (clock.now() < target)
        clock.set(target);
    return count;
}

} // namespace wisp::test
