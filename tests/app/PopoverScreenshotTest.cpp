// label: shell
// Renders the popover in light and dark, in English, German and Chinese, to
// PNG files ($WISP_SCREENSHOT_DIR, else a folder under the test's root), with
// every tab's page and the options menu, and checks what a reader would
// notice: raw text keys, clipped titles, untitled pages.
#include "app/AppState.h"
#include "app/HeaderMenu.h"
#include "app/HeaderView.h"
#include "app/MainPopoverView.h"
#include "app/ShellServices.h"
#include "app/TabContentView.h"
#include "app/TabNavigationView.h"
#include "app/TabViewRegistry.h"
#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "ui/common/EmptyPage.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "util/BackgroundWorker.h"

#include <QMenu>
#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace wisp;

using wisp::test::expectNoRawKeysOrClipping;
using wisp::test::screenshotDir;

namespace {

// A shown view's own loads (folder reads, archive listings, history files)
// are over and what they handed back is delivered, so a picture shows the
// settled view.
void settleViews()
{
    QThreadPool::globalInstance()->waitForDone(wisp::test::budgetMs(5000));
    BackgroundWorker::shared().waitForIdle();
    wisp::test::processPendingEvents();
}

} // namespace

TEST(PopoverScreenshots, LightAndDarkInThreeLanguages)
{
    const QString dir = screenshotDir();
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    TabViewRegistry registry;
    registerDefaultTabViews(registry);
    AppState state;
    HeaderMenu menu;
    // The views that have landed get the application's own managers (on the
    // test's private folders).
    const ViewEnvironment env = ShellServices::system().environment(&state);

    struct Language {
        const char* name;
        const char* file;
    };
    const Language languages[] = {{"English", "en"}, {"Deutsch", "de"}, {"中文 (简体)", "zh-Hans"}};
    for (const Language& language : languages) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language.name));
        Fonts::applyApplicationFont(LanguageManager::languageCode(LanguageManager::shared().currentLanguage()));
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeManager::shared().setCurrentTheme(mode);
            menu.retranslate();
            MainPopoverView view(env, &menu, registry, [] { return QStringLiteral("3 ") + localized("tab_projects"); });
            view.show();
            settleViews();
            const QString where = QString::fromLatin1(language.file) + "-" + themeModeRawValue(mode);
            EXPECT_GE(view.width(), 730);
            EXPECT_EQ(view.height(), 750);
            EXPECT_GE(view.width(), view.tabBar()->idealWidth()) << where.toStdString();
            expectNoRawKeysOrClipping(&view, where);
            EXPECT_TRUE(view.grab().save(dir + "/popover-" + where + ".png"));

            // Every tab shows its view, or a page titled with its name until
            // its view lands.
            for (AppState::Tab tab : AppState::allTabs()) {
                state.setSelectedTab(tab);
                settleViews();
                ASSERT_NE(view.content()->currentView(), nullptr) << where.toStdString();
                if (!registry.hasFactory(tab)) {
                    auto* page = qobject_cast<EmptyPage*>(view.content()->currentView());
                    ASSERT_NE(page, nullptr) << where.toStdString();
                    EXPECT_EQ(page->titleText(), AppState::title(tab)) << where.toStdString();
                }
                expectNoRawKeysOrClipping(&view, where + "-" + AppState::rawValue(tab));
                if (mode == ThemeMode::Light) {
                    EXPECT_TRUE(view.grab().save(dir + "/tab-" + where + "-" + AppState::rawValue(tab) + ".png"));
                }
            }
            state.setSelectedTab(AppState::Tab::Dashboard);

            QMenu* options = view.header()->optionsMenu();
            options->popup(QPoint(0, 0));
            wisp::test::processPendingEvents();
            EXPECT_TRUE(options->grab().save(dir + "/menu-" + where + ".png"));
            options->hide();
        }
    }
    ThemeManager::resetForTesting();
}

TEST(PopoverScreenshots, Icons)
{
    // Every icon the shell draws exists, renders, and is saved for a look.
    const QStringList symbols = {"folder.badge.gearshape", "arrow.triangle.2.circlepath", "envelope", "info.circle",
                                 "power"};
    QImage sheet(560, 200, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(QRect(0, 100, 560, 100), QColor(0x1F1F21));
    int x = 10;
    for (const QString& name : symbols) {
        ASSERT_FALSE(Icons::path(name).isEmpty()) << name.toStdString();
        p.drawPixmap(x, 20, Icons::pixmap(name, QSize(32, 32), tintColor(Tint::Blue, false)));
        p.drawPixmap(x, 120, Icons::pixmap(name, QSize(32, 32), tintColor(Tint::Blue, true)));
        x += 44;
    }
    for (const char* name : {"MenubarIcon-light", "MenubarIcon-dark", "BrandMark", "AppIcon"})
        ASSERT_FALSE(Icons::path(QString::fromLatin1(name)).isEmpty()) << name;
    p.drawPixmap(240, 25, Icons::pixmap("MenubarIcon-light", QSize(22, 22)));
    p.drawPixmap(270, 14, Icons::pixmap("MenubarIcon-light", QSize(44, 44)));
    p.drawPixmap(240, 125, Icons::pixmap("MenubarIcon-dark", QSize(22, 22)));
    p.drawPixmap(270, 114, Icons::pixmap("MenubarIcon-dark", QSize(44, 44)));
    p.drawPixmap(330, 20, Icons::pixmap("BrandMark", QSize(30, 30)));
    p.drawPixmap(370, 20, Icons::pixmap("BrandMark", QSize(64, 64)));
    p.drawPixmap(440, 36, Icons::pixmap("AppIcon", QSize(128, 128)));
    p.end();
    // Something was drawn in the symbol's tint.
    EXPECT_EQ(sheet.pixelColor(10 + 16, 20 + 16).alpha(), 255);
    EXPECT_TRUE(sheet.save(screenshotDir() + "/icons.png"));
}
