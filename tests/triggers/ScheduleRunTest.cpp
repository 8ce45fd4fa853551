// label: schedule
// What a scheduled run backs up, when it backs up nothing, the work-hours
// test, the run's notifications and the stored configuration.
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/SafeFormatter.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Calls ScheduleManager directly, without waiting for timers or commits, and reads the outcome
// from the batches and notifications collected by ScheduleFakes, from the captured log and from
// UserDefaults. A run passes the checks for work hours and active projects, then the selection
// and, for time-based schedules with changed-only on, a folder scan on the thread pool. Runs
// without that scan finish within the call and are checked right after it; runs with it need
// waitUntil. The configuration must be stored before the manager is built, since it is loaded at
// that point.
QDateTime monday(int h, int mi = 0) { return localTime(2026, 3, 2, h, mi); }

// The order of the members matters: the manager is declared last and so destroyed first, while the
// fakes it draws on still exist.
struct Run : ::testing::Test {
    ScheduleFakes fakes;
    std::unique_ptr<ScheduleManager> manager;

    // A run that succeeded in an earlier test leaves its time behind.
    void SetUp() override { UserDefaults::standard().remove(QStringLiteral("lastScheduledBackup")); }

    // A second call in the same test replaces the manager, as the loop over the work-hours cases
    // does. To change settings on a living manager the tests use updateConfiguration instead.
    void make(const ScheduleConfiguration& config)
    {
        storeScheduleConfiguration(config);
        manager = fakes.makeManager();
    }
};

} // namespace

TEST_F(Run, DefaultConfigurationBacksUpNothing)
{
    ScopedTestClock clock(monday(10));
    fakes.activeProjects = {makeProject(QStringLiteral("Alpha"), QStringLiteral("/tmp/alpha"))};
    // With changed-only on, an empty selection is reported as "No projects changed", and the
    // message comes after the call has returned, hence the wait.
    make(ScheduleConfiguration()); // priorityProjects empty, changed-only on
    StdoutCapture out;
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    EXPECT_TRUE(waitUntil([&] {
        return out.count(QStringLiteral("ℹ️ No projects changed since last backup; skipping scheduled run")) == 1;
    }));

    ScheduleConfiguration config;
    config.onlyBackupWhenChanged = false;
    manager->updateConfiguration(config);
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    config.scheduleType = ScheduleType::activityBased;
    manager->updateConfiguration(config);
    // The second of three refusals that must give the same message: a time-based run without the
    // change filter, a commit, and a run of an activity-based schedule.
    manager->handleGitCommit(fakes.activeProjects.first());
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    EXPECT_TRUE(waitUntil([&] {
        return out.count(QStringLiteral("❌ No projects selected in schedule settings, skipping backup")) == 3;
    }));
    EXPECT_EQ(out.count(QStringLiteral("❌ No projects selected in schedule settings, skipping backup")), 3);
    EXPECT_TRUE(fakes.batches.isEmpty());
}

TEST_F(Run, SkipsSayWhyAndRefreshTheNextTime)
{
    ScheduleConfiguration config;
    config.onlyBackupWhenChanged = false;
    config.priorityProjects = {QStringLiteral("Alpha")};
    ScopedTestClock clock(monday(10));
    make(config);
    StdoutCapture out;
    // The manager was built at 10:00. Moving the clock to 20:00 without firing a timer shows that
    // the skipped run itself works out the next time: one hour on, 21:00, although that is outside
    // work hours too.
    clock.set(monday(20));
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    EXPECT_EQ(out.count(QStringLiteral("⏰ Not in work hours, skipping backup")), 1);
    EXPECT_EQ(manager->nextScheduledBackup(), monday(21));
    clock.set(monday(11));
    manager->performScheduledBackup(std::nullopt, std::nullopt); // no active project
    EXPECT_EQ(out.count(QStringLiteral("❌ No active projects found, skipping backup")), 1);
    // Again one interval after the skipped run, 11:00 plus an hour, so a run without projects does
    // not leave the old 21:00 standing.
    EXPECT_EQ(manager->nextScheduledBackup(), monday(12));
    EXPECT_TRUE(fakes.batches.isEmpty());
}

// The start hour belongs to the range and the end hour does not: 17:59 passes for 9 to 18, 18:00
// fails. Hours are tested before days, so Sunday at 8:00 is reported as outside the hours while
// Saturday at 10:00 is reported as no work day. With 22 to 6 neither 23:00 nor 3:00 counts as
// inside, as the range does not wrap around midnight.
TEST_F(Run, WorkHoursAndDays)
{
    struct Case {
        QDateTime now;
        qint64 start, end;
        bool within;
        QString verdict;
    };
    const QList<Case> cases{
        {monday(17, 59), 9, 18, true, QStringLiteral("✅ Within work time")},
        {monday(18, 0), 9, 18, false, QStringLiteral("❌ Outside work hours")},
        {localTime(2026, 3, 7, 10), 9, 18, false, QStringLiteral("❌ Not a work day")},
        {localTime(2026, 3, 8, 8), 9, 18, false, QStringLiteral("❌ Outside work hours")},
        {monday(23), 22, 6, false, QStringLiteral("❌ Outside work hours")},
        {monday(3), 22, 6, false, QStringLiteral("❌ Outside work hours")},
    };
    for (const Case& c : cases) {
        ScopedTestClock clock(c.now);
        ScheduleConfiguration config;
        config.workHoursStart = c.start;
        config.workHoursEnd = c.end;
        make(config);
        // Starts after make, so the lines printed while the manager is built are not among the
        // four counted below.
        StdoutCapture out;
        EXPECT_EQ(manager->isWithinWorkHours(true), c.within) << c.now.toString(Qt::ISODate).toStdString();
        const QStringList lines = out.lines();
        // Must be an ASSERT: with fewer lines the indexes below would run past the end of the
        // list.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[2], QStringLiteral("🕐 Work days: [1, 2, 3, 4, 5]"));
        EXPECT_EQ(lines[3], c.verdict);
    }
}

TEST_F(Run, ActivityGateAppliesToActivityBasedSchedulesOnly)
{
    ScopedTestClock clock(monday(10));
    fakes.level = ActivityLevel::Low;
    ScheduleConfiguration config;
    make(config);
    // The manager works with the level it read last, so a new value in the fakes has no effect
    // until this is called.
    manager->updateActivityLevel();
    // Low activity does not hold back a time-based schedule. The same level blocks as soon as the
    // type is switched below.
    EXPECT_TRUE(manager->shouldPerformBackup());
    config.scheduleType = ScheduleType::activityBased;
    manager->updateConfiguration(config);
    EXPECT_FALSE(manager->shouldPerformBackup());
    fakes.level = ActivityLevel::Medium;
    manager->updateActivityLevel();
    EXPECT_TRUE(manager->shouldPerformBackup());
}

// Four projects are active and three are picked. Gamma has no path but is handed to the batch all
// the same, so both the log and the notification say 3; Delta is not picked and is left out.
TEST_F(Run, SuccessStoresTheTimeAndNotifiesWithTheNumberHandedToTheBatch)
{
    ScopedTestClock clock(monday(10));
    fakes.activeProjects = {makeProject(QStringLiteral("Alpha"), QStringLiteral("/a")),
                            makeProject(QStringLiteral("Beta"), QStringLiteral("/b")),
                            makeProject(QStringLiteral("Gamma")), makeProject(QStringLiteral("Delta"))};
    ScheduleConfiguration config;
    config.onlyBackupWhenChanged = false;
    config.priorityProjects = {QStringLiteral("Gamma"), QStringLiteral("Alpha"), QStringLiteral("Beta")};
    make(config);
    StdoutCapture out;
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    ASSERT_EQ(fakes.batches.size(), 1);
    const auto& batch = fakes.batches.first();
    ASSERT_EQ(batch.projects.size(), 3);
    EXPECT_EQ(batch.projects[0]->name, QStringLiteral("Alpha")); // store order, not list order
    EXPECT_EQ(batch.description, QStringLiteral("Schedule"));
    EXPECT_EQ(out.count(QStringLiteral("📦 Performing scheduled backup for 3 projects:")), 1);
    EXPECT_EQ(out.count(QStringLiteral("  - Gamma: No path")), 1);
    // The stored time is the test clock's, so it can be compared exactly.
    EXPECT_EQ(UserDefaults::standard().date(QStringLiteral("lastScheduledBackup")), monday(10));
    ASSERT_EQ(fakes.notifications.size(), 1);
    EXPECT_TRUE(fakes.notifications[0].isSuccess);
    EXPECT_EQ(fakes.notifications[0].title, localized(QStringLiteral("schedule_notification_success_title")));
    // Built from the same localized text as the notification, so the check holds in whichever
    // language is active. The digit is looked for separately below, because a text without a
    // placeholder would pass this comparison.
    EXPECT_EQ(fakes.notifications[0].body,
              format(localized(QStringLiteral("schedule_notification_success_body")), 3));
    EXPECT_TRUE(fakes.notifications[0].body.contains(QLatin1Char('3')));
}

TEST_F(Run, FailureNotifiesWithoutANumberAndLeavesTheLastTime)
{
    ScopedTestClock clock(monday(10));
    fakes.activeProjects = {makeProject(QStringLiteral("Alpha"), QStringLiteral("/a"))};
    fakes.batchSucceeds = false;
    ScheduleConfiguration config;
    config.onlyBackupWhenChanged = false;
    config.priorityProjects = {QStringLiteral("Alpha")};
    make(config);
    StdoutCapture out;
    manager->performScheduledBackup(std::nullopt, QStringLiteral("Nightly"));
    ASSERT_EQ(fakes.batches.size(), 1);
    EXPECT_EQ(fakes.batches[0].description, QStringLiteral("Nightly"));
    EXPECT_EQ(out.count(QStringLiteral("❌ Scheduled backup failed")), 1);
    // Holds because SetUp removed the key; otherwise a time stored by an earlier successful test
    // would still be there.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("lastScheduledBackup")));
    ASSERT_EQ(fakes.notifications.size(), 1);
    EXPECT_FALSE(fakes.notifications[0].isSuccess);
    EXPECT_EQ(fakes.notifications[0].body, localized(QStringLiteral("schedule_notification_failed_body")));
    // A failed run moves the next time on just like a skipped one: 10:00 plus one hour.
    EXPECT_EQ(manager->nextScheduledBackup(), monday(11));

    config.notifyOnSchedule = false;
    manager->updateConfiguration(config);
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    // Still the one notification from the first run, although the second run fails in the same
    // way.
    EXPECT_EQ(fakes.notifications.size(), 1);
}

// The scan counter tells the paths apart. An unchanged project costs two scans, source files and
// then all files; a newer source file settles it with one, making 3; the activity-based run adds
// none.
TEST_F(Run, ChangedOnlyFilterAppliesToTimeBasedRunsOnly)
{
    ScopedTestClock clock(monday(10));
    auto project = makeProject(QStringLiteral("Alpha"), TestEnvironment::makeTempDir());
    project->lastBackupDate = monday(9);
    fakes.activeProjects = {project};
    ScheduleConfiguration config;
    config.priorityProjects = {QStringLiteral("Alpha")};
    make(config);
    // Atomic because the scan function writes them on a pool thread while the test reads them on
    // the GUI thread.
    std::atomic<int> scans = 0;
    std::atomic<bool> onGuiThread = false;
    std::optional<QDateTime> found = localTime(2026, 3, 2, 8); // nothing newer than the last backup
    // The folders are scanned on the thread pool, not on the GUI thread.
    ScheduleManager::Dependencies deps = fakes.dependencies();
    // Put into a copy of the dependencies, which a manager receives when it is constructed. The
    // one from make is therefore replaced below, and the new one loads the same stored
    // configuration.
    deps.changeScan = [&](const QString&, int, int, const std::optional<QSet<QString>>&) {
        ++scans;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onGuiThread = true;
        return found;
    };
    manager = std::make_unique<ScheduleManager>(deps);
    StdoutCapture out;
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    // This also makes it possible to change the plain variable `found` afterwards: the log line
    // comes once the scans are done, so no pool thread is reading it then.
    ASSERT_TRUE(waitUntil([&] {
        return out.count(QStringLiteral("ℹ️ No projects changed since last backup; skipping scheduled run")) == 1;
    }));
    EXPECT_EQ(scans, 2);
    EXPECT_FALSE(onGuiThread);
    EXPECT_TRUE(fakes.batches.isEmpty());

    // A source file newer than the last backup: backed up once the scan is back.
    found = localTime(2026, 3, 2, 9, 30);
    manager->performScheduledBackup(std::nullopt, std::nullopt);
    // The call returns while the scan is still out. The batch can start only after the event loop
    // has run, which waitUntil sees to.
    EXPECT_TRUE(fakes.batches.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return fakes.batches.size() == 1; }));
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(fakes.batches[0].projects, QList<ProjectPtr>{project});
    // Emptied so that the single batch expected at the end can come only from the activity-based
    // run.
    fakes.batches.clear();
    config.scheduleType = ScheduleType::activityBased;
    manager->updateConfiguration(config);
    manager->performScheduledBackup(QList<ProjectPtr>{project}, QStringLiteral("Fix"));
    EXPECT_EQ(scans, 3); // activity-based runs never scan
    ASSERT_EQ(fakes.batches.size(), 1);
}

// One value that cannot be decoded discards the whole configuration: the stored isEnabled=false is
// lost as well, and the manager reports enabled=true.
TEST_F(Run, AStoredConfigurationThatDoesNotDecodeGivesTheDefaults)
{
    ScopedTestClock clock(monday(10));
    UserDefaults::standard().set(QStringLiteral("ScheduleConfiguration"),
                                 QByteArray(R"({"scheduleType":"manual","isEnabled":false})"));
    // Has to be in place before the manager is built, as the message is printed while the
    // configuration is loaded.
    StdoutCapture out;
    manager = fakes.makeManager();
    EXPECT_EQ(manager->scheduleConfig(), ScheduleConfiguration());
    EXPECT_EQ(out.count(QStringLiteral(
                  "⚠️ No saved configuration found, using defaults: type=timeBased, interval=1hour, enabled=true")),
              1);
    // Not written back.
    EXPECT_EQ(UserDefaults::standard().data(QStringLiteral("ScheduleConfiguration")),
              QByteArray(R"({"scheduleType":"manual","isEnabled":false})"));
}

// Passes commits straight to handleGitCommit, so no repository or watcher is needed. The project
// has no path, which is why the description falls back to "Schedule".
TEST_F(Run, CommitsStartNothingWhileAutomaticBackupsAreOff)
{
    ScopedTestClock clock(monday(10));
    auto project = makeProject(QStringLiteral("Alpha"));
    fakes.activeProjects = {project};
    ScheduleConfiguration config;
    config.isEnabled = false;
    config.scheduleType = ScheduleType::activityBased;
    config.priorityProjects = {QStringLiteral("Alpha")};
    make(config);
    StdoutCapture out;
    manager->handleGitCommit(project);
    EXPECT_EQ(out.count(QStringLiteral("⏸️ Schedule is disabled, ignoring commit in Alpha")), 1);
    // The disabled check comes before the activity is recorded, so an ignored commit leaves no
    // trace in the activity time.
    EXPECT_FALSE(manager->lastActivityTime());
    EXPECT_TRUE(fakes.batches.isEmpty());
    // Switched on: the same commit is backed up.
    config.isEnabled = true;
    manager->updateConfiguration(config);
    manager->handleGitCommit(project);
    ASSERT_EQ(fakes.batches.size(), 1);
    EXPECT_EQ(manager->lastActivityTime(), monday(10));
    EXPECT_EQ(fakes.batches[0].description, QStringLiteral("Schedule")); // no path, no commit text
    // An empty trigger list turns commit backups off.
    config.activityTriggers.clear();
    manager->updateConfiguration(config);
    manager->handleGitCommit(project);
    // Still the batch from the commit before; the schedule is enabled and the project picked, so
    // the empty trigger list is what stops this one.
    EXPECT_EQ(fakes.batches.size(), 1);
}
