#pragma once

#include <QByteArray>
#include <QRect>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wisp::test {

// Watches every window on an X server from a connection of its own, as the
// server reports them (SubstructureNotify on the root window and on each of
// its children, StructureNotify on each window): where each one is made,
// mapped, reparented, configured and unmapped, in order. Starts with the
// object; what it saw is read once it stopped, or caught up.
class FrameWatcher {
public:
    explicit FrameWatcher(const QByteArray& display);
    ~FrameWatcher();
    FrameWatcher(const FrameWatcher&) = delete;
    FrameWatcher& operator=(const FrameWatcher&) = delete;

    bool isWatching() const { return m_connection != nullptr; }
    // Stops watching once the server has told all it saw so far.
    void stop();
    // Waits until what the server did so far is recorded (it goes on
    // watching); false when it stopped or lost the server.
    bool catchUp();

    // One client window from the moment it shows (its frame, or itself where
    // nothing frames it, mapped with it inside) to its close (unmapped).
    struct Life {
        bool shown = false;
        bool closed = false; // unmapped or gone after it showed
        QRect frameAtMap;   // the frame on the screen when it showed
        // Each move or resize of the frame after that, and each resize of
        // the window inside it (where it sits in the frame is the window
        // manager's layout).
        QStringList changes;
    };
    // The life of `client` as the server told it.
    Life lifeOf(uint32_t client) const;

private:
    struct Event {
        uint8_t type;
        bool synthetic;
        uint32_t window;
        uint32_t parent; // the new parent (reparent), the parent (create)
        QRect geometry;   // create, configure; the position (reparent)
        qint64 ms;
    };
    void run();
    void linkUp(uint32_t window);
    // An event of our own: a window's parent, as the server told it later.
    static constexpr uint8_t kLink = 0;

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    // catchUp(): asked and done, counted; whether the watching ended.
    std::condition_variable m_caughtUp;
    uint64_t m_catchUpsAsked = 0;
    uint64_t m_catchUpsDone = 0;
    bool m_ended = false;
};

} // namespace wisp::test
