#pragma once

#include "platform/WindowFrame.h"

#include <xcb/xcb.h>

namespace wisp {

// The frame read from the window tree: the window's ancestor that is a child
// of the root window is the window manager's frame (none when the window is
// the root's child itself). A move is asked with EWMH _NET_MOVERESIZE_WINDOW
// in north-west gravity, which names the frame's corner, where the window
// manager lists it in _NET_SUPPORTED.
class X11WindowFrame : public WindowFrame {
public:
    // `connection` is not owned and must outlive this object.
    explicit X11WindowFrame(xcb_connection_t* connection);

    std::optional<Geometry> frameOf(QWindow* window) override;
    bool moveFrameTo(QWindow* window, QPoint topLeft) override;

private:
    bool internAtoms();
    bool managerSupports(xcb_window_t root, xcb_atom_t feature);

    xcb_connection_t* m_conn;
    xcb_atom_t m_supported = XCB_ATOM_NONE;
    xcb_atom_t m_moveResize = XCB_ATOM_NONE;
};

} // namespace wisp
