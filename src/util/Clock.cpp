#include "util/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace wisp {

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_now;
std::function<qint64()> g_monotonic;
QTimeZone g_zone;
bool g_zoneSet = false;
// The system's zone, read once and read again only after the files naming it
// change (Qt reads them on every systemTimeZone() call).
QTimeZone g_systemZone;
bool g_systemZoneKnown = false;
QPointer<QFileSystemWatcher> g_zoneWatcher;

// Watches what names the system's time zone: /etc/localtime (usually a link
// replaced whole, so its folder is watched too) and /etc/timezone. Made on
// the application's thread, once an application exists; until then the zone
// is not kept.
bool watchSystemZone()
{
    if (g_zoneWatcher)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    auto* watcher = new QFileSystemWatcher(app);
    const QStringList paths{QStringLiteral("/etc"), QStringLiteral("/etc/localtime"), QStringLiteral("/etc/timezone")};
    watcher->addPaths(paths);
    const auto forget = [watcher, paths] {
        {
            std::lock_guard lock(g_mutex);
            g_systemZoneKnown = false;
        }
        watcher->addPaths(paths); // a replaced file is watched again
    };
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, forget);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, forget);
    g_zoneWatcher = watcher;
    return true;
}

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
    // UTC first: the local-time path of the C library re-checks /etc/localtime on every call.
    QDateTime t = fn ? fn() : QDateTime::currentDateTimeUtc();
    return t.toTimeZone(timeZone());
}

QTimeZone Clock::timeZone()
{
    std::lock_guard lock(g_mutex);
    if (g_zoneSet)
        return g_zone;
    if (g_systemZoneKnown)
        return g_systemZone;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (watchSystemZone()) {
        g_systemZone = zone;
        g_systemZoneKnown = true;
    }
    return zone;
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
