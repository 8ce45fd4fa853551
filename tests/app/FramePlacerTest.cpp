// label: what_the_user_reads
// A new window's frame ends where it belongs, whatever the window manager
// reports while it takes the window on: a window not framed yet, margins no
// frame has (read between two of its steps), a frame left where it was after
// a request. The placer moves only a frame it has seen, asks again while the
// frame stays elsewhere, and stops once it has seen the frame in place.
#include "app/FramePlacer.h"
#include "platform/WindowFrame.h"

#include "support/TestEnvironment.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <deque>

using namespace wisp;
using namespace wisp::test;

namespace {

const QMargins kFrame(1, 22, 1, 1);
const QSize kInside(300, 200);
const QPoint kPlace(100, 150);

WindowFrame::Geometry framedAt(QPoint topLeft)
{
    const QRect outer(topLeft, kInside.grownBy(kFrame));
    return {outer, outer.marginsRemoved(kFrame)};
}

// A window manager as scripted: readings handed out one per look, then the
// frame as it stands; a request moves the frame unless it is ignored.
class ScriptedFrame final : public WindowFrame {
public:
    std::deque<std::optional<Geometry>> readings;
    std::optional<Geometry> standing;
    int requestsIgnored = 0;
    QList<QPoint> requests;

    std::optional<Geometry> frameOf(QWindow*) override
    {
        if (readings.empty())
            return standing;
        auto reading = readings.front();
        readings.pop_front();
        return reading;
    }
    bool moveFrameTo(QWindow*, QPoint topLeft) override
    {
        requests << topLeft;
        if (requestsIgnored > 0)
            --requestsIgnored;
        else if (standing)
            *standing = framedAt(topLeft);
        return true;
    }
};

struct Placing {
    QList<QMargins> seen;
    bool stopped = false;
};

Placing place(ScriptedFrame& frame)
{
    QWidget window;
    window.resize(kInside);
    window.show();
    Placing run;
    QPointer<FramePlacer> placer = new FramePlacer(
        &window, frame, [](const QSize&) { return std::optional(kPlace); },
        [&run](const QMargins& margins) { run.seen << margins; });
    run.stopped = waitUntil([&] { return placer.isNull(); }, FramePlacer::kLongestMs + 1000);
    return run;
}

TEST(FramePlacer, MovesTheFrameItHasSeenToItsPlaceAndStops)
{
    struct Case {
        const char* what;
        std::deque<std::optional<WindowFrame::Geometry>> readings;
        int requestsIgnored;
    };
    const QRect nonsenseOuter(415, 246, 1, 1);
    const Case cases[] = {
        {"framed after a few looks", {std::nullopt, std::nullopt}, 0},
        {"margins no frame has first", {std::nullopt, WindowFrame::Geometry{nonsenseOuter, QRect(415, 246, 300, 200)}}, 0},
        {"the window manager leaves the first requests alone", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFrame frame;
        frame.readings = c.readings;
        frame.standing = framedAt(QPoint(413, 228));
        frame.requestsIgnored = c.requestsIgnored;
        const Placing run = place(frame);
        EXPECT_TRUE(run.stopped);
        ASSERT_TRUE(frame.standing);
        EXPECT_EQ(frame.standing->outer.topLeft(), kPlace);
        ASSERT_FALSE(run.seen.isEmpty());
        for (const QMargins& margins : run.seen)
            EXPECT_EQ(margins, kFrame) << "only a frame's own margins are taken";
        EXPECT_FALSE(frame.requests.isEmpty());
        for (const QPoint& asked : frame.requests)
            EXPECT_EQ(asked, kPlace);
    }
}

TEST(FramePlacer, LeavesAFrameAlreadyInPlaceAndAWindowNeverFramed)
{
    ScriptedFrame inPlace;
    inPlace.standing = framedAt(kPlace);
    Placing run = place(inPlace);
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(inPlace.requests.isEmpty());

    ScriptedFrame never; // no window manager frames it
    run = place(never);
    EXPECT_TRUE(run.stopped) << "it gives up in time";
    EXPECT_TRUE(never.requests.isEmpty());
    EXPECT_TRUE(run.seen.isEmpty());
}

} // namespace
