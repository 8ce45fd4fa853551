#include "app/FramePlacer.h"

#include "app/WindowPlacement.h"
#include "platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>

#include <utility>

namespace wisp {

namespace {

// A move asked of the window manager is asked again when the frame is still
// elsewhere this many looks later (the request may have crossed a step of
// its own).
constexpr int kLooksBeforeAskingAgain = 6;
// How long after a request the frame must stay in place before it is left.
constexpr int kSettleMs = 250;

} // namespace

FramePlacer::FramePlacer(QWidget* window, WindowFrame& frame, PlaceFor placeFor, FrameSeen frameSeen)
    : QObject(window)
    , m_window(window)
    , m_frame(frame)
    , m_placeFor(std::move(placeFor))
    , m_frameSeen(std::move(frameSeen))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FramePlacer::look);
    m_timer.start();
    // A platform that frames windows at once: placed a turn after showing.
    QTimer::singleShot(0, this, &FramePlacer::look);
}

std::optional<QMargins> FramePlacer::marginsOf(const QRect& outer, const QRect& inner)
{
    const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
    const auto fits = [](int margin) { return margin >= 0 && margin <= placement::kTitleBarRoom; };
    if (m.isNull() || !fits(m.left()) || !fits(m.top()) || !fits(m.right()) || !fits(m.bottom()))
        return std::nullopt;
    return m;
}

void FramePlacer::moveFrame(QWidget* window, WindowFrame& frame, QPoint topLeft)
{
    if (!frame.moveFrameTo(window->windowHandle(), topLeft))
        window->move(topLeft);
}

void FramePlacer::look()
{
    QWidget* window = m_window.data();
    if (!window || !window->isVisible() || ++m_looks * kIntervalMs > kLongestMs) {
        deleteLater();
        return;
    }
    const auto geometry = m_frame.frameOf(window->windowHandle());
    const auto margins = geometry ? marginsOf(geometry->outer, geometry->inner) : std::nullopt;
    if (!margins)
        return; // not framed yet
    m_frameSeen(*margins);
    // For the frame as it stands: one that takes another size now is placed
    // again once it has it.
    const std::optional<QPoint> place = m_placeFor(geometry->outer.size());
    if (!place) {
        deleteLater();
        return;
    }
    const QPoint wanted = *place;
    ++m_looksSinceAsked;
    if (geometry->outer.topLeft() == wanted) {
        // A request still on its way could move it yet: in place twice, and
        // long enough after the last one.
        const bool settled = !m_asked || m_looksSinceAsked * kIntervalMs >= kSettleMs;
        if (++m_seenInPlace >= 2 && settled)
            deleteLater();
        return;
    }
    m_seenInPlace = 0;
    if (m_asked == wanted && m_looksSinceAsked < kLooksBeforeAskingAgain)
        return;
    m_asked = wanted;
    m_looksSinceAsked = 0;
    // Every other time as Qt places a window, by where the window itself
    // goes inside the frame as it stands: should the window manager leave
    // one kind of request alone, it may take the other, and both name the
    // same place however late they arrive.
    if (++m_asks % 2 == 0 || !m_frame.moveFrameTo(window->windowHandle(), wanted))
        window->setGeometry(QRect(wanted + (geometry->inner.topLeft() - geometry->outer.topLeft()), window->size()));
}

} // namespace wisp
