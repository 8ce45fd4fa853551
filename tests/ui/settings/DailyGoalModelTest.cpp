// label: settings_view
// The daily goal: typed hours, the stepper, and goals stored elsewhere.
#include "ui/settings/DailyGoalModel.h"

#include "store/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wisp;
using namespace wisp::test;

namespace {

// Each test gets a settings file of its own in a temporary folder, builds the model on it, and
// compares what the model shows with the seconds stored under "todayGoalSeconds". The model works
// in hours and the file in seconds, so 7.5 hours are stored as 27000.
struct DailyGoalModelTest : ::testing::Test {
    UserDefaults defaults{TestEnvironment::makeTempDir("settings") + "/settings.json"};
};

} // namespace

TEST_F(DailyGoalModelTest, NothingStoredShowsSixHours)
{
    DailyGoalModel model(defaults);
    EXPECT_EQ(model.hoursInput(), "6");
    EXPECT_EQ(model.stepperLabel(), "6.0 h");
    EXPECT_FALSE(defaults.contains("todayGoalSeconds")); // showing stores nothing
}

// A comma or a point may mark the decimals. Numbers outside the day are taken but clamped: 30
// becomes 24 hours, or 86400 seconds, and -2 becomes 0. Text with spaces around it, hexadecimal,
// and values that are not finite, such as 1e999, are refused.
TEST_F(DailyGoalModelTest, TypedTextIsTakenOnlyWhenItIsAWholeFiniteNumber)
{
    const struct {
        const char* typed;
        std::optional<double> seconds; // none: nothing changes
        const char* field;
        const char* stepper;
    } cases[] = {
        {"7,5", 27000, "7.5", "7.5 h"},
        {"7.5", 27000, "7.5", "7.5 h"},
        {"30", 86400, "24", "24.0 h"},
        {"-2", 0, "0", "0.0 h"},
        {"+3", 10800, "3", "3.0 h"},
        {"8", 28800, "8", "8.0 h"},
        {"6.4", 23040, "6.4", "6.4 h"},
        {" 5", std::nullopt, " 5", "6.0 h"},
        {"5 ", std::nullopt, "5 ", "6.0 h"},
        {"five", std::nullopt, "five", "6.0 h"},
        {"", std::nullopt, "", "6.0 h"},
        {"1,5,0", std::nullopt, "1,5,0", "6.0 h"},
        {"nan", std::nullopt, "nan", "6.0 h"},
        {"inf", std::nullopt, "inf", "6.0 h"},
        {"1e999", std::nullopt, "1e999", "6.0 h"},
        {"0x10", std::nullopt, "0x10", "6.0 h"},
    };
    for (const auto& c : cases) {
        // Every case starts with nothing stored, so after refused text the setting must still be
        // absent and the stepper must show the default 6.0 h.
        defaults.remove("todayGoalSeconds");
        DailyGoalModel model(defaults);
        const bool taken = model.applyInput(QString::fromUtf8(c.typed));
        EXPECT_EQ(taken, c.seconds.has_value()) << c.typed;
        EXPECT_EQ(defaults.real("todayGoalSeconds"), c.seconds) << c.typed;
        // The page keeps refused text in the field; the model's field text is
        // what it shows once a value is taken.
        if (taken) {
            EXPECT_EQ(model.hoursInput(), QString::fromUtf8(c.field)) << c.typed;
        }
        EXPECT_EQ(model.stepperLabel(), QString::fromUtf8(c.stepper)) << c.typed;
    }
}

TEST_F(DailyGoalModelTest, StoredGoalsOutOfRangeAreShownAndStoredClamped)
{
    const struct {
        double stored;
        double shownHours;
        const char* field;
    } cases[] = {
        {100000, 24, "24"},
        {-3600, 0, "0"},
        {23400, 6.5, "6.5"},
    };
    for (const auto& c : cases) {
        defaults.set("todayGoalSeconds", c.stored);
        // Building the model is enough to correct the stored value: 100000 seconds are nearly 27.8
        // hours, so 24 is shown and 86400 is written back.
        DailyGoalModel model(defaults);
        EXPECT_EQ(model.goalHours(), c.shownHours) << c.stored;
        EXPECT_EQ(model.hoursInput(), QString::fromUtf8(c.field)) << c.stored;
        EXPECT_EQ(defaults.real("todayGoalSeconds"), c.shownHours * 3600) << c.stored;
    }
    // A change made elsewhere reaches the page.
    DailyGoalModel model(defaults);
    // The model already exists here, so it must notice the change by itself; 36000 seconds are 10
    // hours.
    defaults.set("todayGoalSeconds", 36000.0);
    EXPECT_EQ(model.hoursInput(), "10");
}

TEST_F(DailyGoalModelTest, StepperMovesHalfHoursWithinTheDay)
{
    defaults.set("todayGoalSeconds", 23.75 * 3600);
    DailyGoalModel model(defaults);
    // A step adds half an hour and then clamps: 23.75 would become 24.25 and stops at 24. A
    // further step changes nothing.
    model.step(+1);
    EXPECT_EQ(model.goalHours(), 24.0);
    model.step(+1);
    EXPECT_EQ(model.goalHours(), 24.0);
    EXPECT_EQ(defaults.real("todayGoalSeconds"), 86400.0);
    // At the lower end, 0.25 less half an hour would be negative and stops at 0, from where the
    // next step up gives 0.5 hours, or 1800 seconds.
    model.setGoal(0.25);
    model.step(-1);
    EXPECT_EQ(model.goalHours(), 0.0);
    model.step(+1);
    EXPECT_EQ(model.stepperLabel(), "0.5 h");
    EXPECT_EQ(defaults.real("todayGoalSeconds"), 1800.0);
}
