// label: shell
#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "store/UserDefaults.h"
#include "ui/common/Tints.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Runs the theme manager against a desktop colour scheme that the test controls, and checks the
// outcome in the application's palette, the stored setting and the signals. make() resets the
// manager before handing it out, so a test sets up the stored choice first and then calls it.
// TearDown resets the manager while the desktop member it was given still exists, as fixture
// members are destroyed only afterwards. The last test needs no manager and measures the two
// palettes directly.
class ThemeManagerTest : public ::testing::Test {
protected:
    void TearDown() override { ThemeManager::resetForTesting(); }
    ThemeManager& make()
    {
        ThemeManager::resetForTesting(&desktop);
        return ThemeManager::shared();
    }
    static bool appIsDark() { return isDarkPalette(QApplication::palette()); }
    FixedColorScheme desktop{ColorSchemeSource::Scheme::Light};
};

} // namespace

TEST_F(ThemeManagerTest, NoSettingFollowsTheDesktopAndWritesNothing)
{
    // Dark before the manager is made, so it must read the scheme at the start and not only react
    // to changes.
    desktop.setScheme(ColorSchemeSource::Scheme::Dark);
    ThemeManager& tm = make();
    EXPECT_EQ(tm.currentTheme(), ThemeMode::System);
    EXPECT_FALSE(UserDefaults::standard().contains("selectedTheme"));
    EXPECT_TRUE(appIsDark());
    const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");
    // The desktop switches back to light: the palette follows at once.
    desktop.setScheme(ColorSchemeSource::Scheme::Light);
    EXPECT_FALSE(appIsDark());
}

TEST_F(ThemeManagerTest, StoredChoiceIsReadExactly)
{
    struct Case {
        const char* stored;
        ThemeMode mode;
    };
    // Matching is case-sensitive: "Dark" falls back to System just as the unknown "night" does.
    for (const Case c : {Case{"dark", ThemeMode::Dark}, Case{"light", ThemeMode::Light},
                         Case{"Dark", ThemeMode::System}, Case{"night", ThemeMode::System}}) {
        UserDefaults::standard().set("selectedTheme", QString::fromLatin1(c.stored));
        EXPECT_EQ(make().currentTheme(), c.mode) << c.stored;
    }
    // A stored dark theme wins over a light desktop, and ignores its changes.
    UserDefaults::standard().set("selectedTheme", QStringLiteral("dark"));
    make();
    EXPECT_TRUE(appIsDark());
    // The desktop is already light, so it goes dark first: that makes the step back to light a
    // real change, which a manager following the desktop would apply.
    desktop.setScheme(ColorSchemeSource::Scheme::Dark);
    desktop.setScheme(ColorSchemeSource::Scheme::Light);
    EXPECT_TRUE(appIsDark());
}

TEST_F(ThemeManagerTest, EveryAssignmentIsStoredAndApplied)
{
    ThemeManager& tm = make();
    QSignalSpy written(&UserDefaults::standard(), &UserDefaults::valueChanged);
    QSignalSpy applied(&tm, &ThemeManager::themeApplied);
    tm.setCurrentTheme(ThemeMode::Dark);
    EXPECT_TRUE(appIsDark());
    // Repeats the current theme on purpose: both counts must reach 2, so an equal value is still
    // written and announced.
    tm.setCurrentTheme(ThemeMode::Dark);
    EXPECT_EQ(written.count(), 2);
    EXPECT_EQ(applied.count(), 2);
    tm.setCurrentTheme(ThemeMode::System);
    EXPECT_EQ(UserDefaults::standard().string("selectedTheme"), QStringLiteral("system"));
    EXPECT_FALSE(appIsDark());
}

TEST(ThemePalettes, TextStaysReadableOnBothPalettes)
{
    // Lightness runs from 0 to 255. The absolute difference lets one limit serve dark text on
    // light and light text on dark.
    for (const QPalette& p : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
        const int window = p.color(QPalette::Window).lightness();
        for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::PlaceholderText})
            EXPECT_GT(std::abs(p.color(text).lightness() - window), 90) << int(text);
        EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 90);
    }
    EXPECT_FALSE(isDarkPalette(ThemeManager::lightPalette()));
    EXPECT_TRUE(isDarkPalette(ThemeManager::darkPalette()));
}
