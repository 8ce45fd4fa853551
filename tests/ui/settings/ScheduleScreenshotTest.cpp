// label: schedule_view
// Grabs the Schedule tab in its states, in English, German and Chinese, light
// and dark, at the popover's width, to $WISP_SCREENSHOT_DIR; and checks what a
// reader would notice: raw text keys, clipped texts, missing glyphs.
#include "ui/settings/BackupScheduleView.h"

#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "support/ScheduleTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "ui/common/Fonts.h"

#include <QScrollArea>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

ScheduleConfiguration state(TimeInterval interval, ScheduleType type, QStringList projects)
{
    ScheduleConfiguration c;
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
    const QString dir = screenshotDir();
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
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
    };
    const struct {
        const char* name;
        const char* file;
        int width;
    } languages[] = {{"English", "en", 730}, {"Deutsch", "de", 751}, {"中文 (简体)", "zh-Hans", 730}};
    for (const auto& language : languages) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language.name));
        Fonts::applyApplicationFont(LanguageManager::languageCode(LanguageManager::shared().currentLanguage()));
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeManager::shared().setCurrentTheme(mode);
            for (const auto& s : states) {
                storeScheduleConfiguration(s.config);
                ScheduleFakes fakes;
                ScheduleManager::setSharedForTesting(fakes.makeManager());
                ViewEnvironment env;
                env.dataManager = world.data.get();
                {
                    BackupScheduleView view(env);
                    view.resize(language.width, 700);
                    view.show();
                    spinEventLoop(30);
                    const QString where = QStringLiteral("schedule-%1-%2-%3")
                                              .arg(QLatin1String(language.file), themeModeRawValue(mode),
                                                   QLatin1String(s.name));
                    // The whole column, not just what the popover shows at once.
                    auto* scroll = view.findChild<QScrollArea*>("scheduleScroll");
                    view.resize(language.width, scroll->widget()->sizeHint().height() + 4);
                    spinEventLoop(30);
                    expectNoRawKeysOrClipping(&view, where);
                    EXPECT_TRUE(view.grab().save(dir + "/" + where + ".png"));
                }
                ScheduleManager::setSharedForTesting(nullptr);
            }
        }
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    UserDefaults::standard().remove("ScheduleConfiguration");
    ThemeManager::resetForTesting();
}
