// label: windows_stay
#include "app/WindowPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace wisp::placement;

// A window framed by the window manager is sized and placed once, before it
// maps, for the frame it will have: on a 1024x600 screen with a bar along the
// bottom, the frame centred and kept in the corner area fits the work area
// from the corner asked, and also from that corner less the frame's border
// (where icewm puts it), so the title bar never leaves the area; a window
// that fits is as large as it asked, one that does not takes all the height
// there is.
TEST(FramedWindowPlacement, FitsTheWorkAreaWhereverTheFrameLands)
{
    struct Case {
        const char* name;
        QRect area;
        QMargins frame;
        QSize wanted;
        QSize content; // the window's own size
        QPoint corner; // the frame's corner asked
    };
    const QRect fluxbox(0, 0, 1024, 580), icewm(0, 0, 1024, 574), panel(0, 0, 1024, 566);
    const Case cases[] = {
        {"small, openbox", panel, QMargins(1, 22, 1, 1), QSize(460, 240), QSize(460, 240), QPoint(281, 151)},
        {"tall, openbox", panel, QMargins(1, 22, 1, 1), QSize(600, 900), QSize(600, 542), QPoint(211, 1)},
        {"tall, fluxbox", fluxbox, QMargins(1, 20, 1, 1), QSize(600, 900), QSize(600, 558), QPoint(211, 1)},
        {"tall, icewm", icewm, QMargins(5, 24, 5, 5), QSize(600, 900), QSize(600, 540), QPoint(207, 5)},
        {"wide and tall, icewm", icewm, QMargins(5, 24, 5, 5), QSize(1200, 900), QSize(1009, 540), QPoint(5, 5)},
        {"no frame known", panel, kFrameAllowance, QSize(600, 900), QSize(600, 510), QPoint(204, 8)},
        {"no window manager", QRect(0, 0, 1024, 600), QMargins(), QSize(600, 900), QSize(600, 600), QPoint(212, 0)},
    };
    for (const Case& c : cases) {
        const QSize content = capToArea(c.wanted, contentRoom(c.area, c.frame));
        EXPECT_EQ(content, c.content) << c.name;
        const QSize frame = framedSize(content, c.frame);
        const QPoint corner = clampInto(cornerArea(c.area, c.frame), centredIn(c.area, frame), frame);
        EXPECT_EQ(corner, c.corner) << c.name;
        EXPECT_TRUE(c.area.contains(QRect(corner, frame))) << c.name;
        const QPoint shifted = corner - QPoint(c.frame.left(), c.frame.left());
        EXPECT_TRUE(c.area.contains(QRect(shifted, frame))) << c.name << ": put up and left by its border";
        // A corner asked beside an anchor at the area's edge stays inside too.
        EXPECT_GE(clampInto(cornerArea(c.area, c.frame), QPoint(-50, -50), frame).y() - c.frame.left(),
                  c.area.top())
            << c.name;
    }
}
