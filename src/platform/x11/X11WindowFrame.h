#pragma once

#include "platform/WindowFrame.h"

#include <xcb/xcb.h>

namespace wisp {

// The frame asked of the window manager before the window maps: EWMH
// _NET_REQUEST_FRAME_EXTENTS, answered by the window manager setting
// _NET_FRAME_EXTENTS on the window, waited for a short while. A window
// manager that lists the request but was never seen to answer it (fluxbox) is
// asked once per run; one that does not list it is not asked. With no window
// manager (neither an EWMH one nor an owner of the ICCCM WM_S0 selection)
// windows have no frame.
class X11WindowFrame : public WindowFrame {
public:
    // `connection` is not owned and must outlive this object.
    explicit X11WindowFrame(xcb_connection_t* connection);

    std::optional<QMargins> frameBeforeMap(QWindow* window) override;

    // How long an answer is waited for, at most.
    static constexpr int kAnswerWaitMs = 100;

private:
    bool internAtoms();
    xcb_window_t windowManagerOf(xcb_window_t root);
    bool managerLists(xcb_window_t root, xcb_atom_t feature);
    std::optional<QMargins> extentsOf(xcb_window_t window);

    xcb_connection_t* m_conn;
    xcb_atom_t m_supported = XCB_ATOM_NONE;
    xcb_atom_t m_supportingCheck = XCB_ATOM_NONE;
    xcb_atom_t m_requestExtents = XCB_ATOM_NONE;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    xcb_atom_t m_wmSelection = XCB_ATOM_NONE;
    // The window manager (its EWMH check window) seen to answer, and one
    // seen to leave the question unanswered.
    xcb_window_t m_answering = XCB_WINDOW_NONE;
    xcb_window_t m_silent = XCB_WINDOW_NONE;
};

} // namespace wisp
