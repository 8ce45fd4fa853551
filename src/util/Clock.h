#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <functional>

namespace wisp {

// The one source of "now" for the whole system, so tests can set the time,
// the time zone and the monotonic clock.
class Clock {
public:
    // Wall-clock time (UTC-based QDateTime in the clock's time zone).
    static QDateTime now();
    // The time zone that calendar days, daily times and date texts use: the
    // system's, kept until the files that name it change (watched, from the
    // first call on the application's thread).
    static QTimeZone timeZone();
    // Milliseconds from a fixed point; never goes back, unaffected by clock changes.
    static qint64 monotonicMs();

    static void setNowForTesting(std::function<QDateTime()> now);
    static void setTimeZoneForTesting(const QTimeZone& zone);
    static void setMonotonicForTesting(std::function<qint64()> monotonic);
    static void resetForTesting();
};

// A settable clock for tests: installs itself on construction and restores the
// system clock on destruction.
class ScopedTestClock {
public:
    explicit ScopedTestClock(const QDateTime& start, const QTimeZone& zone = QTimeZone::utc());
    ~ScopedTestClock();
    void set(const QDateTime& now);
    void advance(qint64 seconds);
    // Advances the wall clock only (a clock change) or the monotonic clock only.
    void advanceMonotonicMs(qint64 ms);
    QDateTime now() const { return m_now; }

private:
    QDateTime m_now;
    qint64 m_monotonic = 1'000'000;
};

} // namespace wisp
