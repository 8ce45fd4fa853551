// label: schedule_view
// Grabs the Schedule tab in its states, in English, German and Chinese, light
// and dark, at the popover's width, to $WISP_SCREENSHOT_DIR; and checks what a
// reader would notice: raw text keys, clipped texts, missing glyphs.
#include "ui/settings/BackupScheduleView.h"

#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

ScheduleConfiguration state(TimeInterval interval, ScheduleType type, QStringList projects, bool enabled = true)
{
    ScheduleConfiguration c;
    c.isEnabled = enabled;
    c.timeInterval = interval;
    c.scheduleType = type;
    c.priorityProjects = projects;
    c.weeklyBackupDay = 4;
    c.workHoursEnd = 24;
    return c;
}

} // namespace

TEST(ScheduleScreenshots, EveryStateInThreeLanguagesLightAndDark)
{
    ScopedTestClock clock(localTime(2026, 3, 2, 10, 17, 30)); // a Monday
    StoreWorld world;
    world.addProject("Website", true, QStringLiteral("2.4.1"));
    world.addProject("Mobile App", false);
    world.addProject("Backend API", true, QStringLiteral("v1.0"));
    const QStringList picked{"Backend API", "Mobile App", "Old Prototype"};

    const struct {
        const char* name;
        ScheduleConfiguration config;
    } states[] = {
        {"interval", state(TimeInterval::every30Minutes, ScheduleType::timeBased, picked)},
        {"daily", state(TimeInterval::daily, ScheduleType::timeBased, picked)},
        {"weekly", state(TimeInterval::weekly, ScheduleType::timeBased, picked)},
        {"activity", state(TimeInterval::everyHour, ScheduleType::activityBased, picked)},
        {"nothing-picked", state(TimeInterval::everyHour, ScheduleType::timeBased, {})},
        {"switched-off", state(TimeInterval::everyHour, ScheduleType::timeBased, picked, false)},
    };
    for (const auto& s : states) {
        storeScheduleConfiguration(s.config);
        ScheduleFakes fakes;
        auto manager = fakes.makeManager();
        ViewEnvironment env;
        env.dataManager = world.data.get();
        env.scheduleManager = manager.get();
        // Tall enough for the whole column, as the popover scrolls through it.
        grabInLooks(QStringLiteral("schedule-") + QLatin1String(s.name), [&] { return new BackupScheduleView(env); },
                    {.height = 1300});
    }
    UserDefaults::standard().remove("ScheduleConfiguration");
}
