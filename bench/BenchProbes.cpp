/*
 * Takes the benchmark's measurements and stands in for notifications. The stall monitor compares
 * clock readings between timer ticks, so it needs a running event loop on its thread between start
 * and stop. The two memory readers are independent snapshots, one from the kernel's view and one
 * from the allocator's. The notification centre answers through the event loop with a fixed
 * refusal or an undetermined status.
 */
#include "BenchProbes.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace wisp::bench {

GuiStallMonitor::GuiStallMonitor(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallMonitor::tick);
}

void GuiStallMonitor::start()
{
    m_longestNs = 0;
    m_longestEndNs = 0;
    m_ticks = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void GuiStallMonitor::stop()
{
    // A final tick by hand closes the open gap: with the last tick at 100 ms and stop at 180 ms,
    // 80 ms is counted. It also adds one to the tick count, and needs an earlier start() for a
    // valid clock.
    tick();
    m_timer.stop();
}

void GuiStallMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 gap = now - m_lastNs;
    // Strictly greater, so of two equal gaps the earlier one keeps its end time.
    if (gap > m_longestNs) {
        m_longestNs = gap;
        m_longestEndNs = now;
    }
    m_lastNs = now;
    ++m_ticks;
}

ProcessMemory ProcessMemory::read()
{
    ProcessMemory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Takes the number between the colon and the unit: "VmRSS:   12345 kB" is cut to "12345
        // kB" and yields 12345. Text that is no number gives 0.
        auto value = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong(); };
        if (line.startsWith("VmRSS:"))
            memory.currentKb = value();
        else if (line.startsWith("VmHWM:"))
            memory.peakKb = value();
        else if (line.startsWith("RssAnon:"))
            memory.anonymousKb = value();
    }
    return memory;
}

HeapMemory HeapMemory::read()
{
    HeapMemory heap;
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out chunks mapped on their own, which hblkhd counts, so the two are added
    // before rounding down to KiB.
    heap.inUseKb = qint64((info.uordblks + info.hblkhd) / 1024);
    heap.keptFreeKb = qint64(info.fordblks / 1024);
    // malloc_info writes one <heap nr="..."> element per arena.
    char* text = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&text, &length)) {
        malloc_info(0, out);
        // The stream must be closed before `text` and `length` are read; the buffer then belongs
        // to this function and is freed below.
        std::fclose(out);
        heap.arenas = int(QByteArray(text, qsizetype(length)).count("<heap nr="));
        std::free(text);
    }
    return heap;
}

void SilentNotificationCenter::getAuthorizationStatus(StatusCallback done)
{
    // Queued, so `done` runs on a later turn of the loop and not inside this call; with `this` as
    // context it is dropped if the centre is destroyed first.
    QMetaObject::invokeMethod(
        this, [done] { done(NotificationAuthorizationStatus::NotDetermined); }, Qt::QueuedConnection);
}

void SilentNotificationCenter::requestAuthorization(AuthorizationCallback done)
{
    QMetaObject::invokeMethod(
        this, [done] { done(false, QStringLiteral("no notification service")); }, Qt::QueuedConnection);
}

void SilentNotificationCenter::add(const NotificationRequest&, DeliveryCallback done)
{
    if (done)
        QMetaObject::invokeMethod(
            this, [done] { done(false, QStringLiteral("no notification service")); }, Qt::QueuedConnection);
}

} // namespace wisp::bench
