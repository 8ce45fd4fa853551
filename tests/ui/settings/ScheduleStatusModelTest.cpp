// label: schedule_view
// The schedule status card's texts: the next-backup line over its ranges, the
// order of the status rules, and the warnings of a schedule that backs nothing up.
#include "ui/settings/ScheduleStatusModel.h"

#include "support/TestEnvironment.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace wisp;

namespace {

// The model is given the current time as an argument, so these tests need no clock. Being in UTC,
// no daylight-saving change on the machine can shift the differences.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

} // namespace

TEST(ScheduleStatusModel, NextBackupTextOverItsRanges)
{
    // Offsets from now, chosen at the edges where the wording changes. Parts are cut off, not
    // rounded: 59'900 ms gives 59s, and 5'459'000 ms, which is 1 h 30 min 59 s, gives "in 1 h 30
    // min". From 3'600'000 ms the text changes to hours with "in", from 86'400'000 ms to days.
    // Past times use the same steps with "ago": -330'000 ms is 330 s, so 5m 30s.
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "0s"},
        {42'000, "42s"},
        {59'900, "59s"},
        {60'000, "1m"},
        {90'000, "1m 30s"},
        {120'000, "2m"},
        {3'599'000, "59m 59s"},
        {3'600'000, "in 1 hour"},
        {5'400'000, "in 1 h 30 min"},
        {5'459'000, "in 1 h 30 min"},
        {86'399'000, "in 23 h 59 min"},
        {86'400'000, "1d"},
        {-30'000, "30s ago"},
        {-330'000, "5m 30s ago"},
        {-7'200'000, "2 hours ago"},
        {-5'400'000, "1 h 30 min ago"},
        {-2 * 86'400'000LL, "2d ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleStatusModel::nextBackupText(kNow.addMSecs(c.ms), kNow), QString::fromUtf8(c.text)) << c.ms;
}

TEST(ScheduleStatusModel, FirstMatchingRuleGivesTheNextBackupLine)
{
    // 90 seconds ahead, so "1m 30s" in a row means that the date was used.
    const QDateTime next = kNow.addSecs(90);
    ScheduleConfiguration timeOn;
    ScheduleConfiguration timeOff;
    timeOff.isEnabled = false;
    ScheduleConfiguration activity;
    activity.scheduleType = ScheduleType::activityBased;
    // The rows fix the order of the rules. An enabled time-based schedule outside its hours says
    // so even with a date; then a date is shown if there is one; then an activity schedule shows
    // "Git commit"; otherwise the line is empty. The false in the last input field changes nothing
    // for a schedule that is switched off or based on activity.
    const struct {
        const char* name;
        ScheduleStatusInput input;
        const char* running;
        const char* line;
    } cases[] = {
        {"running, in hours", {true, next, timeOn, true}, "Running", "1m 30s"},
        {"outside hours wins over a date", {true, next, timeOn, false}, "Running", "Outside work hours"},
        {"switched off: never outside hours", {false, next, timeOff, false}, "Stopped", "1m 30s"},
        {"switched off, no date", {false, std::nullopt, timeOff, false}, "Stopped", ""},
        {"activity, no date", {true, std::nullopt, activity, false}, "Running", "Git commit"},
        {"activity with a date", {true, next, activity, false}, "Running", "1m 30s"},
        {"time-based, no date", {false, std::nullopt, timeOn, true}, "Stopped", ""},
    };
    for (const auto& c : cases) {
        const ScheduleStatus status = ScheduleStatusModel::describe(c.input, kNow);
        // This follows the scheduler's state and not the switch: the last row is enabled and still
        // reads "Stopped".
        EXPECT_EQ(status.running, c.input.isRunning) << c.name;
        EXPECT_EQ(status.statusText, QString::fromUtf8(c.running)) << c.name;
        EXPECT_EQ(status.nextBackupText, QString::fromUtf8(c.line)) << c.name;
    }
}

TEST(ScheduleStatusModel, WarnsWhenTheScheduleCanBackUpNothing)
{
    // Sets only the fields the warnings depend on; the rest keep their defaults.
    auto config = [](QStringList projects, std::set<qint64> days, int start, int end, bool enabled = true) {
        ScheduleConfiguration c;
        c.priorityProjects = projects;
        c.workDays = days;
        c.workHoursStart = start;
        c.workHoursEnd = end;
        c.isEnabled = enabled;
        return c;
    };
    // The lists are compared whole, so the order is fixed too: projects, days, hours. The hours
    // count as missing as soon as the start is not before the end, so 9 to 9 and 20 to 8 both warn
    // and no window runs past midnight, while 0 to 24 is fine. The last row repeats the values of
    // "all three" with the schedule off and expects nothing.
    const struct {
        const char* name;
        ScheduleConfiguration config;
        QStringList keys;
    } cases[] = {
        {"the defaults: nothing ticked", ScheduleConfiguration{}, {"schedule_warning_no_projects"}},
        {"all fine", config({"Alpha"}, {1}, 9, 18), {}},
        {"to midnight", config({"Alpha"}, {1}, 0, 24), {}},
        {"no work day", config({"Alpha"}, {}, 9, 18), {"schedule_warning_no_work_days"}},
        {"start equals end", config({"Alpha"}, {1}, 9, 9), {"schedule_warning_no_work_hours"}},
        {"start after end", config({"Alpha"}, {1}, 20, 8), {"schedule_warning_no_work_hours"}},
        {"all three",
         config({}, {}, 9, 9),
         {"schedule_warning_no_projects", "schedule_warning_no_work_days", "schedule_warning_no_work_hours"}},
        {"switched off says nothing", config({}, {}, 9, 9, false), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleStatusModel::warningKeys(c.config), c.keys) << c.name;

    // The card shows them in the interface language, in orange below the status.
    const ScheduleStatus status = ScheduleStatusModel::describe({true, std::nullopt, ScheduleConfiguration{}, true}, kNow);
    // The default configuration lacks only a project, hence exactly one warning; first() below
    // depends on it.
    ASSERT_EQ(status.warnings.size(), 1);
    // A key without a translation would appear as itself. Checking for the prefix finds that
    // whatever language the test runs in.
    EXPECT_FALSE(status.warnings.first().startsWith(QStringLiteral("schedule_")));
}
