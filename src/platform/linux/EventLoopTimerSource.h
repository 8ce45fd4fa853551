#pragma once

#include "platform/TimerSource.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace wisp {

// Fires ScheduleTimers from the event loop of the thread it lives on. One
// precise single-shot QTimer is armed for the earliest due time, but never for
// longer than `recheckMs`: the event loop's timers run on the monotonic clock,
// which stands still while the machine sleeps and ignores clock changes, so
// the wall clock is looked at again at least that often. A timer that wakes
// up a little before its due time (Clock::now() not there yet) is re-armed.
class EventLoopTimerSource : public QObject, public TimerSource {
    Q_OBJECT
public:
    explicit EventLoopTimerSource(int recheckMs = 10'000, QObject* parent = nullptr);

    void add(const ScheduleTimerPtr& timer) override;
    // Timers still watched (tests).
    int watchedCount() const;

private:
    void onTimeout();
    void arm();

    QTimer m_timer;
    QList<ScheduleTimerPtr> m_timers;
    int m_recheckMs;
};

} // namespace wisp
