// label: schedule
// The schedule's lifecycle and its interval, daily and weekly timers, driven
// by a test clock and a hand-driven timer source.
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "store/DataManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks ScheduleManager against a pinned clock: when its timers are due, which firings lead to a
// backup, and what time it announces next. The usual path is to store a configuration, pin the
// clock, build the manager from the fakes and then move time on by hand. The configuration must be
// stored before the manager is made, because the manager takes it up on creation.
// fakes.timers.fired records firings and fakes.batches records runs, so a difference between the
// two shows firings that the work-hours or work-day check turned away.
const QTimeZone kBerlin("Europe/Berlin");

// Monday 2 March 2026 is a Monday.
QDateTime monday(int h, int mi = 0, int s = 0) { return localTime(2026, 3, 2, h, mi, s); }

// Turns the change check off and names the fixture's project, so a firing inside the work hours
// produces a batch without any file having changed. Fields left alone keep their defaults, and
// several tests lean on them, such as the hour 9 for daily and weekly backups.
ScheduleConfiguration timeBased(TimeInterval interval)
{
    ScheduleConfiguration config;
    config.timeInterval = interval;
    config.onlyBackupWhenChanged = false;
    config.priorityProjects = {QStringLiteral("Alpha")};
    return config;
}

// Holds the fakes as a member while the managers are locals of the tests, so a manager is gone
// before the fakes it was built from. The active project matches the priority project that
// timeBased() names.
struct Scheduled : ::testing::Test {
    ScheduleFakes fakes;
    void SetUp() override { fakes.activeProjects = {makeProject(QStringLiteral("Alpha"), QStringLiteral("/tmp/alpha"))}; }

    // Runs the stored `config` on a Berlin clock from `from` to `to`; the
    // firings land in fakes.timers.fired, the runs in fakes.batches.
    void runInBerlin(const ScheduleConfiguration& config, const QDateTime& from, const QDateTime& to)
    {
        storeScheduleConfiguration(config);
        // Pinned before the manager exists, since the first fire date is counted from the clock's
        // present time.
        ScopedTestClock clock(from, kBerlin);
        // The manager ends with this function, but the firings and batches stay readable in the
        // fakes.
        auto manager = fakes.makeManager();
        fakes.timers.advanceTo(clock, to);
    }
};

} // namespace

TEST_F(Scheduled, CreationWithNothingStoredRunsAnHourlyTimer)
{
    ScopedTestClock clock(monday(10));
    auto manager = fakes.makeManager();
    EXPECT_TRUE(manager->isRunning());
    ASSERT_EQ(manager->timerCount(), 1);
    // With nothing stored the interval is an hour: 10:00 plus one hour gives 11:00, for the timer
    // and for the announced time alike.
    EXPECT_EQ(manager->timers().first()->fireDate(), monday(11));
    EXPECT_EQ(manager->nextScheduledBackup(), monday(11));
    EXPECT_GE(fakes.monitoringStarts, 1);
    EXPECT_TRUE(manager->watchedPaths().isEmpty());
}

TEST_F(Scheduled, DisabledConfigurationStartsNothing)
{
    ScopedTestClock clock(monday(10));
    ScheduleConfiguration config = timeBased(TimeInterval::every5Minutes);
    config.isEnabled = false;
    storeScheduleConfiguration(config);
    StdoutCapture out;
    auto manager = fakes.makeManager();
    EXPECT_EQ(out.count(QStringLiteral("⏸️ Schedule is disabled, skipping initialization")), 1);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->timerCount(), 0);
    EXPECT_FALSE(manager->nextScheduledBackup());
    // Two hours pass without a firing, where a five-minute timer would have fired 24 times.
    EXPECT_EQ(fakes.timers.advanceTo(clock, monday(12)), 0);
    EXPECT_TRUE(fakes.batches.isEmpty());
}

TEST_F(Scheduled, StartWhileDisabledLeavesTheRunningScheduleAlone)
{
    ScopedTestClock clock(monday(10));
    auto manager = fakes.makeManager();
    // Kept so that identity can be compared later: an equal fire date alone would not show that
    // the timer was left in place.
    const ScheduleTimerPtr timer = manager->timers().first();
    ScheduleConfiguration off = manager->scheduleConfig();
    off.isEnabled = false;
    manager->updateConfiguration(off); // isEnabled is not part of the timing
    // With the stored flag off, the start gives up before it touches the existing timers, so the
    // old one stays valid and the manager still counts as running.
    manager->startSchedule();
    EXPECT_TRUE(manager->isRunning());
    ASSERT_EQ(manager->timerCount(), 1);
    EXPECT_EQ(manager->timers().first(), timer);
    EXPECT_TRUE(timer->isValid());
}

TEST_F(Scheduled, StopReportsTheTimersItInvalidated)
{
    ScopedTestClock clock(monday(10));
    auto manager = fakes.makeManager();
    const ScheduleTimerPtr timer = manager->timers().first();
    StdoutCapture out;
    manager->stopSchedule();
    // A second stop is allowed. It finds the timer list already emptied by the first one and
    // therefore reports 0.
    manager->stopSchedule();
    EXPECT_EQ(out.count(QStringLiteral("Backup schedule stopped - 1 timers invalidated")), 1);
    EXPECT_EQ(out.count(QStringLiteral("Backup schedule stopped - 0 timers invalidated")), 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(manager->nextScheduledBackup());
}

TEST_F(Scheduled, UpdateConfigurationRebuildsOnlyWhenTheTimingChanged)
{
    ScopedTestClock clock(monday(8));
    storeScheduleConfiguration(timeBased(TimeInterval::daily));
    auto manager = fakes.makeManager();
    ASSERT_EQ(manager->timerCount(), 1);
    const ScheduleTimerPtr first = manager->timers().first();

    ScheduleConfiguration config = manager->scheduleConfig();
    // Which projects come first has no bearing on when the timer fires, so this update must keep
    // the same timer object.
    config.priorityProjects = {QStringLiteral("Beta")};
    manager->updateConfiguration(config);
    config.isEnabled = false;
    config.isEnabled = true;
    // The same working week in another order must not count as a change of timing either.
    config.workDays = {5, 4, 3, 2, 1};
    manager->updateConfiguration(config);
    ASSERT_EQ(manager->timerCount(), 1);
    EXPECT_EQ(manager->timers().first(), first);

    // The hour does decide the fire date, so the old timer is invalidated and a new one made. At
    // 08:00 the hour 14 is still ahead, which puts the first firing on the same day.
    config.dailyBackupTime = 14;
    manager->updateConfiguration(config);
    ASSERT_EQ(manager->timerCount(), 1);
    EXPECT_NE(manager->timers().first(), first);
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(manager->timers().first()->fireDate(), monday(14));
    // Stored as well.
    const auto stored = ScheduleConfiguration::fromJsonData(
        UserDefaults::standard().data(QStringLiteral("ScheduleConfiguration")).value_or(QByteArray()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dailyBackupTime, 14);
}

TEST_F(Scheduled, IntervalTimerRunsInsideWorkHoursAndDaysOnly)
{
    ScopedTestClock clock(monday(15, 30));
    storeScheduleConfiguration(timeBased(TimeInterval::everyHour));
    auto manager = fakes.makeManager();
    StdoutCapture out;
    // 16:30 and 17:30 are inside, 18:30 ... are outside.
    fakes.timers.advanceTo(clock, monday(20));
    // The timer itself knows nothing of work hours. It fires at 16:30, 17:30, 18:30 and 19:30, and
    // the check comes at the firing: two runs, then two skip lines.
    EXPECT_EQ(fakes.timers.fired.size(), 4);
    ASSERT_EQ(fakes.batches.size(), 2);
    EXPECT_EQ(fakes.batches[0].description, QStringLiteral("Schedule"));
    EXPECT_EQ(out.count(QStringLiteral("⏰ Not in work hours, skipping backup")), 2);
    // Saturday 7 March, within the hours: not a work day.
    fakes.batches.clear();
    // Stopped and started again around the jump so that the new timer counts from Saturday 09:30.
    // It is then due at 10:30 and 11:30, which accounts for the two refusals expected below.
    manager->stopSchedule();
    clock.set(localTime(2026, 3, 7, 9, 30));
    manager->startSchedule();
    fakes.timers.advanceTo(clock, localTime(2026, 3, 7, 12, 0));
    EXPECT_TRUE(fakes.batches.isEmpty());
    EXPECT_GE(out.count(QStringLiteral("❌ Not a work day")), 2);
}

TEST_F(Scheduled, IntervalTimerNeverFiresEarlyAndSkipsMissedRunsAfterASleep)
{
    ScopedTestClock clock(monday(10));
    storeScheduleConfiguration(timeBased(TimeInterval::every15Minutes));
    auto manager = fakes.makeManager();
    const ScheduleTimerPtr timer = manager->timers().first();
    // One second before the due time nothing happens and the fire date stays put; at 10:15:00
    // exactly the timer fires and moves on by 15 minutes.
    EXPECT_FALSE(timer->fireIfDue(monday(10, 14, 59)));
    EXPECT_TRUE(timer->fireIfDue(monday(10, 15)));
    EXPECT_EQ(timer->fireDate(), monday(10, 30));
    // The machine slept through several due times: one run, then the cadence resumes from now.
    clock.set(monday(12, 7));
    // Seven due times, 10:30 to 12:00, have gone by. They collapse into one run, and the next date
    // is 12:07 plus 15 minutes, not the old grid's 12:15.
    EXPECT_TRUE(timer->fireIfDue(clock.now()));
    EXPECT_EQ(timer->fireDate(), monday(12, 22));
    EXPECT_EQ(fakes.batches.size(), 2);
}

TEST_F(Scheduled, DailyFirstFiringIsStrictlyAfterNow)
{
    struct Case {
        QDateTime now;
        QDateTime expected;
    };
    // The middle row is the edge: at 09:00:00 exactly the next time is tomorrow. If the same
    // moment counted, a timer that had just fired at nine could set itself for nine again.
    const QList<Case> cases{
        {monday(8, 59, 59), monday(9)},
        {monday(9, 0, 0), localTime(2026, 3, 3, 9)},
        {monday(9, 0, 1), localTime(2026, 3, 3, 9)},
    };
    for (const Case& c : cases) {
        // Clock and manager are made anew for each row, so no fire date carries over from the row
        // before.
        ScopedTestClock clock(c.now);
        storeScheduleConfiguration(timeBased(TimeInterval::daily));
        auto manager = fakes.makeManager();
        ASSERT_EQ(manager->timerCount(), 1);
        EXPECT_EQ(manager->timers().first()->fireDate(), c.expected) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(manager->nextScheduledBackup(), c.expected);
    }
}

TEST_F(Scheduled, WeeklyFirstFiring)
{
    struct Case {
        qint64 day;
        QDateTime now;
        QDateTime expected;
    };
    // Days run from 1 for Monday to 7 for Sunday, and the hour is the default 9. A Monday at 08:00
    // still gets today, at 10:00 it gets the Monday after, and day 7 seen from Monday 2 March lies
    // six days ahead, on the 8th.
    const QList<Case> cases{
        {1, monday(8), monday(9)},
        {1, monday(10), localTime(2026, 3, 9, 9)},
        {1, localTime(2026, 3, 1, 12), monday(9)},           // Sunday -> the next day
        {7, monday(10), localTime(2026, 3, 8, 9)},           // 7 is Sunday
        {3, localTime(2026, 3, 4, 9), localTime(2026, 3, 11, 9)}, // exactly at the time -> next week
    };
    for (const Case& c : cases) {
        ScopedTestClock clock(c.now);
        ScheduleConfiguration config = timeBased(TimeInterval::weekly);
        config.weeklyBackupDay = c.day;
        storeScheduleConfiguration(config);
        auto manager = fakes.makeManager();
        ASSERT_EQ(manager->timerCount(), 1);
        EXPECT_EQ(manager->timers().first()->fireDate(), c.expected);
        EXPECT_EQ(manager->nextScheduledBackup(), c.expected);
    }
}

TEST_F(Scheduled, WeekdayOrHourOutOfRangeSetsNoTimerAndSaysWhyOnce)
{
    struct Case {
        TimeInterval interval;
        qint64 day;
        qint64 hour;
        QString line;
    };
    // The weekly rows go past both ends of the day range and past the top of the hour range, and
    // the daily row goes below the bottom. A bad value is refused, not clamped or wrapped: day 8
    // does not become Monday.
    const QList<Case> cases{
        {TimeInterval::weekly, 0, 9, QStringLiteral("⚠️ Invalid weekly backup time: day 0 (expected 1-7), hour 9 (expected 0-23); weekly backup not scheduled")},
        {TimeInterval::weekly, 8, 9, QStringLiteral("⚠️ Invalid weekly backup time: day 8 (expected 1-7), hour 9 (expected 0-23); weekly backup not scheduled")},
        {TimeInterval::weekly, -3, 9, QStringLiteral("⚠️ Invalid weekly backup time: day -3 (expected 1-7), hour 9 (expected 0-23); weekly backup not scheduled")},
        {TimeInterval::weekly, 2, 24, QStringLiteral("⚠️ Invalid weekly backup time: day 2 (expected 1-7), hour 24 (expected 0-23); weekly backup not scheduled")},
        {TimeInterval::daily, 1, -1, QStringLiteral("⚠️ Invalid dailyBackupTime: -1 (expected 0-23), daily backup not scheduled")},
    };
    for (const Case& c : cases) {
        ScopedTestClock clock(monday(10));
        ScheduleConfiguration config = timeBased(c.interval);
        config.weeklyBackupDay = c.day;
        // The hour goes into both fields because the interval decides which one is read.
        config.weeklyBackupTime = c.hour;
        config.dailyBackupTime = c.hour;
        storeScheduleConfiguration(config);
        StdoutCapture out;
        auto manager = fakes.makeManager();
        // A refused time does not fail the start: the manager runs, with no timer and no next time
        // to announce.
        EXPECT_TRUE(manager->isRunning());
        EXPECT_EQ(manager->timerCount(), 0);
        EXPECT_FALSE(manager->nextScheduledBackup());
        EXPECT_EQ(out.count(c.line), 1) << c.line.toStdString();
        // For the weekly rows the calculation itself must yield no time. The interval condition
        // leaves the daily row out of this check.
        EXPECT_FALSE(ScheduleManager::nextWeeklyTime(clock.now(), c.day, c.hour) && c.interval == TimeInterval::weekly);
    }
}

TEST_F(Scheduled, DailyTimerKeepsItsLocalHourAcrossDaylightSavingChanges)
{
    // Europe/Berlin moves from +01:00 to +02:00 on Sunday 29 March 2026 and back on Sunday 25 October.
    ScheduleConfiguration config = timeBased(TimeInterval::daily);
    // 28 and 29 March 2026 fall on a weekend, so with a Monday-to-Friday week those firings would
    // produce no batches.
    config.workDays = {1, 2, 3, 4, 5, 6, 7};
    storeScheduleConfiguration(config);

    ScopedTestClock clock(localTime(2026, 3, 27, 12, 0, 0, kBerlin), kBerlin);
    auto manager = fakes.makeManager();
    fakes.timers.advanceTo(clock, localTime(2026, 3, 31, 12, 0, 0, kBerlin));
    ASSERT_EQ(fakes.timers.fired.size(), 4); // 28, 29, 30 and 31 March
    for (const QDateTime& fired : fakes.timers.fired)
        EXPECT_EQ(fired.toTimeZone(kBerlin).time(), QTime(9, 0)) << fired.toString(Qt::ISODate).toStdString();
    // Nine o'clock is 08:00 UTC at +01:00 and 07:00 UTC at +02:00, so these two firings are 23
    // hours apart. Adding a fixed 24 hours would have drifted to 10:00 local time.
    EXPECT_EQ(fakes.timers.fired[0].toUTC(), QDateTime(QDate(2026, 3, 28), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(fakes.timers.fired[1].toUTC(), QDateTime(QDate(2026, 3, 29), QTime(7, 0), QTimeZone::utc()));
    EXPECT_EQ(fakes.batches.size(), 4); // each inside the work hours

    // Emptied because the checks below index from zero again.
    fakes.timers.fired.clear();
    clock.set(localTime(2026, 10, 24, 12, 0, 0, kBerlin));
    // Starting again replaces the timer still waiting for 1 April with one counted from the new
    // time. Otherwise that overdue timer would fire as well and spoil the count of two.
    manager->startSchedule();
    fakes.timers.advanceTo(clock, localTime(2026, 10, 26, 12, 0, 0, kBerlin));
    ASSERT_EQ(fakes.timers.fired.size(), 2);
    // The clocks went back in the night, so nine o'clock is 08:00 UTC again, 25 hours after the
    // previous day's nine o'clock.
    EXPECT_EQ(fakes.timers.fired[0].toUTC(), QDateTime(QDate(2026, 10, 25), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(fakes.timers.fired[1].toTimeZone(kBerlin).time(), QTime(9, 0));
}

TEST_F(Scheduled, WeeklyTimerKeepsItsLocalHourAcrossDaylightSavingChanges)
{
    ScheduleConfiguration config = timeBased(TimeInterval::weekly);
    config.weeklyBackupDay = 7; // Sunday
    config.weeklyBackupTime = 10;
    config.workDays = {1, 2, 3, 4, 5, 6, 7};
    // The span holds two Sundays, 22 and 29 March, the second being the day of the change. The
    // next one, 5 April, lies beyond the end.
    runInBerlin(config, localTime(2026, 3, 20, 12, 0, 0, kBerlin), localTime(2026, 4, 1, 0, 0, 0, kBerlin));
    ASSERT_EQ(fakes.timers.fired.size(), 2);
    EXPECT_EQ(fakes.timers.fired[0], localTime(2026, 3, 22, 10, 0, 0, kBerlin));
    EXPECT_EQ(fakes.timers.fired[1], localTime(2026, 3, 29, 10, 0, 0, kBerlin));
    // At +02:00 ten o'clock is 08:00 UTC, while a week earlier it was 09:00 UTC. The step is seven
    // days less one hour.
    EXPECT_EQ(fakes.timers.fired[1].toUTC().time(), QTime(8, 0));
    EXPECT_EQ(fakes.batches.size(), 2);
}

TEST_F(Scheduled, IntervalTimerCountsRealHoursAndWorkHoursFollowTheLocalClockAcrossAChange)
{
    // Berlin skips 02:00-03:00 on Sunday 29 March 2026.
    ScheduleConfiguration config = timeBased(TimeInterval::everyHour);
    config.workDays = {1, 2, 3, 4, 5, 6, 7};
    // Opening at 3 puts the start of work right at the end of the skipped hour, so the jump
    // decides which firings count as inside.
    config.workHoursStart = 3;
    runInBerlin(config, localTime(2026, 3, 28, 23, 30, 0, kBerlin), localTime(2026, 3, 29, 4, 45, 0, kBerlin));
    ASSERT_EQ(fakes.timers.fired.size(), 4);
    // From 23:30 the firings show 00:30, 01:30, 03:30 and 04:30 on the local clock. The jump from
    // 01:30 to 03:30 is still 3600 real seconds.
    for (qsizetype i = 1; i < fakes.timers.fired.size(); ++i)
        EXPECT_EQ(fakes.timers.fired[i - 1].secsTo(fakes.timers.fired[i]), 3600);
    EXPECT_EQ(fakes.timers.fired[2], localTime(2026, 3, 29, 3, 30, 0, kBerlin)); // 01:30 UTC
    // 00:30 and 01:30 lie before the work hours; 03:30 and 04:30 local time inside.
    EXPECT_EQ(fakes.batches.size(), 2);
}

TEST(ScheduleTimes, AnHourTheClocksSkipFallsOnTheFirstTimeAfterTheGap)
{
    ScopedTestClock clock(localTime(2026, 3, 28, 12, 0, 0, kBerlin), kBerlin);
    // 02:00 does not exist on 29 March. The answer is 03:00 on the same day, so the day's backup
    // is moved and not dropped.
    const auto next = ScheduleManager::nextDailyTime(clock.now(), 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, localTime(2026, 3, 29, 3, 0, 0, kBerlin));
}

TEST_F(Scheduled, AnHourTheClocksRepeatFiresOnce)
{
    // 02:00-03:00 happens twice in Berlin on Sunday 25 October 2026.
    ScheduleConfiguration config = timeBased(TimeInterval::daily);
    config.dailyBackupTime = 2;
    runInBerlin(config, localTime(2026, 10, 24, 12, 0, 0, kBerlin), localTime(2026, 10, 26, 12, 0, 0, kBerlin));
    // Both passes of 02:00 lie in the span. Firing on each of them would give three entries,
    // counting the one on 26 October.
    ASSERT_EQ(fakes.timers.fired.size(), 2);
    // Checks the date alone, leaving open which of the two passes is used.
    EXPECT_EQ(fakes.timers.fired[0].toTimeZone(kBerlin).date(), QDate(2026, 10, 25));
    EXPECT_EQ(fakes.timers.fired[1], localTime(2026, 10, 26, 2, 0, 0, kBerlin));
}

TEST(ScheduleTimes, DailyTimeAfterARunJustPastTheHourIsTomorrow)
{
    ScopedTestClock clock(monday(9, 0, 5));
    ScheduleFakes fakes;
    ScheduleConfiguration config = timeBased(TimeInterval::daily);
    storeScheduleConfiguration(config);
    auto manager = fakes.makeManager();
    // Forced, as the time is worked out afresh from 09:00:05. Nine o'clock is five seconds past,
    // so today must not be offered again.
    manager->updateNextScheduledBackup(true);
    EXPECT_EQ(manager->nextScheduledBackup(), localTime(2026, 3, 3, 9));
}

TEST(ScheduleTimes, NextTimeIsKeptWhileInTheFutureUnlessForced)
{
    ScopedTestClock clock(monday(10));
    ScheduleFakes fakes;
    auto manager = fakes.makeManager(); // hourly
    EXPECT_EQ(manager->nextScheduledBackup(), monday(11));
    clock.set(monday(10, 30));
    // At 10:30 the announced 11:00 is still ahead, so an unforced update keeps it. The forced one
    // below counts an hour from now and gives 11:30.
    manager->updateNextScheduledBackup(false);
    EXPECT_EQ(manager->nextScheduledBackup(), monday(11));
    manager->updateNextScheduledBackup(true);
    EXPECT_EQ(manager->nextScheduledBackup(), monday(11, 30));
    clock.set(monday(12));
    // By 12:00 the stored 11:30 has passed, so even an unforced update works out a new time,
    // 13:00.
    manager->updateNextScheduledBackup(false);
    EXPECT_EQ(manager->nextScheduledBackup(), monday(13));
}

TEST(ScheduleShared, ComesUpWithTheProcessServices)
{
    ScopedTestClock clock(monday(10));
    // The clock is pinned before this first use, because the shared manager starts its hourly
    // timer as it comes up.
    ScheduleManager& manager = ScheduleManager::shared();
    EXPECT_EQ(&manager, &ScheduleManager::shared());
    EXPECT_TRUE(manager.isRunning());
    EXPECT_EQ(manager.timerCount(), 1);
    EXPECT_EQ(manager.nextScheduledBackup(), monday(11));
    // A run reaches the registry: no active project yet.
    StdoutCapture out;
    manager.performScheduledBackup(std::nullopt, std::nullopt);
    EXPECT_EQ(out.count(QStringLiteral("❌ No active projects found, skipping backup")), 1);
    // The shared manager is let go first, while the data store and the persistence beneath it
    // still exist.
    ScheduleManager::setSharedForTesting(nullptr);
    // Closed here: left to the end of the process, the shared store outlives what it uses.
    DataManager::resetForTesting();
    PersistenceController::resetForTesting();
}
