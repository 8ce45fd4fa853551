// label: whole_screens
// Every tab of the popover at the width it opens with, in the eleven
// languages and both themes, filled as a busy day leaves it: the banner of
// projects changed since their last backup, three top projects, recent
// activity, sync history, and names of 230 characters, in Arabic, Hebrew and
// Chinese. At the top of each page and at its end, nothing is cut by its
// window or by the scroll area that shows it, nothing needs scrolling
// sideways, and text and outlines read (the screenshot check). One test per
// tab, so that they run side by side.
#include "app/AppState.h"
#include "app/MainPopoverView.h"
#include "app/TabNavigationView.h"
#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"

#include "support/BusyDayPopover.h"
#include "support/ScreenshotCheck.h"

using namespace wisp;
using namespace wisp::test;

namespace {

class WholeScreens : public BusyDayPopover, public ::testing::WithParamInterface<AppState::Tab> {};

TEST_P(WholeScreens, EveryLanguageAndThemeAtThePopoversWidth)
{
    const AppState::Tab tab = GetParam();
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    const QString dir = screenshotDir();
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        LanguageManager::shared().setLanguage(language.displayName);
        Fonts::applyApplicationFont(language.code);
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeManager::shared().setCurrentTheme(mode);
            menu.retranslate();
            const QString where = AppState::rawValue(tab) + "-" + language.code + "-" + themeModeRawValue(mode);
            std::unique_ptr<MainPopoverView> view = makeView(tab);
            view->show();
            awaitRows(view.get(), tab);
            // The width it opens with: the tab bar's, never below the minimum.
            EXPECT_EQ(view->width(), popoverWidthFor(view->tabBar()->idealWidth())) << where.toStdString();
            EXPECT_EQ(view->size(), view->preferredSize()) << where.toStdString();
            for (const char* end : {"top", "end"}) {
                const QString here = where + "-" + end;
                expectNoRawKeysOrClipping(view.get(), here);
                expectReadableContrast(view.get(), here);
                expectNothingScrollsSideways(view.get(), here);
                EXPECT_TRUE(view->grab().save(dir + "/whole-" + here + ".png"));
                scrollToEnd(view.get());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabs, WholeScreens, ::testing::ValuesIn(AppState::allTabs()),
                         [](const ::testing::TestParamInfo<AppState::Tab>& info) {
                             return AppState::rawValue(info.param).toStdString();
                         });

} // namespace
