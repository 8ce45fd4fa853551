#pragma once

class QWindow;

namespace wisp {

// Keeps a window of ours off the desktop's lists of windows: the taskbar (a
// panel's buttons for open windows) and the pager (the workspace switcher).
// A tray popover belongs to its icon and shows in neither; some window
// managers list a tool window all the same unless it says so itself.
class TaskbarSkip {
public:
    virtual ~TaskbarSkip() = default;

    // `window` (a top-level of ours with its native window made) is left out
    // of the taskbar and the pager: before it is mapped, the window manager
    // finds that when it takes the window on; once it is on screen, the window
    // manager is asked. Asking again changes nothing.
    virtual void skipTaskbarAndPager(QWindow* window) = 0;

    // The desktop's: the window manager's hints when the app runs on X11,
    // nothing elsewhere.
    static TaskbarSkip& desktop();
};

} // namespace wisp
