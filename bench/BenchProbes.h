#pragma once

#include "platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace wisp::bench {

// Watches the GUI thread's event loop: a precise timer ticks every
// `intervalMs` and the largest gap between two ticks is the longest time the
// loop could not run an event. The gap includes the interval itself, so an
// idle loop reports about `intervalMs`.
class GuiStallMonitor : public QObject {
    Q_OBJECT
public:
    explicit GuiStallMonitor(int intervalMs = 5, QObject* parent = nullptr);

    void start();
    // Stops ticking and counts the time since the last tick as a gap too.
    void stop();

    double longestGapMs() const { return m_longestNs / 1e6; }
    // When the longest gap ended, in ms after start().
    double longestGapEndMs() const { return m_longestEndNs / 1e6; }
    qint64 ticks() const { return m_ticks; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
    qint64 m_ticks = 0;
};

// Memory of this process from /proc/self/status, in KiB (0 when unreadable).
struct ProcessMemory {
    qint64 currentKb = 0; // VmRSS
    qint64 peakKb = 0;    // VmHWM
    qint64 anonymousKb = 0; // RssAnon: the heaps and stacks, as against mapped files

    static ProcessMemory read();
};

// The C library allocator's own account, summed over all its arenas, in KiB:
// what is allocated and not yet freed, against what it keeps for later (free
// chunks it has not given back). Memory that grows while the first stays
// flat is the allocator's keeping, not a leak.
struct HeapMemory {
    qint64 inUseKb = 0; // in arenas and in chunks of their own (mmap)
    qint64 keptFreeKb = 0;
    int arenas = 0;

    static HeapMemory read();
};

// A notification centre that shows nothing: the benchmark runs without a
// desktop session, and a bus round trip is no part of what it measures.
class SilentNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;
    void getAuthorizationStatus(StatusCallback done) override;
    void requestAuthorization(AuthorizationCallback done) override;
    void add(const NotificationRequest& request, DeliveryCallback done) override;
};

} // namespace wisp::bench
