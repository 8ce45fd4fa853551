// label: shell
#include "app/WindowPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace wisp::placement;

namespace {
// A 1920x1080 screen with a 28 px top panel.
const QRect kScreen(0, 0, 1920, 1080);
const QRect kAvail(0, 28, 1920, 1052);
} // namespace

TEST(WindowPlacement, CentringKeepsTheTitleBarOnScreen)
{
    EXPECT_EQ(centredIn(kAvail, QSize(600, 500)), QPoint(660, 304));
    // Taller than the area: the top edge wins, never above the area.
    EXPECT_EQ(centredIn(kAvail, QSize(600, 1200)), QPoint(660, 28));
    EXPECT_EQ(clampInto(kAvail, QPoint(100, -40), QSize(400, 300)), QPoint(100, 28));
    EXPECT_EQ(clampInto(kAvail, QPoint(1800, 1000), QSize(400, 300)), QPoint(1520, 780));
    EXPECT_EQ(capToArea(QSize(800, 900), QSize(1024, 700)), QSize(800, 700));
}

TEST(WindowPlacement, BesideTheAnchorTowardsTheMiddle)
{
    struct Case {
        const char* name;
        QRect anchor;
        QSize size;
        Side side;
        QPoint topLeft;
    };
    const Case cases[] = {
        // Popover at the right: the window goes left, 12 px away, vertically centred on it.
        {"right anchor", QRect(1180, 30, 730, 750), QSize(800, 600), Side::Left, QPoint(368, 105)},
        // Popover at the left: the window goes right.
        {"left anchor", QRect(10, 30, 730, 750), QSize(800, 600), Side::Right, QPoint(752, 105)},
        // Room on the left is short of the window but more than on the right:
        // still left, clamped to the area's left edge.
        {"narrow left", QRect(700, 30, 1210, 750), QSize(800, 600), Side::Left, QPoint(0, 105)},
        // Left of the middle with too little room on both sides: right, the
        // side towards the middle, clamped to the area's right edge.
        {"short both sides", QRect(500, 30, 900, 750), QSize(800, 600), Side::Right, QPoint(1120, 105)},
        // A tall window is kept inside the area.
        {"tall", QRect(1180, 30, 730, 300), QSize(800, 900), Side::Left, QPoint(368, 28)},
    };
    for (const Case& c : cases) {
        const BesidePlacement p = besideAnchor(kAvail, c.anchor, c.size, 12);
        EXPECT_EQ(p.side, c.side) << c.name;
        EXPECT_EQ(p.topLeft, c.topLeft) << c.name;
    }
}

TEST(WindowPlacement, Levels)
{
    EXPECT_EQ(windowLevel(false, std::nullopt), 3);
    EXPECT_EQ(windowLevel(true, std::nullopt), 25);
    EXPECT_EQ(windowLevel(false, 25), 26); // over the popover
    EXPECT_EQ(windowLevel(true, 0), 25);   // raised: at least the popover's level
    EXPECT_EQ(windowLevel(false, 0), 3);
    EXPECT_EQ(windowLevel(false, 5000), 999);
}

TEST(PopoverPlacement, HangsFromThePanelTheIconIsOn)
{
    const QList<ScreenArea> screens = {{kScreen, kAvail}};
    const QSize size(730, 750);
    // Top panel, icon near the right: centred on the icon, clamped to the right edge.
    auto p = placePopover(QRect(1850, 2, 24, 24), {}, screens, 0, size);
    EXPECT_EQ(p.edge, PanelEdge::Top);
    EXPECT_EQ(p.topLeft, QPoint(1920 - 730, 28 + 4));
    // Icon in the middle of the top panel: centred on it.
    p = placePopover(QRect(948, 2, 24, 24), {}, screens, 0, size);
    EXPECT_EQ(p.topLeft, QPoint(960 - 365, 32));

    // Bottom panel.
    const QList<ScreenArea> bottom = {{kScreen, QRect(0, 0, 1920, 1040)}};
    p = placePopover(QRect(1800, 1048, 24, 24), {}, bottom, 0, size);
    EXPECT_EQ(p.edge, PanelEdge::Bottom);
    EXPECT_EQ(p.topLeft, QPoint(1190, 1040 - 4 - 750));

    // Left panel: 4 px right of it, vertically centred on the icon, kept inside.
    const QList<ScreenArea> left = {{kScreen, QRect(48, 0, 1872, 1080)}};
    p = placePopover(QRect(12, 1000, 24, 24), {}, left, 0, size);
    EXPECT_EQ(p.edge, PanelEdge::Left);
    EXPECT_EQ(p.topLeft, QPoint(52, 1080 - 750));

    // Right panel.
    const QList<ScreenArea> right = {{kScreen, QRect(0, 0, 1872, 1080)}};
    p = placePopover(QRect(1884, 100, 24, 24), {}, right, 0, size);
    EXPECT_EQ(p.edge, PanelEdge::Right);
    EXPECT_EQ(p.topLeft, QPoint(1872 - 4 - 730, 0));
}

TEST(PopoverPlacement, EmptyTrayGeometryUsesTheClickPosition)
{
    const QList<ScreenArea> screens = {{kScreen, kAvail}};
    // A StatusNotifier host: no rectangle, the pointer was on the top panel.
    auto p = placePopover(QRect(), QPoint(1000, 14), screens, 0, QSize(730, 750));
    EXPECT_EQ(p.edge, PanelEdge::Top);
    EXPECT_EQ(p.topLeft, QPoint(1000 - 365, 32));
    // No panel reserves space at all: the nearest screen edge, past the point.
    const QList<ScreenArea> bare = {{kScreen, kScreen}};
    p = placePopover(QRect(), QPoint(1900, 1070), bare, 0, QSize(730, 750));
    EXPECT_EQ(p.edge, PanelEdge::Bottom);
    EXPECT_EQ(p.topLeft, QPoint(1190, 1070 - 4 - 750));
    // An icon on such a panel is never covered: the popover starts below it.
    p = placePopover(QRect(1700, 0, 24, 24), {}, bare, 0, QSize(730, 750));
    EXPECT_EQ(p.edge, PanelEdge::Top);
    EXPECT_EQ(p.topLeft, QPoint(1190, 24 + 4));
    p = placePopover(QRect(0, 500, 32, 32), {}, bare, 0, QSize(730, 750));
    EXPECT_EQ(p.edge, PanelEdge::Left);
    EXPECT_EQ(p.topLeft, QPoint(32 + 4, 516 - 375));
}

TEST(PopoverPlacement, APointOnNoScreenFallsBackToThePrimaryTopRight)
{
    const QList<ScreenArea> screens = {{QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)}, {kScreen, kAvail}};
    auto p = placePopover(QRect(), QPoint(5000, 5000), screens, 1, QSize(730, 750));
    EXPECT_EQ(p.screen, 1);
    EXPECT_EQ(p.edge, PanelEdge::Top);
    EXPECT_EQ(p.topLeft, QPoint(1920 - 730, 32));
    // The icon on the second (left) screen places it there, above the icon.
    p = placePopover(QRect(-100, 1000, 24, 24), {}, screens, 1, QSize(730, 750));
    EXPECT_EQ(p.screen, 0);
    EXPECT_EQ(p.topLeft, QPoint(-730, 1000 - 4 - 750));
}

TEST(PopoverPlacement, NeverLargerThanTheScreen)
{
    const QList<ScreenArea> small = {{QRect(0, 0, 1024, 600), QRect(0, 24, 1024, 576)}};
    auto p = placePopover(QRect(990, 0, 24, 24), {}, small, 0, QSize(908, 750));
    EXPECT_EQ(p.size, QSize(908, 572));
    EXPECT_EQ(p.topLeft, QPoint(1024 - 908, 28));
    p = placePopover(QRect(990, 0, 24, 24), {}, small, 0, QSize(1200, 750));
    EXPECT_EQ(p.size.width(), 1024);
    EXPECT_EQ(p.topLeft.x(), 0);
}

TEST(PopoverPlacement, OnAShortScreenItTakesTheHeightThereIs)
{
    // Laptop screens with a 34 px panel, the icon near its right end; the
    // popover asks for 752 px (750 and its border): it gets the work area less
    // the 4 px margin, beside the panel, wholly inside the area, at its width.
    const QSize wanted(760, 752);
    struct Case {
        const char* name;
        QRect screen;
        bool panelAtTop;
        QPoint topLeft;
        int height;
    };
    const Case cases[] = {
        {"1366x768, bottom panel", QRect(0, 0, 1366, 768), false, QPoint(1366 - 760, 0), 730},
        {"1366x768, top panel", QRect(0, 0, 1366, 768), true, QPoint(1366 - 760, 38), 730},
        {"1280x720, bottom panel", QRect(0, 0, 1280, 720), false, QPoint(1280 - 760, 0), 682},
        {"1280x720, top panel", QRect(0, 0, 1280, 720), true, QPoint(1280 - 760, 38), 682},
    };
    for (const Case& c : cases) {
        const QRect avail = c.screen.adjusted(0, c.panelAtTop ? 34 : 0, 0, c.panelAtTop ? 0 : -34);
        const QRect icon(c.screen.right() - 60, c.panelAtTop ? 5 : c.screen.bottom() - 28, 24, 24);
        const PopoverPlacement p = placePopover(icon, {}, {{c.screen, avail}}, 0, wanted);
        EXPECT_EQ(p.edge, c.panelAtTop ? PanelEdge::Top : PanelEdge::Bottom) << c.name;
        EXPECT_EQ(p.size, QSize(760, c.height)) << c.name;
        EXPECT_EQ(p.topLeft, c.topLeft) << c.name;
        EXPECT_TRUE(avail.contains(QRect(p.topLeft, p.size))) << c.name;
        // Without a tray, an ordinary window: the area less room for its title bar.
        EXPECT_EQ(windowSizeIn(wanted, avail.size()), QSize(760, avail.height() - kTitleBarRoom)) << c.name;
    }
    // A screen roomy enough leaves both at the size asked for.
    EXPECT_EQ(windowSizeIn(wanted, QSize(1600, 960)), wanted);
}
