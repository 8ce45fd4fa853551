// label: schedule_view
// The Schedule tab on a scheduler with fake timers and a real project store.
#include "ui/settings/BackupScheduleView.h"

#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "ui/settings/ScheduleEditor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs the schedule page against a ScheduleManager built from fakes and checks that edits travel
// from the widget to the manager and on to the stored settings, and that changes in the manager
// come back to the page. open() has to be called first in each test, as it creates both the
// manager and the view. The test clock stands still until a test advances it, so countdown texts
// can be compared exactly. Some changes are stored a turn after they are shown, which is why the
// tests process events or wait before checking.
struct BackupScheduleViewTest : ::testing::Test {
    // Declared first, so the fixed time is already in force when the members below are built and
    // is the last to go.
    ScopedTestClock clock{localTime(2026, 3, 2, 10)}; // a Monday
    StoreWorld world;
    ScheduleFakes fakes;
    std::unique_ptr<ScheduleManager> owned;
    // Borrowed from owned for shorter access in the tests; null until open() has run.
    ScheduleManager* manager = nullptr;
    std::unique_ptr<BackupScheduleView> view;

    // The order matters: the configuration reaches the manager only through the settings, so it is
    // stored before the manager is made, and the view is built last because it is handed a pointer
    // to that manager.
    void open(const ScheduleConfiguration& config)
    {
        storeScheduleConfiguration(config);
        owned = fakes.makeManager();
        manager = owned.get();
        ViewEnvironment env;
        env.dataManager = world.data.get();
        env.scheduleManager = manager;
        view = std::make_unique<BackupScheduleView>(env);
        view->resize(730, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes before the manager it points to. The settings are shared by the whole
        // process, so the key is removed to keep one test's schedule out of the next.
        view.reset();
        owned.reset();
        UserDefaults::standard().remove("ScheduleConfiguration");
    }
    QWidget* card(const char* name) const { return view->findChild<QWidget*>(name); }
    QStringList warnings() const
    {
        QStringList texts;
        // isVisibleTo looks only at hiding below the view, so a warning counts if it would be seen
        // whenever the view itself is shown.
        for (QLabel* label : view->findChildren<QLabel*>("scheduleWarning"))
            if (label->isVisibleTo(view.get()))
                texts << label->text();
        return texts;
    }
};

} // namespace

TEST_F(BackupScheduleViewTest, SwitchingTheTypeSwapsTheTimeCardForTheActivityCardInPlace)
{
    open(ScheduleConfiguration{});
    QWidget* time = card("scheduleTimeCard");
    QWidget* activity = card("scheduleActivityCard");
    QWidget* workHours = card("scheduleWorkHoursCard");
    ASSERT_TRUE(time && activity && workHours);
    EXPECT_TRUE(time->isVisible());
    EXPECT_FALSE(activity->isVisible());
    // The time card's position is remembered, since the activity card must later appear at exactly
    // this height.
    const int slot = time->y();

    auto* activityType = view->findChild<QRadioButton*>("scheduleTypeActivityBased");
    // Clicks near the left edge, on the radio indicator. The default is the centre, which in a
    // wide button can lie beyond the part that reacts to the mouse.
    QTest::mouseClick(activityType, Qt::LeftButton, {}, QPoint(5, activityType->height() / 2));
    EXPECT_EQ(manager->scheduleConfig().scheduleType, ScheduleType::activityBased); // shown at once
    QCoreApplication::processEvents();
    EXPECT_FALSE(time->isVisible());
    ASSERT_TRUE(activity->isVisible());
    EXPECT_EQ(activity->y(), slot);
    // The next card must start below this one: an activity card at 100 with a height of 50 ends on
    // pixel row 149, so the work hours card has to be at 150 or lower.
    EXPECT_GT(workHours->y(), activity->y() + activity->height() - 1);
    // Reads the JSON back from the settings, as the manager's own copy would not prove that the
    // change was stored.
    EXPECT_EQ(ScheduleConfiguration::fromJsonData(*UserDefaults::standard().data("ScheduleConfiguration"))->scheduleType,
              ScheduleType::activityBased);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(view->findChild<QLabel*>("scheduleNextBackup")->text(), "Git commit");
}

TEST_F(BackupScheduleViewTest, AScreenReaderChoosesTheTypeByTogglingItsButton)
{
    open(ScheduleConfiguration{});
    int stores = 0;
    QObject::connect(manager, &ScheduleManager::scheduleConfigChanged, [&] { ++stores; });
    // A screen reader toggles a radio button; no click reaches it.
    auto toggle = [&](const char* name) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(view->findChild<QRadioButton*>(name));
        // A failed ASSERT leaves only this lambda, not the test; the wait after each call stops
        // the test if the type has not changed.
        ASSERT_TRUE(button && button->actionInterface());
        ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle("scheduleTypeActivityBased");
    ASSERT_TRUE(waitUntil([&] { return manager->scheduleConfig().scheduleType == ScheduleType::activityBased; }));
    EXPECT_TRUE(waitUntil([&] { return card("scheduleActivityCard")->isVisible(); }));
    toggle("scheduleTypeTimeBased");
    ASSERT_TRUE(waitUntil([&] { return manager->scheduleConfig().scheduleType == ScheduleType::timeBased; }));

    // A click chooses once, not once for the click and again for the toggle.
    spinEventLoop(100);
    // Reset only after the loop has run for a while, so late signals from the toggles above are
    // not counted against the click.
    stores = 0;
    auto* activityType = view->findChild<QRadioButton*>("scheduleTypeActivityBased");
    QTest::mouseClick(activityType, Qt::LeftButton, {}, QPoint(5, activityType->height() / 2));
    spinEventLoop(100);
    EXPECT_EQ(manager->scheduleConfig().scheduleType, ScheduleType::activityBased);
    EXPECT_EQ(stores, 2); // shown at once, then stored a turn later
}

TEST_F(BackupScheduleViewTest, NextBackupLineCountsWhileShownAndRestsWhileHidden)
{
    ScheduleConfiguration config;
    config.timeInterval = TimeInterval::every5Minutes;
    config.priorityProjects = {"Alpha"};
    open(config);
    auto* next = view->findChild<QLabel*>("scheduleNextBackup");
    EXPECT_EQ(next->text(), "5m");
    clock.advance(90);
    // The clock has moved but the label changes only on the next real tick, hence the wait. Five
    // minutes are 300 seconds; less 90 that leaves 210, or 3m 30s.
    ASSERT_TRUE(waitUntil([&] { return next->text() == "3m 30s"; }, 3000)) << next->text().toStdString();

    view->hide();
    clock.advance(60);
    spinEventLoop(1300); // more than a tick's period; no tick may come
    EXPECT_EQ(next->text(), "3m 30s"); // no ticking off screen
    view->show();
    // Read without processing events first, so showing the view must refresh the line itself: 210
    // seconds less the 60 that passed while hidden are 150, or 2m 30s.
    EXPECT_EQ(next->text(), "2m 30s"); // fresh on showing again
}

TEST_F(BackupScheduleViewTest, DaysAndProjectsAreReadOnShowAndWrittenBackAsTicked)
{
    world.addProject("Alpha");
    world.addProject("Beta", false, QStringLiteral("v2.0"));
    ScheduleConfiguration config;
    // "Gone" matches no project added here and stands first, to show that missing projects are
    // still listed, but after the existing ones.
    config.priorityProjects = {"Gone", "Beta"};
    config.workDays = {1, 2};
    open(config);
    EXPECT_TRUE(warnings().isEmpty());

    auto* monday = view->findChild<QCheckBox*>("scheduleWorkDay1");
    auto* friday = view->findChild<QCheckBox*>("scheduleWorkDay5");
    EXPECT_TRUE(monday->isChecked());
    EXPECT_FALSE(friday->isChecked());
    QTest::mouseClick(friday, Qt::LeftButton, {}, QPoint(5, friday->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->scheduleConfig().workDays, (std::set<qint64>{1, 2, 5}));

    // Collects the boxes anew on each call, in the order the page holds them, so that order is
    // checked along with the ticks.
    auto ticks = [&] {
        QStringList result;
        for (QCheckBox* box : view->findChildren<QCheckBox*>("scheduleProjectTick"))
            result << box->text() + (box->isChecked() ? " [x]" : " [ ]");
        return result;
    };
    EXPECT_EQ(ticks(), (QStringList{"Beta [x]", "Alpha [ ]", "Gone [x]"})); // newest first, missing last
    auto tick = [&](const QString& name) {
        for (QCheckBox* box : view->findChildren<QCheckBox*>("scheduleProjectTick"))
            if (box->text() == name) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
                // Stops right after the click, because the list being walked may hold boxes that
                // the click causes to be replaced.
                break;
            }
        // Two passes: the change is stored a turn later, and what the storing sets off may need
        // another.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    tick("Alpha");
    tick("Gone");
    // The stored order is the order of ticking, not that of the page: {Gone, Beta} gains Alpha at
    // the end and then loses Gone, which leaves {Beta, Alpha}.
    EXPECT_EQ(manager->scheduleConfig().priorityProjects, (QStringList{"Beta", "Alpha"}));
    // Once unticked, a missing project stays on the page, so it can still be ticked again.
    EXPECT_EQ(ticks(), (QStringList{"Beta [x]", "Alpha [x]", "Gone [ ]"}));
    tick("Beta");
    tick("Alpha");
    EXPECT_TRUE(manager->scheduleConfig().priorityProjects.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return warnings().size() == 1; })); // nothing ticked: the status card says so

    // No work day, and hours that admit none.
    for (int day : {1, 2, 5}) {
        auto* box = view->findChild<QCheckBox*>(QStringLiteral("scheduleWorkDay%1").arg(day));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
    // Changes the hours through a separate editor on the same manager, so the page has to pick up
    // a change it did not make. With no project and no work day chosen, this brings the third
    // warning.
    ScheduleEditor(*manager).setWorkHoursEnd(9);
    EXPECT_TRUE(waitUntil([&] { return warnings().size() == 3; })) << warnings().join(" | ").toStdString();
}

TEST_F(BackupScheduleViewTest, EveryMenuIsLabelledForAScreenReader)
{
    // On Linux a menu's accessible name is its current value; a screen reader
    // finds what the menu is for through the label relation.
    ScheduleConfiguration config;
    config.timeInterval = TimeInterval::weekly;
    open(config);
    const struct {
        const char* menu;
        const char* label;
    } cases[] = {
        {"scheduleInterval", "Backup interval"}, {"scheduleWeeklyDay", "Weekly"},     {"scheduleWeeklyHour", "at"},
        {"scheduleDailyHour", "Daily"},          {"scheduleWorkHoursStart", "From"}, {"scheduleWorkHoursEnd", "To"},
    };
    for (const auto& c : cases) {
        auto* menu = view->findChild<QComboBox*>(c.menu);
        ASSERT_TRUE(menu) << c.menu;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_TRUE(accessible) << c.menu;
        QStringList labels;
        // Asks for the objects that label this menu. The whole list is compared, so a menu with no
        // label fails, and so does one with two.
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{QString::fromUtf8(c.label)}) << c.menu;
    }
}
