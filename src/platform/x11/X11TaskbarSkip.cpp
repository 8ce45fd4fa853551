/*
 * Asks for an X11 window to be left out of the taskbar and pager. A call resolves the atoms once,
 * then reads the window's states, map state and root together, and stops early if both states are
 * already there. The map state picks the route: an unmapped window gets its property rewritten,
 * another one has a request sent to its root. The final flush pushes either out; the caller gets
 * no result.
 */
#include "platform/x11/X11TaskbarSkip.h"

#include "platform/x11/XcbSupport.h"

#include <QList>
#include <QWindow>


namespace wisp {

namespace {

// EWMH's actions and source of a _NET_WM_STATE message.
constexpr uint32_t kNetWmStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

} // namespace

X11TaskbarSkip::X11TaskbarSkip(xcb_connection_t* connection) : m_conn(connection) {}

bool X11TaskbarSkip::internAtoms()
{
    // Set after all three atoms resolved, so it doubles as the done flag: after a failed attempt
    // it is still none and the next call asks again.
    if (m_state != XCB_ATOM_NONE)
        return true;
    const char* const names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    xcb_atom_t atoms[3];
    if (!xcbInternAtoms(m_conn, names, atoms))
        return false;
    m_state = atoms[0];
    m_skipTaskbar = atoms[1];
    m_skipPager = atoms[2];
    return true;
}

void X11TaskbarSkip::skipTaskbarAndPager(QWindow* window)
{
    if (window && window->handle())
        skip(xcb_window_t(window->winId()));
}

void X11TaskbarSkip::skip(xcb_window_t window)
{
    if (!m_conn || xcb_connection_has_error(m_conn) || window == XCB_WINDOW_NONE || !internAtoms())
        return;
    // One round trip: the states the window has, whether it is mapped, and
    // its root window.
    const auto stateCookie = xcb_get_property(m_conn, 0, window, m_state, XCB_ATOM_ATOM, 0, 1024);
    const auto attributesCookie = xcb_get_window_attributes(m_conn, window);
    const auto geometryCookie = xcb_get_geometry(m_conn, window);
    XcbReply state(xcb_get_property_reply(m_conn, stateCookie, XcbErrorSink()));
    XcbReply attributes(xcb_get_window_attributes_reply(m_conn, attributesCookie, XcbErrorSink()));
    XcbReply geometry(xcb_get_geometry_reply(m_conn, geometryCookie, XcbErrorSink()));
    if (!attributes || !geometry)
        return; // the window is gone

    QList<xcb_atom_t> states;
    // A window without the property still gets a reply, with another type; the list then stays
    // empty and both states count as missing.
    if (state && state->type == XCB_ATOM_ATOM && state->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        // The length is in bytes and an atom takes 4, so 12 bytes give three states.
        states = QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(state.get()) / 4);
    }
    if (states.contains(m_skipTaskbar) && states.contains(m_skipPager))
        return;

    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        // Not the window manager's yet: the property is ours to write, with
        // whatever states it holds already.
        for (xcb_atom_t wanted : {m_skipTaskbar, m_skipPager}) {
            if (!states.contains(wanted))
                states << wanted;
        }
        // Replace mode overwrites the whole list: one other state present before means three atoms
        // are written.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.constData());
    } else {
        sendToWindowManager(m_conn, geometry->root, window, m_state,
                            {kNetWmStateAdd, m_skipTaskbar, m_skipPager, kSourceApplication, 0});
    }
    xcb_flush(m_conn);
}

} // namespace wisp
