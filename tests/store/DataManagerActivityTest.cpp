// label: activity
#include "app/LayerHooks.h"
#include "fakes/ActivityFakes.h"
#include "store/DataManager.h"
#include "store/PersistenceController.h"
#include "store/UserActivityProbe.h"
#include "store/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "triggers/ActivityDetectionManager.h"
#include "util/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThreadPool>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace wisp;
using wisp::test::TestEnvironment;
using Source = DataManager::SessionTimeSource;

namespace {

// Two hours east of UTC, so local midnight is not UTC midnight.
const QTimeZone kZone(7200);
QDateTime local(int day, int h, int m, int s = 0) { return QDateTime(QDate(2024, 5, day), QTime(h, m, s), kZone); }

void setTime(const QString& path, const QDateTime& t)
{
    const timespec ts{t.toSecsSinceEpoch(), 0};
    const timespec times[2] = {ts, ts};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Every file and folder of the tree, the folder itself included, gets time `t`.
void setTreeTime(const QString& root, const QDateTime& t)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    for (const QString& p : paths)
        setTime(p, t);
    setTime(root, t);
}

struct ActivityTest : ::testing::Test {
    ScopedTestClock clock{local(6, 10, 0), kZone};
    test::FakeActivityPlatform platform;
    ActivityDetectionManager* detector = nullptr;
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<DataManager> manager;

    void SetUp() override
    {
        detector = &platform.installShared();
        LayerHooks::installActivityProbe();
        // Each case starts its days unrecorded: the settings outlive a case.
        for (const int day : {5, 6, 7})
            for (const char* base : {"todayFirstActivityAt", "todayLastActiveAt", "todayFirstActivitySource"})
                UserDefaults::standard().remove(key(base, local(day, 12, 0)));
        QString error;
        store = PersistenceController::open(TestEnvironment::makeTempDir() + QStringLiteral("/store.sqlite"), &error);
        ASSERT_TRUE(store) << qPrintable(error);
    }
    void TearDown() override
    {
        settle();
        manager.reset();
        ActivityDetectionManager::setSharedForTesting(nullptr);
        UserActivityProbe::install(nullptr);
    }

    // A project folder holding one source file; the file and the folder get `changed`.
    QString addProject(const QString& name, const QDateTime& changed, bool active = true, int ageSeconds = 0)
    {
        const QString folder = TestEnvironment::makeTempDir(name);
        EXPECT_TRUE(test::writeFile(folder + QStringLiteral("/main.swift"), "let x = 1"));
        setTreeTime(folder, changed);
        ProjectPtr p = store->viewContext().insertProject();
        p->id = QUuid::createUuid();
        p->name = name;
        p->path = folder;
        p->isActive = active;
        p->createdDate = clock.now().addSecs(-100000 + ageSeconds);
        EXPECT_TRUE(store->viewContext().save());
        return folder;
    }

    void start()
    {
        manager = std::make_unique<DataManager>(*store);
        settle();
    }

    // Lets scans on worker threads finish and their results arrive.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void tick()
    {
        manager->performActivityCheck();
        settle();
    }

    // Input well in the past and nothing in front: the detector reports idle.
    void makeUserIdle()
    {
        clock.advance(100);
        detector->performActivityCheck();
        ASSERT_FALSE(detector->isUserActive());
    }

    double activeTime() const { return manager->todayActivity() ? manager->todayActivity()->activeTime : -1; }
    QString key(const char* base, const QDateTime& day) const
    {
        return QString::fromUtf8(base) + QLatin1Char('_') + day.date().toString(QStringLiteral("yyyyMMdd"));
    }
};

} // namespace

TEST_F(ActivityTest, FirstActiveTickStartsTheDayAndStoresSecondsSince1970)
{
    addProject(QStringLiteral("old"), local(5, 15, 0));
    start();
    EXPECT_FALSE(manager->todayFirstActivityAt());
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::unknown);
    EXPECT_FALSE(manager->todayActivity());
    EXPECT_FALSE(detector->isActivityTimerRunning()); // the tick runs the detector's check itself

    clock.advance(10);
    platform.input->pressKey();
    tick();
    const QDateTime tickTime = local(6, 10, 0, 10);
    EXPECT_EQ(manager->todayFirstActivityAt(), tickTime);
    EXPECT_EQ(manager->todayLastActiveAt(), tickTime);
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::detected);
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_DOUBLE_EQ(activeTime(), 10.0);
    EXPECT_EQ(manager->todayActivity()->projectsActive, 1);
    EXPECT_EQ(manager->todayActivity()->date, local(6, 0, 0));

    const UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.real(QStringLiteral("todayFirstActivityAt_20240506")), double(tickTime.toSecsSinceEpoch()));
    EXPECT_EQ(defaults.real(QStringLiteral("todayLastActiveAt_20240506")), double(tickTime.toSecsSinceEpoch()));
    EXPECT_EQ(defaults.string(QStringLiteral("todayFirstActivitySource_20240506")), QStringLiteral("detected"));
}

TEST_F(ActivityTest, StartUpInfersTheDayFromTodaysChangesThenDetectionTakesOver)
{
    addProject(QStringLiteral("a"), local(6, 8, 10));
    addProject(QStringLiteral("b"), local(6, 9, 40));
    addProject(QStringLiteral("yesterday"), local(5, 23, 0));
    addProject(QStringLiteral("inactive"), local(6, 7, 0), false);
    // Inferred while the project list is not yet published, with the folders
    // walked off this thread: nothing is known until the walk's result arrives.
    manager = std::make_unique<DataManager>(*store);
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::unknown);
    settle();
    EXPECT_EQ(manager->todayFirstActivityAt(), local(6, 8, 10));
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::inferred);
    EXPECT_EQ(manager->todayLastActiveAt(), local(6, 9, 40));

    clock.advance(10);
    platform.input->pressKey();
    tick();
    EXPECT_EQ(manager->todayFirstActivityAt(), local(6, 10, 0, 10));
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::detected);
}

TEST_F(ActivityTest, StoredTimesSurviveARestart)
{
    addProject(QStringLiteral("a"), local(6, 8, 10));
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("todayFirstActivityAt_20240506"), double(local(6, 9, 0).toSecsSinceEpoch()));
    defaults.set(QStringLiteral("todayLastActiveAt_20240506"), double(local(6, 9, 30).toSecsSinceEpoch()));
    // A stored first time without a source reads as detected, so the earlier
    // change found at start-up does not replace it.
    start();
    EXPECT_EQ(manager->todayFirstActivityAt(), local(6, 9, 0));
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::detected);
    EXPECT_EQ(manager->todayLastActiveAt(), local(6, 9, 30));
    EXPECT_EQ(defaults.string(QStringLiteral("todayFirstActivitySource_20240506")), QStringLiteral("detected"));

    // Keys of another day are not read; values of the wrong type are ignored.
    manager.reset();
    defaults.set(QStringLiteral("todayFirstActivityAt_20240506"), QStringLiteral("09:00"));
    defaults.set(QStringLiteral("todayFirstActivitySource_20240506"), QStringLiteral("bogus"));
    defaults.remove(QStringLiteral("todayLastActiveAt_20240506"));
    defaults.set(QStringLiteral("todayLastActiveAt_20240505"), double(local(5, 22, 0).toSecsSinceEpoch()));
    start();
    EXPECT_EQ(manager->todayFirstActivityAt(), local(6, 8, 10));
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::inferred);
    EXPECT_EQ(manager->todayLastActiveAt(), local(6, 8, 10));
}

TEST_F(ActivityTest, FirstTimeMergeRules)
{
    start();
    struct Step {
        QDateTime at;
        Source source;
        QDateTime expectedFirst;
        Source expectedSource;
    };
    const Step steps[] = {
        {local(6, 9, 0), Source::inferred, local(6, 9, 0), Source::inferred},
        {local(6, 9, 30), Source::inferred, local(6, 9, 0), Source::inferred}, // later inference: no change
        {local(6, 8, 0), Source::inferred, local(6, 8, 0), Source::inferred},  // earlier: replaces
        {local(6, 10, 0), Source::detected, local(6, 10, 0), Source::detected}, // detection wins, even later
        {local(6, 7, 0), Source::inferred, local(6, 10, 0), Source::detected},
        {local(6, 11, 0), Source::detected, local(6, 10, 0), Source::detected}, // detected stays
        {local(7, 0, 5), Source::inferred, local(7, 0, 5), Source::inferred},   // another day
    };
    for (const Step& s : steps) {
        manager->recordSessionActivity(s.at, s.source);
        EXPECT_EQ(manager->todayFirstActivityAt(), s.expectedFirst) << qPrintable(s.at.toString());
        EXPECT_EQ(manager->todayFirstActivitySource(), s.expectedSource) << qPrintable(s.at.toString());
    }
}

TEST_F(ActivityTest, IdleTicksRecordNothingAndTheDetectorIsAskedAfresh)
{
    addProject(QStringLiteral("a"), local(6, 9, 0));
    start();
    const auto lastBefore = manager->todayLastActiveAt();
    makeUserIdle();
    tick();
    EXPECT_FALSE(manager->todayActivity());
    EXPECT_EQ(manager->todayLastActiveAt(), lastBefore);

    // One key press: active for 30 s, then idle again although the
    // detector's own timer is stopped.
    platform.input->pressKey();
    clock.advance(10);
    tick();
    EXPECT_DOUBLE_EQ(activeTime(), 10.0);
    clock.advance(10);
    tick();
    EXPECT_DOUBLE_EQ(activeTime(), 20.0);
    clock.advance(10);
    tick(); // 30 s after the key
    clock.advance(10);
    tick();
    EXPECT_DOUBLE_EQ(activeTime(), 20.0);
    EXPECT_FALSE(detector->isUserActive());
    EXPECT_EQ(manager->todayLastActiveAt(), local(6, 10, 2, 0)); // the second active tick
}

TEST_F(ActivityTest, RecentSourceChangeCountsUpToButNotAt300Seconds)
{
    const QString folder = addProject(QStringLiteral("a"), local(6, 9, 0));
    start();
    makeUserIdle();
    const QDateTime tickTime = clock.now().addSecs(10);

    setTreeTime(folder, tickTime.addSecs(-300));
    clock.advance(10);
    tick();
    EXPECT_FALSE(manager->todayActivity());
    EXPECT_FALSE(manager->hasRecentFileActivity());

    setTreeTime(folder, clock.now().addSecs(10 - 299));
    clock.advance(10);
    tick();
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_DOUBLE_EQ(activeTime(), 10.0);
    EXPECT_EQ(manager->todayLastActiveAt(), clock.now());
    EXPECT_TRUE(manager->hasRecentFileActivity());
}

TEST_F(ActivityTest, WithoutAnInputWatchOnlyFolderChangesCountAsActivity)
{
    UserActivityProbe::install(nullptr);
    const QString folder = addProject(QStringLiteral("a"), local(6, 9, 0));
    start();
    EXPECT_TRUE(detector->isActivityTimerRunning()); // nobody took its checks over

    platform.input->pressKey();
    clock.advance(10);
    tick();
    EXPECT_FALSE(manager->todayActivity());

    setTreeTime(folder, clock.now());
    clock.advance(10);
    tick();
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_DOUBLE_EQ(activeTime(), 10.0);
    EXPECT_EQ(manager->todayLastActiveAt(), clock.now());
}

TEST_F(ActivityTest, TimeIsCountedOnTheMonotonicClockAndCappedAfterASuspend)
{
    start();
    auto activeTick = [&](qint64 wallSeconds, qint64 monotonicSeconds) {
        clock.set(clock.now().addSecs(wallSeconds));
        clock.advanceMonotonicMs(monotonicSeconds * 1000);
        platform.input->pressKey();
        tick();
    };
    activeTick(10, 10);
    EXPECT_DOUBLE_EQ(activeTime(), 10.0);
    activeTick(3 * 3600, 3 * 3600); // a suspend of three hours
    EXPECT_DOUBLE_EQ(activeTime(), 30.0);
    activeTick(-1800, 10); // the clock set back half an hour
    EXPECT_DOUBLE_EQ(activeTime(), 40.0);
}

TEST_F(ActivityTest, MidnightStartsANewRecordAndNewSessionTimes)
{
    clock.set(local(6, 23, 59, 40));
    start();
    platform.input->pressKey();
    clock.advance(10);
    tick(); // 23:59:50
    ASSERT_TRUE(manager->todayActivity());
    const CodingActivityPtr yesterday = manager->todayActivity();
    EXPECT_DOUBLE_EQ(yesterday->activeTime, 10.0);

    platform.input->pressKey();
    clock.advance(15);
    tick(); // 00:00:05 the next day
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_NE(manager->todayActivity()->id, yesterday->id);
    EXPECT_EQ(manager->todayActivity()->date, local(7, 0, 0));
    EXPECT_DOUBLE_EQ(manager->todayActivity()->activeTime, 15.0);
    EXPECT_DOUBLE_EQ(yesterday->activeTime, 10.0);
    EXPECT_EQ(manager->todayFirstActivityAt(), local(7, 0, 0, 5));
    EXPECT_EQ(manager->todayFirstActivitySource(), Source::detected);

    const UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.real(key("todayFirstActivityAt", local(6, 12, 0))),
              double(local(6, 23, 59, 50).toSecsSinceEpoch())); // earlier days' keys stay
    EXPECT_EQ(defaults.real(key("todayFirstActivityAt", local(7, 12, 0))), double(local(7, 0, 0, 5).toSecsSinceEpoch()));
}

TEST_F(ActivityTest, TheMorningsFirstBackupLandsInTodaysRecord)
{
    clock.set(local(6, 18, 0));
    start();
    manager->recordTodayActivity(1, 1, 0.0);
    const CodingActivityPtr yesterday = manager->todayActivity();
    ASSERT_TRUE(yesterday);

    // The next morning, before any tick: no reload has happened yet.
    clock.set(local(7, 8, 0));
    manager->recordTodayActivity(1, 1, 0.0);
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_EQ(manager->todayActivity()->date, local(7, 0, 0));
    EXPECT_EQ(manager->todayActivity()->backupsPerformed, 1);
    EXPECT_EQ(yesterday->backupsPerformed, 1);

    // Backup buttons add a backup and at least one project, no time; the
    // 16-bit counters saturate.
    manager->recordTodayActivity(40000, 1, 0.0);
    EXPECT_EQ(manager->todayActivity()->backupsPerformed, 2);
    EXPECT_EQ(manager->todayActivity()->projectsActive, 32767);
    EXPECT_DOUBLE_EQ(manager->todayActivity()->activeTime, 0.0);
    manager->recordTodayActivity(1, 1, 0.0);
    EXPECT_EQ(manager->todayActivity()->projectsActive, 32767);

    // Stored: a fresh manager finds the same record for today.
    const QUuid id = manager->todayActivity()->id;
    manager.reset();
    start();
    ASSERT_TRUE(manager->todayActivity());
    EXPECT_EQ(manager->todayActivity()->id, id);
}

TEST_F(ActivityTest, CachePruningKeepsExactlyOneDay)
{
    // Folders that changed long ago: the refresh at start-up leaves nothing in the cache.
    const QString a = addProject(QStringLiteral("a"), local(1, 9, 0));
    const QString b = addProject(QStringLiteral("b"), local(1, 9, 0));
    start();
    EXPECT_TRUE(manager->projectActivityCache().isEmpty());
    const QDateTime now = clock.now();
    manager->updateProjectActivityCache({{a, now.addSecs(-86400)}, {b, now.addSecs(-86401)},
                                         {QStringLiteral("/no/such/project"), now}},
                                        now.addSecs(-86400)); // nothing is old yet
    EXPECT_EQ(manager->projectActivityCache().value(b), now.addSecs(-86401)); // an earlier entry is replaced
    manager->pruneProjectActivityCache(now);
    EXPECT_EQ(manager->projectActivityCache().keys(), QStringList{a});

    // Only later dates replace an entry.
    manager->updateProjectActivityCache({{a, now.addSecs(-90000)}}, now);
    EXPECT_EQ(manager->projectActivityCache().value(a), now.addSecs(-86400));
}

TEST_F(ActivityTest, RecentlyActiveProjectsNewestFirstWithTheirDates)
{
    // Creation order decides the list order; change times decide the result order.
    addProject(QStringLiteral("p1"), local(6, 8, 0), true, 1);
    addProject(QStringLiteral("p2"), local(6, 9, 30), true, 2);
    addProject(QStringLiteral("p3"), local(5, 20, 0), true, 3);
    addProject(QStringLiteral("p4"), local(6, 9, 0), true, 4);
    addProject(QStringLiteral("stale"), local(5, 9, 59), true, 5);  // older than 24 h
    addProject(QStringLiteral("off"), local(6, 9, 55), false, 6);   // not active
    addProject(QStringLiteral("tie"), local(6, 8, 0), true, 0);     // same time as p1, older project
    start(); // the cache is filled from the folders once the projects are published

    const auto top = manager->recentlyActiveProjects(3);
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].project->name, QStringLiteral("p2"));
    EXPECT_EQ(top[0].lastActivity, local(6, 9, 30));
    EXPECT_EQ(top[1].project->name, QStringLiteral("p4"));
    EXPECT_EQ(top[1].lastActivity, local(6, 9, 0));
    EXPECT_EQ(top[2].project->name, QStringLiteral("p1")); // ties keep the project list order
    EXPECT_EQ(top[2].lastActivity, local(6, 8, 0));

    QStringList all;
    for (const auto& entry : manager->recentlyActiveProjects(10))
        all << *entry.project->name;
    EXPECT_EQ(all, (QStringList{QStringLiteral("p2"), QStringLiteral("p4"), QStringLiteral("p1"),
                                QStringLiteral("tie"), QStringLiteral("p3")}));
    EXPECT_TRUE(manager->recentlyActiveProjects(0).isEmpty());
    EXPECT_TRUE(manager->recentlyActiveProjects(-1).isEmpty());
}
