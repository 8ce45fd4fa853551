#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

namespace wisp::opening {

// A window of ours opens where it stays: sized for the work area less its
// frame, and placed once, frame and all, before it maps; it is never moved
// or resized after the window manager has framed it (only the user does
// that). Every window we open goes through here: the secondary windows, the
// description prompt and the message boxes.

// The frame the window manager will put around `window`, a top-level whose
// native window exists (winId()) with its flags and size limits set, not yet
// shown: asked of the window manager where it answers, else the frame last
// seen around a window of ours, else placement::kFrameAllowance.
QMargins frameBeforeMap(QWidget* window);

// The work area of `screen` (the primary screen's when null).
QRect workArea(QScreen* screen);

// The corner of a frame of `frame` around `window` (sized, not shown)
// centred over `over` (a window's frame), or in the middle of the work area
// of `screen` without one; inside the work area either way.
QPoint centredOver(const QWidget* window, const QMargins& frame, const QRect& over, QScreen* screen);

// Asks for `window`'s frame with its top-left corner at `frameTopLeft`, in
// north-west gravity (ICCCM: the window manager puts the frame's corner
// there). Called once, before the window maps: before show(), or in its
// showEvent once its size is final. The frame it gets is noted for the next
// window.
void placeFrameAt(QWidget* window, const QPoint& frameTopLeft);

} // namespace wisp::opening
