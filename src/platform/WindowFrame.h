#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

class QWindow;

namespace wisp {

// The frame a window manager draws around a top-level window of ours (title
// bar and borders): where it is on the screen now, and a request to move it.
// Qt's own view of the frame lags behind the server while the window manager
// takes a new window on, and can be briefly wrong then; this one is asked of
// the server each time.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    // The frame as it stands (`outer`) and the window inside it (`inner`), in
    // the window's logical pixels; nothing before the window is framed, or
    // where no window manager frames it.
    struct Geometry {
        QRect outer;
        QRect inner;
    };
    virtual std::optional<Geometry> frameOf(QWindow* window) = 0;

    // Asks that the frame's top-left corner go to `topLeft`; false where that
    // cannot be asked of the window manager (the caller moves the window by
    // other means).
    virtual bool moveFrameTo(QWindow* window, QPoint topLeft) = 0;

    // The desktop's: the X server's when the app runs on X11, else Qt's view.
    static WindowFrame& desktop();
};

} // namespace wisp
