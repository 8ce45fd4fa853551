// label: shell
#include "app/AppState.h"
#include "app/TabNavigationView.h"
#include "store/LanguageManager.h"

#include "support/TestEnvironment.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;

// Checks how tab title widths add up to the bar's ideal width and then the popover's, which
// language names switch to the Chinese metrics, and a live bar. The live bar ties these together:
// its measured titles go back through the same width function, and a language change must rebuild
// it with the Chinese gaps while the selected tab survives.
TEST(TabBarWidth, FollowsTheTitleWidths)
{
    const QList<qreal> short8(8, 50.0), long8(8, 80.0), fractional8(8, 50.2);
    // 8 x (50 + 20) + 7 gaps of 8 + 52 = 668. That is under the popover's minimum, so the next
    // check gets 730.
    EXPECT_EQ(idealTabBarWidth(short8, false), 668);
    EXPECT_EQ(popoverWidthFor(idealTabBarWidth(short8, false)), 730);
    EXPECT_EQ(idealTabBarWidth(long8, false), 908);
    EXPECT_EQ(popoverWidthFor(idealTabBarWidth(long8, false)), 908);
    // Each title is rounded up on its own: 8 x (51 + 20) + 56 + 52.
    EXPECT_EQ(idealTabBarWidth(fractional8, false), 676);
    // Chinese: paddings of 14, gaps of 20.
    EXPECT_EQ(idealTabBarWidth(short8, true), 8 * (50 + 28) + 7 * 20 + 52);
    // No titles means no gaps either: a plain n - 1 would count -1 gap and give 44.
    EXPECT_EQ(idealTabBarWidth({}, false), 52);
    EXPECT_EQ(popoverWidthFor(0), 730);
}

TEST(TabBarWidth, ChineseMetricsOnlyForTheExactNames)
{
    EXPECT_TRUE(isChineseInterface(QStringLiteral("中文 (简体)")));
    EXPECT_TRUE(isChineseInterface(QStringLiteral("中文 (繁體)")));
    // Near misses: a missing space, or the simplified 体 where the traditional name has 體.
    for (const char* name : {"中文(简体)", "中文 (繁体)", "中文", "English", "日本語"})
        EXPECT_FALSE(isChineseInterface(QString::fromUtf8(name))) << name;
}

TEST(TabNavigationView, SelectsTabsAndRebuildsForANewLanguage)
{
    AppState state;
    TabNavigationView bar(&state);
    ASSERT_EQ(bar.buttons().size(), 8);
    EXPECT_TRUE(bar.buttons()[0]->isSelected());
    bar.buttons()[4]->click();
    EXPECT_EQ(state.selectedTab(), AppState::Tab::Activity);
    EXPECT_TRUE(bar.buttons()[4]->isSelected());
    EXPECT_FALSE(bar.buttons()[0]->isSelected());

    // The ideal width is the one the measured titles give.
    QList<qreal> widths;
    const QFontMetricsF fm(TabNavigationView::tabFont());
    for (TabButton* b : bar.buttons()) {
        widths << fm.horizontalAdvance(b->text());
        EXPECT_GE(b->sizeHint().width(), int(std::ceil(widths.last())) + 20) << b->text().toStdString();
    }
    EXPECT_EQ(bar.idealWidth(), idealTabBarWidth(widths, false));

    QSignalSpy widthSpy(&bar, &TabNavigationView::idealWidthChanged);
    LanguageManager::shared().setLanguage(QStringLiteral("中文 (简体)"));
    // The bar has to be rebuilt by the time this returns, since no event loop runs before the
    // checks.
    state.sendObjectWillChange();
    ASSERT_EQ(bar.buttons().size(), 8);
    EXPECT_EQ(bar.buttons()[0]->text(), QStringLiteral("仪表盘"));
    EXPECT_TRUE(bar.buttons()[4]->isSelected());
    auto* row = qobject_cast<QHBoxLayout*>(bar.layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing(), 20);
    EXPECT_EQ(widthSpy.count(), 1);
}
