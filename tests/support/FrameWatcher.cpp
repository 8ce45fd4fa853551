/*
 * Records what an X server tells about its windows and replays that record into the story of one
 * client window. The constructor opens a connection and starts a thread, which appends each event
 * to a list in the order received. lifeOf() walks the list and rebuilds parents and geometry as it
 * goes, so call stop() or catchUp() first to have the latest events in it. The mutex guards the
 * list and the catch-up counters; once the thread runs, it alone talks to the server until it is
 * joined.
 */
#include "support/FrameWatcher.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace wisp::test {

struct FrameWatcher::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    QElapsedTimer clock;
};

namespace {

// The first mask covers a window's own changes, the second those of its children, which is how a
// client inside a frame stays visible after it leaves the root.
constexpr uint32_t kWatched = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Everything the server did before this call is in its answers and events
// that come before the reply.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

} // namespace

// When the connection fails, m_connection stays null and no thread starts, so isWatching() is
// false. A failed xcb connection is still an object that has to be disconnected.
FrameWatcher::FrameWatcher(const QByteArray& display)
{
    auto x = std::make_unique<Connection>();
    x->c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(x->c)) {
        xcb_disconnect(x->c);
        return;
    }
    x->root = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &mask);
    // Watching from here on: the server has taken the mask.
    roundTrip(x->c);
    x->clock.start();
    // Handed over before the thread starts, because run() reads m_connection at once.
    m_connection = std::move(x);
    m_thread = std::thread([this] { run(); });
}

FrameWatcher::~FrameWatcher()
{
    // The thread uses the connection until it is joined, so disconnecting comes second.
    stop();
    if (m_connection)
        xcb_disconnect(m_connection->c);
}

void FrameWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
}

// Takes a numbered ticket and waits until the thread has served that number. One pass can serve
// several: with tickets 1 and 2 waiting, the thread reads 2, sets done to 2, and both callers
// return true. A wait of ten seconds without an answer gives false.
bool FrameWatcher::catchUp()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable() || m_ended)
        return false;
    const uint64_t ticket = ++m_catchUpsAsked;
    return m_caughtUp.wait_for(lock, std::chrono::seconds(10),
                               [&] { return m_catchUpsDone >= ticket || m_ended; }) &&
           m_catchUpsDone >= ticket;
}

// A window made inside a frame before the frame was watched: its way up to
// the root, asked of the server, so the frame is known as the window's.
void FrameWatcher::linkUp(uint32_t window)
{
    xcb_connection_t* c = m_connection->c;
    for (int depth = 0; depth < 16 && window != m_connection->root; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return;
        const uint32_t parent = tree->parent;
        std::free(tree);
        {
            // Held only for the append, never while waiting for the server's reply.
            std::lock_guard lock(m_mutex);
            m_events.push_back(Event{kLink, false, window, parent, {}, m_connection->clock.elapsed()});
        }
        window = parent;
    }
}

void FrameWatcher::run()
{
    xcb_connection_t* c = m_connection->c;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    bool last = false;
    while (!xcb_connection_has_error(c)) {
        uint64_t asked = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_catchUpsAsked > m_catchUpsDone)
                asked = m_catchUpsAsked;
        }
        // The last pass asks the server once more and still drains the queue below before leaving,
        // so events from before stop() are kept.
        if (m_stopping && !last) {
            roundTrip(c);
            last = true;
        } else if (asked) {
            roundTrip(c);
        } else if (!last) {
            // The timeout of 20 ms lets the loop notice a stop or a catch-up request while no
            // events arrive.
            poll(&fd, 1, 20);
        }
        while (xcb_generic_event_t* generic = xcb_poll_for_event(c)) {
            // The top bit marks an event sent by another client, the low seven bits are the type:
            // 0x96 is a synthetic type 22, XCB_CONFIGURE_NOTIFY.
            Event e{uint8_t(generic->response_type & 0x7f), (generic->response_type & 0x80) != 0, 0, 0, {},
                    m_connection->clock.elapsed()};
            switch (e.type) {
            case XCB_CREATE_NOTIFY: {
                const auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(generic);
                e.window = ev->window;
                e.parent = ev->parent;
                // X gives the size without the border, so a width of 100 with a border of 2 is
                // recorded as 104.
                e.geometry = QRect(ev->x, ev->y, ev->width + 2 * ev->border_width, ev->height + 2 * ev->border_width);
                // Its own changes from here on, and those of the windows
                // made inside it (a frame's).
                xcb_change_window_attributes(c, ev->window, XCB_CW_EVENT_MASK, &kWatched);
                xcb_flush(c);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(generic);
                e.window = ev->window;
                e.geometry = QRect(ev->x, ev->y, ev->width + 2 * ev->border_width, ev->height + 2 * ev->border_width);
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(generic);
                e.window = ev->window;
                e.parent = ev->parent;
                e.geometry = QRect(ev->x, ev->y, 0, 0);
                // These links enter the list ahead of the reparent event itself, so a replay knows
                // the frame's ancestors by then.
                linkUp(ev->parent);
                break;
            }
            case XCB_MAP_NOTIFY: e.window = reinterpret_cast<xcb_map_notify_event_t*>(generic)->window; break;
            case XCB_UNMAP_NOTIFY: e.window = reinterpret_cast<xcb_unmap_notify_event_t*>(generic)->window; break;
            case XCB_DESTROY_NOTIFY: e.window = reinterpret_cast<xcb_destroy_notify_event_t*>(generic)->window; break;
            default: break;
            }
            std::free(generic);
            // Unhandled types leave the window at 0 and are dropped. So are X errors, whose type 0
            // equals kLink and would otherwise pass for a link.
            if (e.window != 0) {
                std::lock_guard lock(m_mutex);
                m_events.push_back(e);
            }
        }
        if (asked) {
            {
                // Set only after the drain, and to the number read at the start of the pass: a
                // request made meanwhile gets a round trip of its own.
                std::lock_guard lock(m_mutex);
                m_catchUpsDone = asked;
            }
            m_caughtUp.notify_all();
        }
        if (last)
            break;
    }
    {
        // Wakes waiting callers also when the connection broke, so they need not sit out their
        // timeout.
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_caughtUp.notify_all();
}

// Events from before the window showed only build up parents and geometry; changes are collected
// between its first map and its close.
FrameWatcher::Life FrameWatcher::lifeOf(uint32_t client) const
{
    std::lock_guard lock(m_mutex);
    Life life;
    if (!m_connection)
        return life;
    const uint32_t root = m_connection->root;
    std::map<uint32_t, uint32_t> parent;
    std::map<uint32_t, QRect> geometry;
    // The window on the root that holds `window` (itself where it is one).
    const auto topOf = [&](uint32_t window) {
        for (int depth = 0; depth < 16 && parent.count(window) && parent[window] != root; ++depth)
            window = parent[window];
        return window;
    };
    uint32_t frame = 0;
    qint64 shownAt = 0;
    bool closed = false;
    const auto watched = [&](uint32_t window) {
        return life.shown && !closed && (window == client || window == frame);
    };
    for (const Event& e : m_events) {
        const QString when = QStringLiteral(" %1 ms after it showed").arg(e.ms - shownAt);
        switch (e.type) {
        case kLink:
            // emplace keeps a parent already known, so a link only fills a gap.
            parent.emplace(e.window, e.parent);
            break;
        case XCB_CREATE_NOTIFY:
            parent[e.window] = e.parent;
            geometry[e.window] = e.geometry;
            break;
        case XCB_REPARENT_NOTIFY:
            if (watched(e.window) && parent[e.window] != e.parent)
                life.changes << QStringLiteral("taken out of its frame") + when;
            parent[e.window] = e.parent;
            // A reparent event carries no size, so the recorded one is kept.
            geometry[e.window].moveTopLeft(e.geometry.topLeft());
            break;
        case XCB_CONFIGURE_NOTIFY: {
            // A window manager's own notice to the client (in the root's
            // coordinates) changes nothing.
            if (e.synthetic)
                break;
            const QRect before = geometry[e.window];
            geometry[e.window] = e.geometry;
            // Where a framed window sits inside its frame is the window
            // manager's own layout (fluxbox moves it a pixel as it shows the
            // frame); its size and the frame's place and size are not.
            const bool changed = e.window == client && frame != client ? before.size() != e.geometry.size()
                                                                       : before != e.geometry;
            // For a framed client, 0,20 300x200 to 1,20 300x200 adds nothing, while 0,20 310x200
            // does. An unframed one is its own frame, so its moves count too.
            if (watched(e.window) && changed)
                life.changes << QStringLiteral("%1 %2 -> %3")
                                    .arg(e.window == client && frame != client ? "window in frame" : "frame",
                                         text(before), text(e.geometry)) +
                                    when;
            break;
        }
        case XCB_MAP_NOTIFY:
            // It shows as its frame (the window on the root that holds it)
            // maps; the root always tells of that.
            if (!life.shown && e.window == topOf(client)) {
                // The frame is fixed at the first map; later maps do not replace it or restart the
                // time.
                frame = e.window;
                life.shown = true;
                life.frameAtMap = geometry[frame];
                shownAt = e.ms;
            }
            break;
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            // Closing is final here: watched() turns false, so later events add no changes.
            if (life.shown && (e.window == client || e.window == frame))
                closed = true;
            break;
        default: break;
        }
    }
    life.closed = closed;
    return life;
}

} // namespace wisp::test
