// label: registry
#include "store/LanguageManager.h"
#include "triggers/ScheduleConfiguration.h"

#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Checks how a schedule configuration is written to JSON, read back and compared, and how its
// enums map to stored text, seconds and display names. Decoding follows two rules: a missing or
// null key takes its default, but a present value of the wrong kind fails the whole decode. Tests
// on single keys go through this helper, while round trips and malformed documents use the
// byte-level functions. The helper returns an empty object for text that is not a JSON object, and
// an empty object decodes to plain defaults, so a typo in a test's JSON would look like missing
// keys.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// Pins the stored format: the exact key names, a sample of default values, and a round trip for
// both a default and a heavily changed configuration.
TEST(ScheduleConfiguration, DefaultEncodesEveryKeyAndReadsBackEqual)
{
    const ScheduleConfiguration defaults;
    const QJsonObject o = defaults.toJson();
    const QStringList expectedKeys{"isEnabled", "scheduleType", "timeInterval", "activityTriggers",
                                   "onlyBackupWhenChanged", "workHoursStart", "workHoursEnd", "workDays",
                                   "skipWeekends", "skipHolidays", "notifyOnSchedule", "autoCleanup",
                                   "cleanupAfterDays", "priorityProjects", "dailyBackupTime", "weeklyBackupTime",
                                   "weeklyBackupDay"};
    QStringList keys = o.keys();
    QStringList sortedExpected = expectedKeys;
    // Both lists are sorted because only the set of keys matters. Comparing whole lists catches an
    // extra key as well as a missing one.
    keys.sort();
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);
    EXPECT_EQ(o["timeInterval"].toString(), "1hour");
    EXPECT_EQ(o["scheduleType"].toString(), "timeBased");
    EXPECT_EQ(o["activityTriggers"].toArray(), QJsonArray{"gitCommit"});
    EXPECT_EQ(o["priorityProjects"].toArray(), QJsonArray{});
    EXPECT_EQ(o["cleanupAfterDays"].toInteger(), 30);
    EXPECT_EQ(o["workHoursEnd"].toInteger(), 18);
    EXPECT_TRUE(o["isEnabled"].toBool());

    // Goes through bytes rather than the object above, so writing and parsing the text are covered
    // too.
    const auto back = ScheduleConfiguration::fromJsonData(defaults.toJsonData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, defaults);

    // Moves fields away from their defaults, since a field lost on the way would otherwise come
    // back as its default and go unnoticed.
    ScheduleConfiguration changed;
    changed.isEnabled = false;
    changed.scheduleType = ScheduleType::activityBased;
    changed.timeInterval = TimeInterval::weekly;
    // The default holds gitCommit, so an empty list must be stored as empty and not be read back
    // as missing.
    changed.activityTriggers = {};
    changed.workDays = {6, 7};
    changed.priorityProjects = {"Beta", "alpha"};
    // A negative count has to survive unchanged: neither writing nor reading clamps it.
    changed.cleanupAfterDays = -4;
    changed.weeklyBackupDay = 7;
    const auto changedBack = ScheduleConfiguration::fromJsonData(changed.toJsonData());
    ASSERT_TRUE(changedBack);
    EXPECT_EQ(*changedBack, changed);
}

// Each case gives the JSON and the one edit that turns a default configuration into the expected
// result.
TEST(ScheduleConfiguration, LenientDecodingTakesDefaultsForMissingOrNullKeys)
{
    struct Case {
        const char* json;
        // Applied to a fresh default. Comparing the whole object then also proves that keys absent
        // from the JSON kept their defaults.
        std::function<void(ScheduleConfiguration&)> expectedChange;
    };
    const std::vector<Case> cases{
        {"{}", [](ScheduleConfiguration&) {}},
        {R"({"isEnabled": false})", [](ScheduleConfiguration& c) { c.isEnabled = false; }},
        {R"({"isEnabled": null})", [](ScheduleConfiguration&) {}},
        {R"({"timeInterval": "daily", "unknownKey": [1, 2]})",
         [](ScheduleConfiguration& c) { c.timeInterval = TimeInterval::daily; }},
        {R"({"workDays": [5, 1, 1]})", [](ScheduleConfiguration& c) { c.workDays = {1, 5}; }},
        {R"({"activityTriggers": []})", [](ScheduleConfiguration& c) { c.activityTriggers = {}; }},
        // Values the type does not clamp decode as stored.
        {R"({"workHoursEnd": 30, "dailyBackupTime": -1, "weeklyBackupDay": 9})",
         [](ScheduleConfiguration& c) {
             c.workHoursEnd = 30;
             c.dailyBackupTime = -1;
             c.weeklyBackupDay = 9;
         }},
        {R"({"weeklyBackupDay": 0, "cleanupAfterDays": 9007199254740993})",
         [](ScheduleConfiguration& c) {
             c.weeklyBackupDay = 0;
             // This is 2^53 + 1, which a double cannot hold. Decoding through a double would give
             // 9007199254740992 and fail the comparison.
             c.cleanupAfterDays = 9007199254740993LL;
         }},
        {R"({"priorityProjects": ["b", "a"], "scheduleType": "activityBased"})",
         [](ScheduleConfiguration& c) {
             // The order is kept as stored, not sorted to a, b.
             c.priorityProjects = {"b", "a"};
             c.scheduleType = ScheduleType::activityBased;
         }},
    };
    for (const Case& tc : cases) {
        ScheduleConfiguration expected;
        tc.expectedChange(expected);
        QString error;
        const auto decoded = ScheduleConfiguration::fromJson(parse(tc.json), &error);
        // Stops here with the decoder's message, because the next line dereferences the result.
        ASSERT_TRUE(decoded) << tc.json << ": " << error.toStdString();
        EXPECT_EQ(*decoded, expected) << tc.json;
    }
}

// A value that is present but wrong is an error, never a reason to fall back to the default, and
// the caller gets a message with it.
TEST(ScheduleConfiguration, OneBadValueFailsTheWholeDecode)
{
    // Covers enum text that is unknown or differs only in case, values of the wrong JSON type, a
    // bad element inside an otherwise good list, and numbers that are no valid integer: 9.5 has a
    // fraction and 1e30 is beyond 64 bits.
    const char* cases[] = {
        R"({"timeInterval": "3hours"})",
        R"({"timeInterval": "1Hour"})",
        R"({"scheduleType": "TimeBased"})",
        R"({"scheduleType": 1})",
        R"({"activityTriggers": ["gitCommit", "fileSave"]})",
        R"({"activityTriggers": "gitCommit"})",
        R"({"workHoursStart": "9"})",
        R"({"workHoursStart": 9.5})",
        R"({"workHoursStart": 1e30})",
        R"({"workDays": [1, "2"]})",
        R"({"isEnabled": 1})",
        R"({"priorityProjects": ["a", 3]})",
        // A good key before a bad one does not save the configuration.
        R"({"isEnabled": false, "weeklyBackupDay": true})",
    };
    for (const char* json : cases) {
        QString error;
        EXPECT_FALSE(ScheduleConfiguration::fromJson(parse(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
    // Valid JSON, but an array at the top level, so it is rejected rather than read as an object
    // without keys. The next line is not JSON at all.
    EXPECT_FALSE(ScheduleConfiguration::fromJsonData("[]"));
    EXPECT_FALSE(ScheduleConfiguration::fromJsonData("not json"));
}

// Order is irrelevant for work days but carries meaning for priority projects, so the same entries
// in another order make a different configuration.
TEST(ScheduleConfiguration, EqualityComparesWorkDaysAsSetsAndListsInOrder)
{
    ScheduleConfiguration a;
    ScheduleConfiguration b;
    a.workDays = {5, 1};
    b.workDays = {1, 5};
    EXPECT_EQ(a, b);

    // The work days are equal by now, so any difference from here on comes from the project lists
    // alone.
    a.priorityProjects = {"One", "Two"};
    b.priorityProjects = {"Two", "One"};
    EXPECT_NE(a, b);
    // Same order this time, with only the case of one name changed: names are compared
    // case-sensitively.
    b.priorityProjects = {"One", "two"};
    EXPECT_NE(a, b);

    ScheduleConfiguration noTriggers;
    // No triggers is a setting of its own, not another way to write the default list.
    noTriggers.activityTriggers = {};
    EXPECT_NE(noTriggers, ScheduleConfiguration());
}

// The raw values are what stored configurations contain, so changing one would make existing data
// fail to decode.
TEST(ScheduleConfiguration, IntervalsHaveRawValuesSecondsAndDisplayKeys)
{
    const QList<TimeInterval> all = allTimeIntervals();
    // Must hold before the loop, which uses one index for all three lists.
    ASSERT_EQ(all.size(), 11);
    const QStringList raw{"1min", "5min", "15min", "30min", "1hour", "2hours",
                          "4hours", "6hours", "12hours", "daily", "weekly"};
    // Listed in the same order as the raw values, for example 2hours is 2 * 3600 = 7200 and weekly
    // is 7 * 86400 = 604800.
    const QList<double> seconds{60, 300, 900, 1800, 3600, 7200, 14400, 21600, 43200, 86400, 604800};
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), raw[i]);
        EXPECT_EQ(timeIntervalFromRawValue(raw[i]), all[i]);
        EXPECT_EQ(timeIntervalSeconds(all[i]), seconds[i]);
    }
    EXPECT_EQ(timeIntervalDisplayKey(TimeInterval::every1Minute), "schedule_interval_1min");
    EXPECT_EQ(timeIntervalDisplayKey(TimeInterval::every12Hours), "schedule_interval_12hours");
    // Daily and weekly have keys without the "interval" part that the minute and hour steps use.
    EXPECT_EQ(timeIntervalDisplayKey(TimeInterval::daily), "schedule_daily");
    EXPECT_EQ(timeIntervalDisplayKey(TimeInterval::weekly), "schedule_weekly");
    // Parsing is case-sensitive. "Weekly" is the English display text, not the stored "weekly".
    EXPECT_FALSE(timeIntervalFromRawValue("Weekly"));
    EXPECT_FALSE(scheduleTypeFromRawValue("activitybased"));
    EXPECT_FALSE(activityTriggerFromRawValue("GitCommit"));

    // The display text follows the language at each call.
    LanguageManager::shared().setLanguageBundle(QStringLiteral("de"));
    EXPECT_EQ(timeIntervalDisplayName(TimeInterval::weekly), QStringLiteral("Wöchentlich"));
    // The language is shared by the whole process. Switching back to English also decides which
    // texts the loop below checks.
    LanguageManager::shared().setLanguageBundle(QStringLiteral("en"));
    EXPECT_EQ(timeIntervalDisplayName(TimeInterval::weekly), QStringLiteral("Weekly"));
    // A name equal to its key is taken to mean that no text was found for it.
    for (TimeInterval interval : all) // every display key has a text
        EXPECT_NE(timeIntervalDisplayName(interval), timeIntervalDisplayKey(interval)) << rawValue(interval).toStdString();
}
