#include "platform/WindowFrame.h"

#include "platform/x11/X11WindowFrame.h"
#include "platform/x11/XcbSupport.h"

#include <QWindow>

#include <memory>

namespace wisp {

namespace {

// Qt's view, on platforms that know a window's frame before it shows (the
// offscreen one draws its own; under Wayland the window draws its own
// decorations, and there is no frame around it).
class QtWindowFrame final : public WindowFrame {
public:
    std::optional<QMargins> frameBeforeMap(QWindow* window) override
    {
        if (!window || !window->handle())
            return std::nullopt;
        return window->frameMargins();
    }
};

} // namespace

WindowFrame& WindowFrame::desktop()
{
    static QtWindowFrame qt;
    // On Qt's own connection, so the question reaches the server after Qt's
    // requests that made the window.
    static std::unique_ptr<X11WindowFrame> x11;
    if (!x11) {
        if (xcb_connection_t* connection = qtXcbConnection())
            x11 = std::make_unique<X11WindowFrame>(connection);
    }
    return x11 ? static_cast<WindowFrame&>(*x11) : qt;
}

} // namespace wisp
