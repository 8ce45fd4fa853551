#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace wisp::placement {

// Window placement as pure functions over screen rectangles (Qt coordinates:
// y grows downwards; a rectangle spans x .. x + width).

// A size no larger than `area` in either direction.
QSize capToArea(const QSize& wanted, const QSize& area);

// The room a window manager's title bar and frame take, at most.
constexpr int kTitleBarRoom = 40;

// The size of an ordinary window that asks for `wanted`, on a screen whose
// work area is `available`: capped to it, with room for the title bar.
QSize windowSizeIn(const QSize& wanted, const QSize& available);

// ---- a framed window, placed once before it maps ----

// The frame assumed around a window of ours where the window manager's is
// not known before the window maps and none has been seen yet: room for a
// tall title bar and wide borders.
inline constexpr QMargins kFrameAllowance{8, 40, 8, 8};

// The frame's size around content of `size`.
QSize framedSize(const QSize& content, const QMargins& frame);

// Where a frame's top-left corner may be asked within the work area `area`:
// the frame's side border in from its top and left edges. Some window
// managers (icewm) put the frame up to that border up and left of the corner
// asked; so the frame still lies inside the area, its title bar never above
// it, wherever the window manager puts it.
QRect cornerArea(const QRect& area, const QMargins& frame);

// The most content a window framed by `frame` holds in `area`, so that its
// frame fits in there from a corner in cornerArea().
QSize contentRoom(const QRect& area, const QMargins& frame);

// The top-left corner of a window of `size` centred on `area`, then pushed back
// inside it (the top-left edge wins when the window is larger).
QPoint centredIn(const QRect& area, const QSize& size);

// Keeps a window of `size` at `topLeft` inside `area` (top-left edge wins):
// its title bar never lies above the screen.
QPoint clampInto(const QRect& area, const QPoint& topLeft, const QSize& size);

enum class Side { Left, Right };

struct BesidePlacement {
    QPoint topLeft;
    Side side;
};

// A window of `size` placed `gap` beside `anchor` within `area`: on the side
// towards the middle of the area unless that side is too narrow for it and
// narrower than the other; vertically centred on the anchor, kept inside.
BesidePlacement besideAnchor(const QRect& area, const QRect& anchor, const QSize& size, int gap = 12);

// The stacking level of a secondary window, in the original numbering: 3 is a
// floating window, 25 the tray popover, 999 the highest ever set.
int windowLevel(bool raiseAboveAnchor, std::optional<int> anchorLevel);

constexpr int kFloatingLevel = 3;
constexpr int kPopoverLevel = 25;
constexpr int kHighestLevel = 999;

// ---- tray popover ----

struct ScreenArea {
    QRect geometry;  // the whole screen
    QRect available; // without panels
};

enum class PanelEdge { Top, Bottom, Left, Right };

struct PopoverPlacement {
    QPoint topLeft;
    QSize size;     // the wanted size capped to the screen
    PanelEdge edge; // the panel edge the popover hangs from
    int screen = -1; // index into the screens given
};

// Where the popover of `wanted` size opens. The anchor is `trayGeometry` when
// it is a real rectangle, otherwise `clickPosition` (hosts that report no icon
// geometry); an anchor on no screen falls back to the top right corner of the
// primary screen. On the anchor's screen the popover lies `margin` pixels from
// the edge of the available area that the anchor lies beyond (or, when the
// anchor lies inside it, the nearest screen edge; the popover then starts
// `margin` pixels past the anchor, never over it), is centred on the anchor
// along that edge and kept inside the available area, and is never larger
// than that area, less the margin and any part of the anchor inside it.
PopoverPlacement placePopover(const QRect& trayGeometry, const QPoint& clickPosition,
                              const QList<ScreenArea>& screens, int primaryScreen, const QSize& wanted,
                              int margin = 4);

} // namespace wisp::placement
