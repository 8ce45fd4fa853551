/*
 * Finds out how wide a window's frame will be before the window is shown. The root window leads to
 * the running manager, whose feature list decides whether it can be asked; the request is then
 * sent and the window's extents property polled until it appears or the time is up. The outcome is
 * remembered per manager, so a silent one costs the wait once. An empty result means the frame is
 * unknown, while zero margins mean there is none.
 */
#include "platform/x11/X11WindowFrame.h"

#include "platform/x11/XcbSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace wisp {

namespace {

// A property holding one window (EWMH check windows).
xcb_window_t windowProperty(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property)
{
    XcbReply reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, property, XCB_ATOM_WINDOW, 0, 1), XcbErrorSink()));
    // Type, format and length are checked before the value is read, since a missing property also
    // produces a reply, but with no data behind it.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

X11WindowFrame::X11WindowFrame(xcb_connection_t* connection) : m_conn(connection) {}

bool X11WindowFrame::internAtoms()
{
    // Assigned after the whole set resolved, so one atom stands for all five.
    if (m_frameExtents != XCB_ATOM_NONE)
        return true;
    const char* const names[] = {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_REQUEST_FRAME_EXTENTS",
                                 "_NET_FRAME_EXTENTS", "WM_S0"};
    xcb_atom_t atoms[5];
    if (!xcbInternAtoms(m_conn, names, atoms))
        return false;
    m_supported = atoms[0];
    m_supportingCheck = atoms[1];
    m_requestExtents = atoms[2];
    m_frameExtents = atoms[3];
    m_wmSelection = atoms[4];
    return true;
}

// The running EWMH window manager's check window (the window manager may
// change while the app runs, so it is asked each time); none without one.
xcb_window_t X11WindowFrame::windowManagerOf(xcb_window_t root)
{
    const xcb_window_t check = windowProperty(m_conn, root, m_supportingCheck);
    // A stale property outlives the window manager that set it: the check
    // window names itself while it lives.
    return check != XCB_WINDOW_NONE && windowProperty(m_conn, check, m_supportingCheck) == check ? check
                                                                                                 : XCB_WINDOW_NONE;
}

bool X11WindowFrame::managerLists(xcb_window_t root, xcb_atom_t feature)
{
    // Reads at most 4096 atoms; a feature listed beyond that counts as not supported.
    XcbReply reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, root, m_supported, XCB_ATOM_ATOM, 0, 4096), XcbErrorSink()));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

std::optional<QMargins> X11WindowFrame::extentsOf(xcb_window_t window)
{
    XcbReply reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, window, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4), XcbErrorSink()));
    // Exactly four 32-bit values, 16 bytes, or the answer counts as not there yet.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle values change places: 4, 5, 24, 6 on
    // the wire becomes left 4, top 24, right 5, bottom 6.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

std::optional<QMargins> X11WindowFrame::frameBeforeMap(QWindow* window)
{
    // The handle is tested before winId() is called, because winId() would create the native
    // window as a side effect.
    if (!window || !window->handle() || !m_conn || xcb_connection_has_error(m_conn) || !internAtoms())
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    XcbReply tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, id), XcbErrorSink()));
    if (!tree)
        return std::nullopt;
    const xcb_window_t root = tree->root;
    const xcb_window_t manager = windowManagerOf(root);
    if (manager == XCB_WINDOW_NONE) {
        // No EWMH window manager; an older one still owns the ICCCM selection.
        XcbReply owner(xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_wmSelection),
                                                     XcbErrorSink()));
        // An owner, or a failed query, leaves the frame unknown; a selection without owner gives
        // zero margins.
        return owner && owner->owner != XCB_WINDOW_NONE ? std::nullopt : std::optional(QMargins());
    }
    if (manager == m_silent || !managerLists(root, m_requestExtents))
        return std::nullopt;

    const uint32_t none[5] = {0, 0, 0, 0, 0};
    sendToWindowManager(m_conn, root, id, m_requestExtents, none);
    xcb_flush(m_conn);
    QElapsedTimer waited;
    waited.start();
    std::optional<QMargins> extents;
    // Blocks the calling thread, with one round trip and a 1 ms sleep per turn. Extents already on
    // the window end the loop at the first look.
    while (!(extents = extentsOf(id)) && waited.elapsed() < kAnswerWaitMs)
        QThread::usleep(1000);
    if (!extents) {
        // Never answered: not asked again. One that answered before was only
        // slow this time.
        if (manager != m_answering)
            m_silent = manager;
        return std::nullopt;
    }
    m_answering = manager;
    const qreal ratio = window->devicePixelRatio();
    if (ratio == 1.0)
        return extents;
    // The extents are in device pixels, the result in Qt's logical ones: a top of 37 at ratio 1.5
    // is 24.67 and rounds to 25.
    return QMargins(qRound(extents->left() / ratio), qRound(extents->top() / ratio), qRound(extents->right() / ratio),
                    qRound(extents->bottom() / ratio));
}

} // namespace wisp
