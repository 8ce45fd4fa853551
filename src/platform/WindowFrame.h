#pragma once

#include <QMargins>

#include <optional>

class QWindow;

namespace wisp {

// The frame a window manager draws around a top-level window of ours (title
// bar and borders), known before the window maps, so that the window can be
// sized and placed once, frame and all, and never moved after.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    // The frame the window manager will put around `window`: a native window
    // not mapped yet, its type, decorations and size limits set. Asked of the
    // window manager where it answers such a question (within a short wait
    // that the user does not notice); no margins where nothing frames
    // windows; nothing where the frame cannot be known this way.
    virtual std::optional<QMargins> frameBeforeMap(QWindow* window) = 0;

    // The desktop's: the X server's when the app runs on X11, else Qt's view.
    static WindowFrame& desktop();
};

} // namespace wisp
