#pragma once

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace wisp {

// A timer with a wall-clock due time. It never fires before its due time
// (Clock::now() has reached it); after each firing it asks `nextDue` for its
// next due time, and ends when there is none. A firing that comes late (the
// machine slept, the clock was set forward) happens once; missed repetitions
// are not made up.
class ScheduleTimer {
public:
    using Action = std::function<void()>;
    // Given the due time that just fired, the next one (absent: no more).
    using NextDue = std::function<std::optional<QDateTime>(const QDateTime& firedDue)>;

    ScheduleTimer(const QDateTime& due, NextDue nextDue, Action action);

    QDateTime fireDate() const { return m_due; }
    bool isValid() const { return m_valid; }
    // Stops the timer for good; an invalidated timer never fires.
    void invalidate();

    // Fires when `now` has reached the due time: moves the due time on, then
    // runs the action. Returns whether it fired.
    bool fireIfDue(const QDateTime& now);

private:
    QDateTime m_due;
    NextDue m_nextDue;
    Action m_action;
    bool m_valid = true;
};

using ScheduleTimerPtr = std::shared_ptr<ScheduleTimer>;

// Makes timers fire: watches the due times of the timers it was given on the
// GUI thread's event loop. Tests install a source they drive by hand.
class TimerSource {
public:
    virtual ~TimerSource() = default;

    // Starts watching the timer; the source keeps it until it is invalidated.
    virtual void add(const ScheduleTimerPtr& timer) = 0;

    // The process's source (the event-loop one).
    static TimerSource& system();

    // A timer firing at `due` and then every `seconds` after its previous due
    // time (counted from now when that is already past).
    static ScheduleTimerPtr makeRepeating(const QDateTime& due, double seconds, ScheduleTimer::Action action);
};

} // namespace wisp
