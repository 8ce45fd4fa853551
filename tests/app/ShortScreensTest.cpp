// label: short_screens
// Every tab of the popover on laptop screens whose work area is shorter than
// the popover asks (1366x768 and 1280x720 with a 34 px panel), opened from
// the tray and as the ordinary window of a desktop without one, filled as a
// busy day leaves it, in English, German, Japanese and Chinese, light and
// dark. At the top of each page and at its end: the window never scrolls and
// nothing scrolls sideways, the header and the tab bar show whole, the page
// scrolls inside the window with its scroll bar there, and text and outlines
// read (the screenshot check). One test per tab, so that they run side by side.
#include "app/MainPopoverView.h"
#include "app/HeaderView.h"
#include "app/PopoverWindow.h"
#include "app/TabContentView.h"
#include "app/TabNavigationView.h"
#include "app/ThemeManager.h"
#include "app/WindowPlacement.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"

#include "support/BusyDayPopover.h"
#include "support/ScreenshotCheck.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace wisp;
using namespace wisp::test;

namespace {

constexpr int kPanel = 34;

// A screen with its panel, the icon near the panel's right end, and the
// window the popover opens in there: from the tray, or the ordinary window of
// a desktop without one. A panel at the top leaves the popover as high as one
// at the bottom; where it lies is for the placement's tests and the journey.
struct ShortScreen {
    const char* name;
    QRect geometry;
    bool panelAtTop;
    bool popover;

    QRect available() const
    {
        return geometry.adjusted(0, panelAtTop ? kPanel : 0, 0, panelAtTop ? 0 : -kPanel);
    }
    QRect icon() const
    {
        const int y = panelAtTop ? geometry.top() + 5 : geometry.bottom() - kPanel + 6;
        return QRect(geometry.right() - 60, y, 24, 24);
    }
};

const ShortScreen kScreens[] = {
    {"1366x768-popover", QRect(0, 0, 1366, 768), false, true},
    {"1280x720-popover", QRect(0, 0, 1280, 720), true, true},
    {"1280x720-window", QRect(0, 0, 1280, 720), false, false},
};

// The size the shell gives the window on `screen`: the popover's placement
// beside the icon, or an ordinary window's room below its title bar.
QSize windowSizeOn(const ShortScreen& screen, const PopoverWindow& window)
{
    if (screen.popover) {
        const QList<placement::ScreenArea> areas = {{screen.geometry, screen.available()}};
        return placement::placePopover(screen.icon(), {}, areas, 0, window.wantedSize()).size;
    }
    return placement::windowSizeIn(window.wantedSize(), screen.available().size());
}

// `widget` shows whole inside `window`: nothing of it is cut by the window or
// by anything between them.
void expectWhole(QWidget* widget, PopoverWindow& window, const QString& what, const QString& where)
{
    const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(window.rect().contains(inWindow))
        << where.toStdString() << ": " << what.toStdString() << " at " << inWindow.x() << "," << inWindow.y() << " "
        << inWindow.width() << "x" << inWindow.height() << " in a window of " << window.width() << "x"
        << window.height();
    EXPECT_EQ(widget->visibleRegion(), QRegion(widget->rect())) << where.toStdString() << ": " << what.toStdString()
                                                                << " is cut";
}

// What the issue at hand is about, in `window` as it is now.
void expectNoScrollingWindow(PopoverWindow& window, MainPopoverView* view, const QString& where)
{
    // The window never scrolls: its frame shows no scroll bar and the
    // content fills it exactly.
    auto* frame = window.findChild<QScrollArea*>(QStringLiteral("popoverFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->verticalScrollBar()->isVisible()) << where.toStdString();
    EXPECT_FALSE(frame->horizontalScrollBar()->isVisible()) << where.toStdString();
    EXPECT_EQ(frame->verticalScrollBar()->maximum(), 0) << where.toStdString() << ": the window scrolls";
    EXPECT_EQ(view->size(), frame->viewport()->size()) << where.toStdString();
    expectNothingScrollsSideways(&window, where);
    // Header and tab bar stay whole above the page.
    expectWhole(view->header(), window, QStringLiteral("the header"), where);
    expectWhole(view->tabBar(), window, QStringLiteral("the tab bar"), where);
    // The page scrolls inside the window: each scroll bar it shows lies there.
    for (QScrollBar* bar : view->content()->findChildren<QScrollBar*>()) {
        if (bar->isVisible())
            expectWhole(bar, window, QStringLiteral("a scroll bar of the page"), where);
    }
}

class ShortScreens : public BusyDayPopover, public ::testing::WithParamInterface<AppState::Tab> {};

TEST_P(ShortScreens, TheWindowNeverScrollsAndThePageScrollsInside)
{
    const AppState::Tab tab = GetParam();
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    const QString dir = screenshotDir();
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        const QString code = language.code;
        if (!QStringList{"en", "de", "ja", "zh-Hans"}.contains(code))
            continue;
        LanguageManager::shared().setLanguage(language.displayName);
        Fonts::applyApplicationFont(code);
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeManager::shared().setCurrentTheme(mode);
            menu.retranslate();
            // One window, opened on each screen in turn as the shell opens it
            // there (a window changes between popover and ordinary window
            // while hidden).
            PopoverWindow window(makeView(tab).release());
            auto* view = qobject_cast<MainPopoverView*>(window.content());
            for (const ShortScreen& screen : kScreens) {
                const QString where = AppState::rawValue(tab) + "-" + code + "-" + themeModeRawValue(mode) + "-" +
                                      screen.name;
                window.hide();
                window.setPopoverMode(screen.popover);
                const QSize size = windowSizeOn(screen, window);
                // The screen is shorter than the popover asks.
                ASSERT_LT(size.height(), window.wantedSize().height()) << where.toStdString();
                window.setWindowSize(size);
                window.show();
                awaitRows(view, tab);
                ASSERT_EQ(window.size(), size) << where.toStdString();
                for (const char* end : {"top", "end"}) {
                    const QString here = where + "-" + end;
                    expectNoScrollingWindow(window, view, here);
                    expectNoRawKeysOrClipping(&window, here);
                    expectReadableContrast(&window, here);
                    EXPECT_TRUE(window.grab().save(dir + "/short-" + here + ".png"));
                    scrollToEnd(&window);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabs, ShortScreens, ::testing::ValuesIn(AppState::allTabs()),
                         [](const ::testing::TestParamInfo<AppState::Tab>& info) {
                             return AppState::rawValue(info.param).toStdString();
                         });

} // namespace
