#include "util/Clock.h"

#include <QElapsedTimer>
#include <mutex>

namespace wisp {

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_now;
std::function<qint64()> g_monotonic;
QTimeZone g_zone;
bool g_zoneSet = false;

qint64 systemMonotonic()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

QDateTime Clock::now()
{
    std::function<QDateTime()> fn;
    {
        std::lock_guard lock(g_mutex);
        fn = g_now;
    }
    QDateTime t = fn ? fn() : QDateTime::currentDateTime();
    return t.toTimeZone(timeZone());
}

QTimeZone Clock::timeZone()
{
    std::lock_guard lock(g_mutex);
    return g_zoneSet ? g_zone : QTimeZone::systemTimeZone();
}

qint64 Clock::monotonicMs()
{
    std::function<qint64()> fn;
    {
        std::lock_guard lock(g_mutex);
        fn = g_monotonic;
    }
    return fn ? fn() : systemMonotonic();
}

void Clock::setNowForTesting(std::function<QDateTime()> now)
{
    std::lock_guard lock(g_mutex);
    g_now = std::move(now);
}

void Clock::setTimeZoneForTesting(const QTimeZone& zone)
{
    std::lock_guard lock(g_mutex);
    g_zone = zone;
    g_zoneSet = true;
}

void Clock::setMonotonicForTesting(std::function<qint64()> monotonic)
{
    std::lock_guard lock(g_mutex);
    g_monotonic = std::move(monotonic);
}

void Clock::resetForTesting()
{
    std::lock_guard lock(g_mutex);
    g_now = nullptr;
    g_monotonic = nullptr;
    g_zoneSet = false;
}

ScopedTestClock::ScopedTestClock(const QDateTime& start, const QTimeZone& zone)
    : m_now(start)
{
    Clock::setTimeZoneForTesting(zone);
    Clock::setNowForTesting([this] { return m_now; });
    Clock::setMonotonicForTesting([this] { return m_monotonic; });
}

ScopedTestClock::~ScopedTestClock() { Clock::resetForTesting(); }

void ScopedTestClock::set(const QDateTime& now) { m_now = now; }

void ScopedTestClock::advance(qint64 seconds)
{
    m_now = m_now.addSecs(seconds);
    m_monotonic += seconds * 1000;
}

void ScopedTestClock::advanceMonotonicMs(qint64 ms) { m_monotonic += ms; }

} // namespace wisp
