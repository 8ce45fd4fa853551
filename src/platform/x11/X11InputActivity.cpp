/*
 * Reports keyboard and mouse use anywhere on the X display by listening for XInput 2 raw events on
 * the root window. start() connects, selects the events and hooks the socket into the Qt event
 * loop; readEvents() then empties the queue and boils each batch down to one key flag and one
 * pointer flag. Pointer reports go through a spacing timer, and reportPointer() asks the server
 * for the position. A null m_conn means not watching, and the methods test it before using the
 * connection.
 */
#include "platform/x11/X11InputActivity.h"

#include "platform/x11/X11ActivityConnection.h"

#include <QSocketNotifier>

#include <xcb/xinput.h>

#include <cstdlib>

namespace wisp {

namespace {

constexpr int kPointerSpacingMs = 100;

// Buttons 4 to 7 are the scroll wheel, which does not count as use of the mouse here.
bool isScrollButton(uint32_t button) { return button >= 4 && button <= 7; }

} // namespace

X11InputActivity::X11InputActivity(QObject* parent)
    : InputActivitySource(parent)
{
    m_pointerSpacing.setSingleShot(true);
    m_pointerSpacing.setInterval(kPointerSpacingMs);
    // Movement during the interval is remembered and reported once at its end, and the timer then
    // runs again to keep the spacing. With motion at 0, 30 and 60 ms, reports go out at 0 and 100
    // ms, and the next may follow from 200 ms.
    connect(&m_pointerSpacing, &QTimer::timeout, this, [this] {
        if (m_pointerPending) {
            m_pointerPending = false;
            reportPointer();
            m_pointerSpacing.start();
        }
    });
}

X11InputActivity::~X11InputActivity() { stopWatching(); }

void X11InputActivity::stopWatching()
{
    // The notifier goes before the connection, because disconnecting closes the descriptor it
    // watches.
    delete m_notifier;
    m_notifier = nullptr;
    m_pointerSpacing.stop();
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
}

bool X11InputActivity::start()
{
    if (m_conn)
        return true;
    m_conn = x11::connectForActivity(&m_root);
    if (!m_conn)
        return false;

    // This reply belongs to the connection's cache and must not be freed, unlike the replies and
    // errors below.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_input_id);
    bool ok = ext && ext->present;
    if (ok) {
        m_xinputOpcode = ext->major_opcode;
        xcb_generic_error_t* error = nullptr;
        // The server expects this exchange before other XInput 2 requests, as it also tells the
        // server which version the client speaks.
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(m_conn, xcb_input_xi_query_version(m_conn, 2, 2), &error);
        ok = version && version->major_version >= 2;
        std::free(version);
        std::free(error);
    }
    if (ok) {
        // The request reads the mask words straight after the header, so the two must stay
        // adjacent and mask_len must match the number of words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{};
        selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        selection.head.mask_len = 1;
        selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        // The checked form waits for the server's verdict, so a refused selection is noticed here
        // and does not turn up later as an event.
        xcb_generic_error_t* error =
            xcb_request_check(m_conn, xcb_input_xi_select_events_checked(m_conn, m_root, 1, &selection.head));
        ok = !error;
        std::free(error);
    }
    if (!ok) {
        x11::logActivityOnce("no-xinput",
                             "[Activity] The X server has no XInput 2: keyboard and mouse use is not watched");
        stopWatching();
        return false;
    }

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11InputActivity::readEvents);
    // Events may already wait in the connection's queue.
    readEvents();
    return true;
}

void X11InputActivity::readEvents()
{
    // Cleared before reading, so that a reportPointer() call later in this pass can queue another
    // one.
    m_drainQueued = false;
    if (!m_conn)
        return;
    bool key = false;
    bool pointer = false;
    // Reads until the queue is empty, because the notifier reacts to bytes on the socket and not
    // to events already queued. Fifty key events in one pass still give a single signal.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        // The top bit marks events sent by another client; masking it leaves the bare type.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (ge->extension == m_xinputOpcode) {
                // Button and motion raw events share one layout, so this cast serves both cases
                // below.
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                switch (ge->event_type) {
                case XCB_INPUT_RAW_KEY_PRESS:
                case XCB_INPUT_RAW_KEY_RELEASE:
                    key = true;
                    break;
                case XCB_INPUT_RAW_BUTTON_PRESS:
                    if (!isScrollButton(raw->detail))
                        pointer = true;
                    break;
                case XCB_INPUT_RAW_MOTION: {
                    // Only movement along the x or y axis; smooth scrolling arrives
                    // as motion on the scroll axes.
                    const int words = xcb_input_raw_button_press_valuator_mask_length(raw);
                    // Each bit stands for one axis with a value in this event. A mask of 0x1 is
                    // movement along x and counts; 0x8, the fourth axis alone, leaves nothing
                    // after the & and does not.
                    const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
                    if (words > 0 && (mask[0] & 0x3u))
                        pointer = true;
                    break;
                }
                default:
                    break;
                }
            }
        }
        std::free(event);
    }
    // A null event means either an empty queue or a broken connection, so the two are told apart
    // here. On a loss, the flags gathered in this pass are dropped without a signal.
    if (xcb_connection_has_error(m_conn)) {
        x11::logActivityOnce("lost-display",
                             "[Activity] Lost the X display: keyboard and mouse use is no longer watched");
        stopWatching();
        return;
    }
    if (key)
        emit keyboardEvent();
    // Slots may run inside the emit above, so the connection is tested again.
    if (pointer && m_conn) {
        if (m_pointerSpacing.isActive()) {
            m_pointerPending = true;
        } else {
            reportPointer();
            m_pointerSpacing.start();
        }
    }
}

// Raw events carry no position on the screen, so it is asked for here, which blocks for one round
// trip. Without a reply no signal is sent.
void X11InputActivity::reportPointer()
{
    if (!m_conn)
        return;
    xcb_generic_error_t* error = nullptr;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), &error);
    std::free(error);
    if (reply) {
        const QPointF position(reply->root_x, reply->root_y);
        std::free(reply);
        emit mouseEvent(position);
    }
    // Waiting for the reply may have read events into the queue, where the
    // socket notifier no longer sees them.
    if (m_conn && !m_drainQueued) {
        // Queued and not called directly, since readEvents() may be the caller; the flag keeps it
        // to one waiting call at a time.
        m_drainQueued = true;
        QMetaObject::invokeMethod(this, &X11InputActivity::readEvents, Qt::QueuedConnection);
    }
}

} // namespace wisp
