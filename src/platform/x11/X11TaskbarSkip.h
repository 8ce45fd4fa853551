#pragma once

#include "platform/TaskbarSkip.h"

#include <xcb/xcb.h>

namespace wisp {

// The EWMH way: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER in
// the window's _NET_WM_STATE. On a window that is not mapped the client
// writes the property itself, keeping the states already there; on a mapped
// one the window manager owns it, so the client sends it a _NET_WM_STATE
// message on the root window instead.
class X11TaskbarSkip : public TaskbarSkip {
public:
    // `connection` is not owned and must outlive this object.
    explicit X11TaskbarSkip(xcb_connection_t* connection);

    void skipTaskbarAndPager(QWindow* window) override;
    // The same for a window given by its id.
    void skip(xcb_window_t window);

private:
    bool internAtoms();

    xcb_connection_t* m_conn;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t m_skipPager = XCB_ATOM_NONE;
};

} // namespace wisp
