#include "app/WindowPlacement.h"

#include <algorithm>
#include <climits>

namespace wisp::placement {

namespace {

// Qt's right()/bottom() are inclusive; these are the exclusive edges.
int maxX(const QRect& r) { return r.x() + r.width(); }
int maxY(const QRect& r) { return r.y() + r.height(); }
int midX(const QRect& r) { return r.x() + r.width() / 2; }
int midY(const QRect& r) { return r.y() + r.height() / 2; }

// `value` kept in [low, high]; `low` wins when the range is empty.
int clampLowWins(int value, int low, int high) { return std::max(low, std::min(high, value)); }

bool contains(const QRect& r, const QPoint& p)
{
    return p.x() >= r.x() && p.x() < maxX(r) && p.y() >= r.y() && p.y() < maxY(r);
}

} // namespace

QSize capToArea(const QSize& wanted, const QSize& area)
{
    return QSize(std::max(0, std::min(wanted.width(), area.width())),
                 std::max(0, std::min(wanted.height(), area.height())));
}

QSize windowSizeIn(const QSize& wanted, const QSize& available)
{
    return capToArea(wanted, QSize(available.width(), available.height() - kTitleBarRoom));
}

QSize framedSize(const QSize& content, const QMargins& frame)
{
    return content.grownBy(frame);
}

QRect cornerArea(const QRect& area, const QMargins& frame)
{
    const int border = std::max(0, frame.left());
    return area.adjusted(border, border, 0, 0);
}

QSize contentRoom(const QRect& area, const QMargins& frame)
{
    const QSize room = cornerArea(area, frame).size().shrunkBy(frame);
    return QSize(std::max(0, room.width()), std::max(0, room.height()));
}

QPoint centredIn(const QRect& area, const QSize& size)
{
    const int x = area.x() + (area.width() - size.width()) / 2;
    const int y = area.y() + (area.height() - size.height()) / 2;
    return clampInto(area, QPoint(x, y), size);
}

QPoint clampInto(const QRect& area, const QPoint& topLeft, const QSize& size)
{
    return QPoint(clampLowWins(topLeft.x(), area.x(), maxX(area) - size.width()),
                  clampLowWins(topLeft.y(), area.y(), maxY(area) - size.height()));
}

BesidePlacement besideAnchor(const QRect& area, const QRect& anchor, const QSize& size, int gap)
{
    const int w = size.width();
    const int roomRight = maxX(area) - maxX(anchor) - gap;
    const int roomLeft = anchor.x() - area.x() - gap;
    // Twice the middles, so odd widths compare exactly.
    const bool anchorRightOfMiddle = 2 * anchor.x() + anchor.width() >= 2 * area.x() + area.width();
    Side side;
    if (anchorRightOfMiddle)
        side = (roomLeft < w && roomLeft < roomRight) ? Side::Right : Side::Left;
    else
        side = (roomRight < w && roomRight < roomLeft) ? Side::Left : Side::Right;

    const int x = side == Side::Left ? std::max(area.x(), anchor.x() - gap - w)
                                     : std::min(maxX(area) - w, maxX(anchor) + gap);
    const int y = clampLowWins(midY(anchor) - size.height() / 2, area.y(), maxY(area) - size.height());
    // A window wider than the area still starts at its left edge.
    return {QPoint(std::max(area.x(), x), y), side};
}

int windowLevel(bool raiseAboveAnchor, std::optional<int> anchorLevel)
{
    const int base = raiseAboveAnchor ? kPopoverLevel : kFloatingLevel;
    if (!anchorLevel)
        return base;
    int candidate = *anchorLevel + 1;
    if (raiseAboveAnchor)
        candidate = std::max(candidate, kPopoverLevel);
    return std::max(base, std::min(candidate, kHighestLevel));
}

PopoverPlacement placePopover(const QRect& trayGeometry, const QPoint& clickPosition,
                              const QList<ScreenArea>& screens, int primaryScreen, const QSize& wanted,
                              int margin)
{
    PopoverPlacement result;
    result.size = wanted;
    result.edge = PanelEdge::Top;
    if (screens.isEmpty()) {
        result.topLeft = QPoint(0, 0);
        return result;
    }
    const int primary = (primaryScreen >= 0 && primaryScreen < screens.size()) ? primaryScreen : 0;

    const bool trayValid = trayGeometry.isValid() && !trayGeometry.isEmpty();
    QRect anchor = trayValid ? trayGeometry : QRect(clickPosition, QSize(1, 1));
    const QPoint anchorCentre(midX(anchor), midY(anchor));

    int screenIndex = -1;
    for (int i = 0; i < screens.size(); ++i) {
        if (contains(screens[i].geometry, anchorCentre)) {
            screenIndex = i;
            break;
        }
    }
    if (screenIndex < 0) {
        // Nowhere we can see: the top right of the primary screen, where the
        // tray area usually is.
        screenIndex = primary;
        const QRect& g = screens[primary].geometry;
        anchor = QRect(QPoint(maxX(g) - 1, g.y()), QSize(1, 1));
    }
    result.screen = screenIndex;

    const QRect& screen = screens[screenIndex].geometry;
    QRect avail = screens[screenIndex].available;
    if (!avail.isValid() || avail.isEmpty())
        avail = screen;

    // The edge the anchor lies beyond: a panel outside the available area.
    if (maxY(anchor) <= avail.y())
        result.edge = PanelEdge::Top;
    else if (anchor.y() >= maxY(avail))
        result.edge = PanelEdge::Bottom;
    else if (maxX(anchor) <= avail.x())
        result.edge = PanelEdge::Left;
    else if (anchor.x() >= maxX(avail))
        result.edge = PanelEdge::Right;
    else {
        // No panel reserves space (or the anchor is inside the area): the
        // screen edge nearest to the anchor.
        const int cx = midX(anchor), cy = midY(anchor);
        const int toTop = cy - screen.y();
        const int toBottom = maxY(screen) - cy;
        const int toLeft = cx - screen.x();
        const int toRight = maxX(screen) - cx;
        const int nearest = std::min({toTop, toBottom, toLeft, toRight});
        result.edge = nearest == toTop      ? PanelEdge::Top
                      : nearest == toBottom ? PanelEdge::Bottom
                      : nearest == toLeft   ? PanelEdge::Left
                                            : PanelEdge::Right;
    }

    const bool horizontalPanel = result.edge == PanelEdge::Top || result.edge == PanelEdge::Bottom;
    // Room left for the popover: the area less the margin, and less the part
    // of the anchor that lies inside the area.
    int taken = margin;
    switch (result.edge) {
    case PanelEdge::Top: taken += std::max(0, maxY(anchor) - avail.y()); break;
    case PanelEdge::Bottom: taken += std::max(0, maxY(avail) - anchor.y()); break;
    case PanelEdge::Left: taken += std::max(0, maxX(anchor) - avail.x()); break;
    case PanelEdge::Right: taken += std::max(0, maxX(avail) - anchor.x()); break;
    }
    const QSize room = horizontalPanel ? QSize(avail.width(), avail.height() - taken)
                                       : QSize(avail.width() - taken, avail.height());
    result.size = capToArea(wanted, room);
    const int w = result.size.width(), h = result.size.height();

    // Beyond the panel edge, and never over the anchor itself (a panel that
    // reserves no space lies inside the available area).
    int x = 0, y = 0;
    switch (result.edge) {
    case PanelEdge::Top:
        y = std::max(avail.y(), maxY(anchor)) + margin;
        x = midX(anchor) - w / 2;
        break;
    case PanelEdge::Bottom:
        y = std::min(maxY(avail), anchor.y()) - margin - h;
        x = midX(anchor) - w / 2;
        break;
    case PanelEdge::Left:
        x = std::max(avail.x(), maxX(anchor)) + margin;
        y = midY(anchor) - h / 2;
        break;
    case PanelEdge::Right:
        x = std::min(maxX(avail), anchor.x()) - margin - w;
        y = midY(anchor) - h / 2;
        break;
    }
    if (horizontalPanel)
        x = clampLowWins(x, avail.x(), maxX(avail) - w);
    else
        y = clampLowWins(y, avail.y(), maxY(avail) - h);
    result.topLeft = QPoint(x, y);
    return result;
}

} // namespace wisp::placement
