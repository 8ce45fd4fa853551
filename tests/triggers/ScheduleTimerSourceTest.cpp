// label: schedule
// The event-loop timer source: wall-clock due times, never early, looked at
// again after the clock moved.
#include "support/TestEnvironment.h"

#include "platform/linux/EventLoopTimerSource.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

TEST(EventLoopTimerSource, FiresAtTheWallClockDueTimeNeverBefore)
{
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()));
    EventLoopTimerSource source(50);
    int fired = 0;
    QDateTime firedAt;
    auto timer = TimerSource::makeRepeating(clock.now().addSecs(3600), 3600, [&] {
        ++fired;
        firedAt = Clock::now();
    });
    source.add(timer);
    spinEventLoop(300); // real time passes, the wall clock does not
    EXPECT_EQ(fired, 0);

    // The clock jumps (a resume, or the clock set forward): looked at again soon.
    clock.advance(3599);
    spinEventLoop(200); // a few rechecks pass; firing is what must not happen
    EXPECT_EQ(fired, 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }, 2000));
    EXPECT_EQ(firedAt, QDateTime(QDate(2026, 3, 2), QTime(11, 0), QTimeZone::utc()));
    EXPECT_EQ(timer->fireDate(), QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc()));

    // Slept through three due times: one firing.
    clock.advance(4 * 3600);
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }, 2000));
    spinEventLoop(200); // a few rechecks: no catch-up firings may follow
    EXPECT_EQ(fired, 2);

    timer->invalidate();
    clock.advance(10 * 3600);
    spinEventLoop(200); // a few rechecks: an invalidated timer stays quiet
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(source.watchedCount(), 0);
}

TEST(EventLoopTimerSource, ShortRealTimeDueTimes)
{
    EventLoopTimerSource source;
    QList<QDateTime> fired;
    const QDateTime due = Clock::now().addMSecs(150);
    source.add(std::make_shared<ScheduleTimer>(due, ScheduleTimer::NextDue(), [&] { fired << Clock::now(); }));
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }, 2000));
    EXPECT_GE(fired.first(), due);
    spinEventLoop(300); // no second firing may follow
    EXPECT_EQ(fired.size(), 1); // no next due time: once
}
