// label: schedule
// A commit in a watched repository starts one backup of that project, with
// the commit's subject as its description.
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "platform/linux/ProcessGitRunner.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives a ScheduleManager with commits in test repositories and checks which of them end up as a
// batch in ScheduleFakes. The tests share an order: freeze the clock, store the configuration,
// then build the manager, which picks up the stored settings as it is made. In the commit tests,
// the watchers must be idle before a commit is made, so that the commit counts as new. Readings
// arrive through the event loop, so the tests wait for a batch or a log line, and spin for a fixed
// time where neither is expected. The fixed clock puts Monday 2 March 2026, 10:00, inside the
// default work hours.
QDateTime mondayAt10() { return localTime(2026, 3, 2, 10); }

// Sets just the type and the picked names. Enabled state, work hours and triggers keep their
// defaults, which the tests rely on for letting a commit through at 10:00.
ScheduleConfiguration activityBased(const QStringList& priority)
{
    ScheduleConfiguration config;
    config.scheduleType = ScheduleType::activityBased;
    config.priorityProjects = priority;
    return config;
}

// With no watchers at all this returns true at once, so it shows that readings have ended, not
// that anything is being watched.
bool allIdle(const ScheduleManager& manager)
{
    for (const auto& watcher : manager.fileWatchers()) {
        if (!watcher->isIdle())
            return false;
    }
    return true;
}

} // namespace

TEST(ScheduleGitCommit, ACommitStartsExactlyOneBackupWithItsSubject)
{
    ScopedTestClock clock(mondayAt10());
    const QString repo = makeGitRepository(1, QStringLiteral("app"));
    const QString other = makeGitRepository(1, QStringLiteral("lib"));
    ScheduleFakes fakes;
    // Kept well below the 800 ms spin further down, so a repeated reading of the same commit would
    // have shown up as a second batch by then.
    fakes.commitSettleMs = 300;
    fakes.activeProjects = {makeProject(QStringLiteral("App"), repo), makeProject(QStringLiteral("Lib"), other),
                            makeProject(QStringLiteral("Plain"), TestEnvironment::makeTempDir()),
                            makeProject(QStringLiteral("NoPath"))};
    storeScheduleConfiguration(activityBased({QStringLiteral("App")}));
    StdoutCapture out;
    auto manager = fakes.makeManager();
    EXPECT_TRUE(manager->isRunning());
    // An activity-based schedule sets no timer, and so has no next time to report either.
    EXPECT_EQ(manager->timerCount(), 0);
    EXPECT_FALSE(manager->nextScheduledBackup());
    // Plain has a folder without a repository and NoPath has no folder. Both are left out of the
    // watched paths, each with a log line, and the rest keep the order of the active projects.
    EXPECT_EQ(manager->watchedPaths(), (QStringList{repo, other}));
    EXPECT_TRUE(out.contains(QStringLiteral("Project NoPath has no path, skipping Git monitoring")));
    EXPECT_TRUE(out.contains(QStringLiteral("Project Plain at ")));
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));

    // The blank line ends the subject, so the description expected below is "Add the parser"
    // without the body.
    commitFile(repo, QStringLiteral("parser.cpp"), QStringLiteral("Add the parser\n\nWith a body."));
    ASSERT_TRUE(waitUntil([&] { return !fakes.batches.isEmpty(); }, 10000));
    // A second reading of the same commit would come within the settle time;
    // it leaves nothing to wait for.
    spinEventLoop(800);
    ASSERT_EQ(fakes.batches.size(), 1);
    ASSERT_EQ(fakes.batches[0].projects.size(), 1);
    EXPECT_EQ(fakes.batches[0].projects[0]->name, QStringLiteral("App"));
    EXPECT_EQ(fakes.batches[0].description, QStringLiteral("Add the parser"));
    // The test clock stands still, so the time of the activity can be compared exactly although
    // real time has passed.
    EXPECT_EQ(manager->lastActivityTime(), mondayAt10());
    EXPECT_EQ(manager->currentActivityLevel(), ActivityLevel::Burst);
    // Work hours are looked at twice: before the wait and in the run.
    EXPECT_EQ(out.count(QStringLiteral("✅ Within work time")), 2);

    // A commit in a project that is not picked backs up nothing.
    commitFile(other, QStringLiteral("x.cpp"), QStringLiteral("Lib change"));
    // Waiting for the refusal in the log proves that the commit in Lib was read. Without it, the
    // unchanged batch count below could just mean that nothing had happened yet.
    ASSERT_TRUE(waitUntil(
        [&] { return out.count(QStringLiteral("❌ No projects selected in schedule settings, skipping backup")) == 1; },
        10000));
    EXPECT_EQ(fakes.batches.size(), 1);
}

TEST(ScheduleGitCommit, OutsideWorkHoursOrWhileIdleNothingStarts)
{
    ScopedTestClock clock(localTime(2026, 3, 2, 19));
    const QString repo = makeGitRepository(1);
    ScheduleFakes fakes;
    fakes.activeProjects = {makeProject(QStringLiteral("App"), repo)};
    storeScheduleConfiguration(activityBased({QStringLiteral("App")}));
    StdoutCapture out;
    auto manager = fakes.makeManager();
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));
    commitFile(repo, QStringLiteral("a.cpp"), QStringLiteral("Evening work"));
    ASSERT_TRUE(waitUntil([&] { return out.contains(QStringLiteral("❌ Outside work hours")); }, 10000));

    // Both changes come before the second commit: 10:00 lets it past the work-hours test, which
    // leaves the low activity level as the reason for turning it down.
    clock.set(mondayAt10());
    fakes.level = ActivityLevel::Low;
    // One more line is expected, not two as for a commit that is backed up: the level stops this
    // one after the first look at the work hours, before a run could take the second.
    const int before = out.count(QStringLiteral("✅ Within work time"));
    commitFile(repo, QStringLiteral("b.cpp"), QStringLiteral("Quiet work"));
    ASSERT_TRUE(waitUntil([&] { return out.count(QStringLiteral("✅ Within work time")) == before + 1; }, 10000));
    // The commit was turned down as it was read; once the watcher is idle no
    // other reading is on its way.
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));
    // Delivers what is still queued, so a batch that was already on its way would be seen by the
    // next check.
    processPendingEvents();
    EXPECT_TRUE(fakes.batches.isEmpty());
}

TEST(ScheduleGitCommit, WatchersOfADisabledScheduleRunButStartNothing)
{
    ScopedTestClock clock(mondayAt10());
    const QString repo = makeGitRepository(1);
    ScheduleFakes fakes;
    fakes.activeProjects = {makeProject(QStringLiteral("App"), repo)};
    ScheduleConfiguration config = activityBased({QStringLiteral("App")});
    config.isEnabled = false;
    storeScheduleConfiguration(config);
    StdoutCapture out;
    auto manager = fakes.makeManager();
    EXPECT_FALSE(manager->isRunning());
    // Disabling stops the schedule but not the watching. The commit is still read and then refused
    // with a log line, which gives the test something to wait for.
    EXPECT_EQ(manager->watchedPaths(), QStringList{repo});
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));
    commitFile(repo, QStringLiteral("a.cpp"), QStringLiteral("Work"));
    ASSERT_TRUE(waitUntil(
        [&] { return out.count(QStringLiteral("⏸️ Schedule is disabled, ignoring commit in App")) == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));
    processPendingEvents();
    EXPECT_TRUE(fakes.batches.isEmpty());
}

TEST(ScheduleGitCommit, RepositoryWithoutCommitsAndMissingGitAreQuiet)
{
    ScopedTestClock clock(mondayAt10());
    const QString empty = makeGitRepository(0, QStringLiteral("empty"));
    const QString repo = makeGitRepository(1, QStringLiteral("full"));
    // The runner is handed over by address below, so it is declared before the manager that uses
    // it and is destroyed after it.
    ProcessGitRunner missing(QStringLiteral("/nonexistent/git"));
    ScheduleFakes fakes;
    fakes.activeProjects = {makeProject(QStringLiteral("Empty"), empty)};
    // Both names are picked, so an empty batch list cannot be put down to the project selection.
    storeScheduleConfiguration(activityBased({QStringLiteral("Empty"), QStringLiteral("Full")}));
    auto manager = fakes.makeManager();
    ASSERT_TRUE(waitUntil([&] { return allIdle(*manager); }));
    commitFile(empty, QStringLiteral("a.cpp"), QStringLiteral("First"));
    spinEventLoop(800); // nothing is logged or started: no event to wait for
    EXPECT_TRUE(fakes.batches.isEmpty());

    ScheduleFakes noGit;
    noGit.git = &missing;
    noGit.activeProjects = {makeProject(QStringLiteral("Full"), repo)};
    auto second = noGit.makeManager();
    // A git that cannot be run does not keep the folder from being watched; it is the commit that
    // leads to nothing.
    EXPECT_EQ(second->watchedPaths(), QStringList{repo});
    ASSERT_TRUE(waitUntil([&] { return allIdle(*second); }));
    commitFile(repo, QStringLiteral("b.cpp"), QStringLiteral("Second"));
    spinEventLoop(800); // nothing is logged or started: no event to wait for
    EXPECT_TRUE(noGit.batches.isEmpty());
}

TEST(ScheduleGitCommit, StartBuildsOneWatcherPerProjectEvenForASharedFolder)
{
    ScopedTestClock clock(mondayAt10());
    const QString repo = makeGitRepository(1);
    ScheduleFakes fakes;
    fakes.activeProjects = {makeProject(QStringLiteral("A"), repo), makeProject(QStringLiteral("B"), repo)};
    // No name needs to be picked here, because watchers are built from the active projects and not
    // from the selection.
    storeScheduleConfiguration(activityBased({}));
    auto manager = fakes.makeManager();
    EXPECT_EQ(manager->watchedPaths(), (QStringList{repo, repo}));
    // Kept as a base, since the check after the restart asks for further starts and not for an
    // exact number.
    const int starts = fakes.monitoringStarts;
    EXPECT_GE(starts, 1);
    // Stopping drops the watchers. The two paths after startSchedule therefore belong to newly
    // built ones, not to leftovers.
    manager->stopSchedule();
    EXPECT_TRUE(manager->watchedPaths().isEmpty());
    manager->startSchedule();
    EXPECT_EQ(manager->watchedPaths().size(), 2);
    EXPECT_GT(fakes.monitoringStarts, starts);
}
