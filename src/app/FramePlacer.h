#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace wisp {

class WindowFrame;

// Puts a newly shown window's frame where it belongs once the window manager
// has framed it. A window manager takes a new window on in steps (it wraps it
// in a frame, then sizes and places the frame), and what the window hears
// between those steps can be off; so the frame is looked at again every few
// milliseconds and moved until it has been seen at its place twice in a row,
// a quarter second after the last request at the earliest (a request still on
// its way could move it yet), for a few seconds at most. Where no window manager frames the window, it
// stays where it was put.
class FramePlacer : public QObject {
    Q_OBJECT
public:
    // The frame's corner for a frame of a size; nothing once the window no
    // longer has a place (the placer then stops).
    using PlaceFor = std::function<std::optional<QPoint>(const QSize& frameSize)>;
    // Called with the frame's margins each time they are seen, before the
    // frame is placed: the window may take another size for them.
    using FrameSeen = std::function<void(const QMargins& margins)>;

    // Lives as long as `window` (its parent) or until the frame is placed.
    FramePlacer(QWidget* window, WindowFrame& frame, PlaceFor placeFor, FrameSeen frameSeen);

    // The frame's margins in `outer` around `inner`; nothing for margins no
    // title bar or border has (a reading taken while the window manager is
    // still framing the window).
    static std::optional<QMargins> marginsOf(const QRect& outer, const QRect& inner);

    // Moves `window`'s frame to `topLeft`: through the window manager where it
    // takes such a request, else as Qt moves a window.
    static void moveFrame(QWidget* window, WindowFrame& frame, QPoint topLeft);

    // How often the frame is looked at, and for how long at most.
    static constexpr int kIntervalMs = 25;
    static constexpr int kLongestMs = 5000;

private:
    void look();

    QPointer<QWidget> m_window;
    WindowFrame& m_frame;
    PlaceFor m_placeFor;
    FrameSeen m_frameSeen;
    QTimer m_timer;
    int m_looks = 0;
    int m_seenInPlace = 0;
    // Where the frame was last asked to go, and how many looks ago.
    std::optional<QPoint> m_asked;
    int m_looksSinceAsked = 0;
    int m_asks = 0;
};

} // namespace wisp
