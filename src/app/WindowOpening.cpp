#include "app/WindowOpening.h"

#include "app/WindowPlacement.h"
#include "platform/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace wisp::opening {

namespace {

// The frame around the last window of ours that was framed.
std::optional<QMargins>& lastFrameSeen()
{
    static std::optional<QMargins> seen;
    return seen;
}

// Notes the frame around a window once the window manager has framed it
// (its first expose with a frame), then goes. It only reads.
class FrameNoter final : public QObject {
public:
    explicit FrameNoter(QWindow* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            const QMargins margins = static_cast<QWindow*>(watched)->frameMargins();
            if (!margins.isNull()) {
                lastFrameSeen() = margins;
                deleteLater();
            }
        }
        return false;
    }
};

} // namespace

QMargins frameBeforeMap(QWidget* window)
{
    window->winId();
    if (const auto asked = WindowFrame::desktop().frameBeforeMap(window->windowHandle()))
        return *asked;
    return lastFrameSeen().value_or(placement::kFrameAllowance);
}

QRect workArea(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint centredOver(const QWidget* window, const QMargins& frame, const QRect& over, QScreen* screen)
{
    const QRect area = workArea(screen);
    const QSize size = placement::framedSize(window->size(), frame);
    const QPoint centred = over.isValid() ? QPoint(over.x() + (over.width() - size.width()) / 2,
                                                   over.y() + (over.height() - size.height()) / 2)
                                          : placement::centredIn(area, size);
    return placement::clampInto(placement::cornerArea(area, frame), centred, size);
}

void placeFrameAt(QWidget* window, const QPoint& frameTopLeft)
{
    // The widget's record of its place first: showing the window then asks
    // nothing more of its native window, whose place names the frame.
    window->move(frameTopLeft);
    if (QWindow* handle = window->windowHandle()) {
        handle->resize(window->size());
        handle->setFramePosition(frameTopLeft);
        if (!handle->findChild<FrameNoter*>())
            new FrameNoter(handle);
    }
}

} // namespace wisp::opening
