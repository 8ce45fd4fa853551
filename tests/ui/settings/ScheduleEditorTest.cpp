// label: schedule_view
// What each schedule control does after its change: stores, restarts, starts
// and stops, run on the next event-loop turn against a scheduler on fakes.
#include "ui/settings/ScheduleEditor.h"

#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// The key of the one configuration in the process-wide store. The watcher in start() filters by it
// and TearDown() removes it; a leftover would be read by the next manager that is built.
const QString kKey = QStringLiteral("ScheduleConfiguration");

// Records what a control causes in the store and in the scheduler. A test calls start(), builds a
// ScheduleEditor on the manager, makes its change and then calls nextTurn(), as storing and
// restarting happen only there. Afterwards it compares the records with what the change should
// need.
struct ScheduleEditorTest : ::testing::Test {
    // Monday at 10:00 lies inside the default work days and hours, and one hour past the default
    // daily hour of 9, so the next daily run falls on the following day.
    ScopedTestClock clock{localTime(2026, 3, 2, 10)}; // a Monday
    ScheduleFakes fakes;
    // Declared after the clock and the fakes, so it is destroyed before them; it was made by the
    // fakes and must not outlive them.
    std::unique_ptr<ScheduleManager> manager;
    QList<ScheduleConfiguration> stored; // every configuration written, in order
    int restarts = 0;                    // running went off and on again
    QMetaObject::Connection storeWatch;

    // The order matters: the configuration is stored first so the new manager starts from it, and
    // the watchers are attached last so that neither this write nor the manager's own start is
    // counted.
    void start(const ScheduleConfiguration& config)
    {
        storeScheduleConfiguration(config);
        manager = fakes.makeManager();
        // The sender lives as long as the process and the lambda holds this, with no context
        // object to end the connection. The handle is kept so TearDown() can cut it before the
        // fixture is gone.
        storeWatch = QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged, [this](const QString& key) {
            // Other settings raise the same signal. The value is read back from the store and
            // parsed, so the list holds what was really persisted; both dereferences need the key
            // to be present and readable.
            if (key == kKey)
                stored << *ScheduleConfiguration::fromJsonData(*UserDefaults::standard().data(kKey));
        });
        // Needs no handle, as the connection ends with the manager. Only the change to true
        // counts: a stop and start adds 1, a plain start adds 1, a plain stop adds 0.
        QObject::connect(manager.get(), &ScheduleManager::isRunningChanged, [this](bool running) {
            if (running)
                ++restarts;
        });
    }
    void TearDown() override
    {
        // Cut before the key is removed, since the watcher would otherwise dereference a value
        // that is no longer there.
        QObject::disconnect(storeWatch);
        UserDefaults::standard().remove(kKey);
    }
    // Runs the work the editor has queued for after the current event.
    static void nextTurn() { QCoreApplication::processEvents(); }
};

// Everything but the project keeps its default: enabled, time-based, every hour, work days 1 to 5.
// The rows that set a value again depend on these defaults, so a changed default breaks them.
ScheduleConfiguration running()
{
    ScheduleConfiguration c;
    c.priorityProjects = {QStringLiteral("Alpha")};
    return c;
}

ScheduleConfiguration switchedOff()
{
    ScheduleConfiguration c = running();
    c.isEnabled = false;
    return c;
}

} // namespace

TEST_F(ScheduleEditorTest, EachControlStoresAndRestartsOnlyWhatItsChangeNeeds)
{
    // Counts are per row after one turn. Repeating a value is not treated alike everywhere:
    // setEnabled() and setTimeInterval() then do nothing, while chooseType() and writeWorkDays()
    // store again but don't restart.
    const struct {
        const char* name;
        ScheduleConfiguration initial;
        std::function<void(ScheduleEditor&)> change;
        int stores;
        int restarts;
        bool runningAfter;
    } cases[] = {
        {"switch on starts", switchedOff(), [](ScheduleEditor& e) { e.setEnabled(true); }, 1, 1, true},
        {"switch off stops without a restart", running(), [](ScheduleEditor& e) { e.setEnabled(false); }, 1, 0, false},
        {"switch to its own value: nothing", running(), [](ScheduleEditor& e) { e.setEnabled(true); }, 0, 0, true},
        {"the chosen type again stores, no restart", running(),
         [](ScheduleEditor& e) { e.chooseType(ScheduleType::timeBased); }, 1, 0, true},
        {"the other type restarts", running(), [](ScheduleEditor& e) { e.chooseType(ScheduleType::activityBased); }, 1,
         1, true},
        {"the same interval: nothing", running(), [](ScheduleEditor& e) { e.setTimeInterval(TimeInterval::everyHour); },
         0, 0, true},
        {"a new interval restarts", running(), [](ScheduleEditor& e) { e.setTimeInterval(TimeInterval::daily); }, 1, 1,
         true},
        {"only-if-changed is stored only", running(), [](ScheduleEditor& e) { e.setOnlyBackupWhenChanged(false); }, 1,
         0, true},
        {"daily hour restarts", running(), [](ScheduleEditor& e) { e.setDailyBackupTime(14); }, 1, 1, true},
        {"weekly day restarts", running(), [](ScheduleEditor& e) { e.setWeeklyBackupDay(3); }, 1, 1, true},
        {"weekly hour restarts", running(), [](ScheduleEditor& e) { e.setWeeklyBackupTime(7); }, 1, 1, true},
        {"work hours start restarts", running(), [](ScheduleEditor& e) { e.setWorkHoursStart(8); }, 1, 1, true},
        {"work hours end restarts", running(), [](ScheduleEditor& e) { e.setWorkHoursEnd(24); }, 1, 1, true},
        {"projects are stored only", running(), [](ScheduleEditor& e) { e.writePriorityProjects({"Alpha", "Beta"}); },
         1, 0, true},
        {"unchanged work days: stored, no restart", running(),
         [](ScheduleEditor& e) { e.writeWorkDays({1, 2, 3, 4, 5}); }, 1, 0, true},
        {"changes while stopped start nothing", switchedOff(),
         [](ScheduleEditor& e) { e.setTimeInterval(TimeInterval::every5Minutes); }, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.initial);
        // The rows share one fixture, so the records of the row before are still here.
        stored.clear();
        restarts = 0;
        ScheduleEditor editor(*manager);
        c.change(editor);
        // Until the event loop runs, the change may only have queued its work.
        EXPECT_TRUE(stored.isEmpty()) << "stored inside the change";
        EXPECT_EQ(restarts, 0) << "restarted inside the change";
        nextTurn();
        EXPECT_EQ(stored.size(), c.stores);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(manager->isRunning(), c.runningAfter);
        // last() is not allowed on an empty list, and some rows store nothing. Where something was
        // stored, it must equal what the manager holds in memory.
        if (!stored.isEmpty()) {
            EXPECT_EQ(stored.last(), manager->scheduleConfig());
        }
        // Called by hand because googletest does it only once, after the last row. Without it the
        // old watcher would stay connected while start() overwrites its handle, and every write
        // would be recorded twice. The extra call at the end of the test finds nothing left to
        // disconnect.
        TearDown();
    }
}

TEST_F(ScheduleEditorTest, ChangePublishesAtOnceAndTheIntervalRecomputesTheNextTimeWhileStopped)
{
    start(switchedOff());
    // A switched-off schedule starts without a next time, so the one found below comes from the
    // interval change.
    EXPECT_FALSE(manager->nextScheduledBackup());
    QSignalSpy published(manager.get(), &ScheduleManager::scheduleConfigChanged);
    ScheduleEditor editor(*manager);
    editor.setTimeInterval(TimeInterval::daily);
    EXPECT_EQ(published.size(), 1); // every card redraws with it at once
    EXPECT_EQ(manager->scheduleConfig().timeInterval, TimeInterval::daily);
    nextTurn();
    EXPECT_FALSE(manager->isRunning());
    // At 10:00 on 2 March the hour 9 has already passed, hence 3 March.
    EXPECT_EQ(manager->nextScheduledBackup(), localTime(2026, 3, 3, 9)); // tomorrow at the daily hour
}

TEST_F(ScheduleEditorTest, TwoChangesInOneEventEachStoreTheConfigurationCurrentWhenTheyRun)
{
    start(running());
    ScheduleEditor editor(*manager);
    editor.setDailyBackupTime(11);
    editor.setWorkHoursEnd(20);
    // The new days enter the configuration only in this call's own queued step, while the two
    // setters above change it at once.
    editor.writeWorkDays({1, 3});
    nextTurn();
    // Nothing is merged: three changes give three writes. The test stops here on a mismatch, as
    // the indexes below need all three.
    ASSERT_EQ(stored.size(), 3);
    // The first write was queued by the daily hour, yet it already carries 20 as the end hour:
    // each step stores the configuration as it is when the step runs, not a copy taken at the
    // call.
    for (const ScheduleConfiguration& config : stored) {
        EXPECT_EQ(config.dailyBackupTime, 11);
        EXPECT_EQ(config.workHoursEnd, 20);
    }
    // The work days carry the set of their own change.
    EXPECT_EQ(stored[0].workDays, (std::set<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stored[2].workDays, (std::set<qint64>{1, 3}));
    EXPECT_EQ(manager->scheduleConfig().workDays, (std::set<qint64>{1, 3}));
}

TEST_F(ScheduleEditorTest, EndOfDayAsTheEndHourSurvivesARestartAndAdmitsTheLastHour)
{
    start(running());
    ScheduleEditor editor(*manager);
    editor.setWorkHoursEnd(24);
    nextTurn();
    // The old manager goes away before the new one is built, so 24 can reach the new one only
    // through the store.
    manager.reset();
    clock.set(localTime(2026, 3, 2, 23, 30));
    manager = fakes.makeManager();
    EXPECT_EQ(manager->scheduleConfig().workHoursEnd, 24);
    // 23:30 is inside because hour 23 lies below 24. Had 24 been stored or read as 0, the window
    // from 9 would be empty.
    EXPECT_TRUE(manager->isWithinWorkHours(false));
    clock.set(localTime(2026, 3, 3, 0, 30));
    EXPECT_FALSE(manager->isWithinWorkHours(false)); // 9:00 is still the start
}
