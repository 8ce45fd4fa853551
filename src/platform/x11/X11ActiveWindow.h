#pragma once

#include "platform/ActiveWindow.h"

#include <xcb/xcb.h>

namespace wisp {

// The window in front on X11: _NET_ACTIVE_WINDOW of the root window, or the
// input focus where no window manager sets it; its WM_CLASS and _NET_WM_PID.
class X11ActiveWindow : public ActiveWindowSource {
public:
    X11ActiveWindow() = default;
    ~X11ActiveWindow() override;
    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    std::optional<FrontmostApplication> frontmostApplication() override;

private:
    bool ensureConnected();
    void disconnect();
    xcb_window_t activeWindow();
    std::optional<FrontmostApplication> describe(xcb_window_t window);

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
};

} // namespace wisp
