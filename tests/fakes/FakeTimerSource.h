#pragma once

#include "platform/TimerSource.h"
#include "util/Clock.h"

#include <QDateTime>
#include <QList>

namespace wisp::test {

// A timer source the test drives: advanceTo() moves a ScopedTestClock forward
// and fires every due time on the way, in order, with the clock standing at
// that due time.
class FakeTimerSource final : public TimerSource {
public:
    void add(const ScheduleTimerPtr& timer) override { added << timer; }

    // Timers that may still fire.
    QList<ScheduleTimerPtr> validTimers() const;
    // The earliest due time among them (invalid when none).
    QDateTime nextFireDate() const;
    // Returns the number of firings.
    int advanceTo(ScopedTestClock& clock, const QDateTime& target);

    QList<ScheduleTimerPtr> added;
    // Every due time that fired, in order.
    QList<QDateTime> fired;
};

} // namespace wisp::test
