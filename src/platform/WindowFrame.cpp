#include "platform/WindowFrame.h"

#include "platform/x11/X11WindowFrame.h"
#include "platform/x11/XcbSupport.h"

#include <QWindow>

#include <memory>

namespace wisp {

namespace {

// Qt's view: a frame once the platform reports margins for the window.
class QtWindowFrame final : public WindowFrame {
public:
    std::optional<Geometry> frameOf(QWindow* window) override
    {
        if (!window || !window->handle() || window->frameMargins().isNull())
            return std::nullopt;
        return Geometry{window->frameGeometry(), window->geometry()};
    }
    bool moveFrameTo(QWindow*, QPoint) override { return false; }
};

} // namespace

WindowFrame& WindowFrame::desktop()
{
    static QtWindowFrame qt;
    // On Qt's own connection, so a request reaches the server in order with
    // Qt's requests for the same window.
    static std::unique_ptr<X11WindowFrame> x11;
    if (!x11) {
        if (xcb_connection_t* connection = qtXcbConnection())
            x11 = std::make_unique<X11WindowFrame>(connection);
    }
    return x11 ? static_cast<WindowFrame&>(*x11) : qt;
}

} // namespace wisp
