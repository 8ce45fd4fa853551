// label: shell
#include "app/Application.h"
#include "app/HeaderMenu.h"
#include "app/HeaderView.h"
#include "app/MainPopoverView.h"
#include "app/ModalWindowController.h"
#include "app/PopoverController.h"
#include "app/PopoverWindow.h"
#include "app/QuitCoordinator.h"
#include "app/TabContentView.h"
#include "app/TabViewRegistry.h"
#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "ui/common/EmptyPage.h"
#include "util/Clock.h"

#include "fakes/ShellFakes.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QTimeZone>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;
using wisp::test::FakeShellServices;
using wisp::test::FakeTrayIcon;
using wisp::test::spinEventLoop;
using wisp::test::waitUntil;

namespace {

// Runs the app object against fakes for the services, the tray and the exit. A test adjusts the
// fakes first and then calls start(), which hands the app pointers to them, so they must outlive
// it.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no factories registered a tab shows its EmptyPage; tests that need a real view set
        // a factory before start().
        registry.clear();
        ThemeManager::resetForTesting(&desktop);
    }
    void TearDown() override
    {
        // The app goes first because it still points at the fakes. The last reset takes the theme
        // manager off `desktop`, which is a member of this fixture.
        app.reset();
        ModalWindowController::resetForTesting();
        ThemeManager::resetForTesting();
    }
    WispBackupApp& start(bool withTray = true)
    {
        // The exit function only notes the code, so a quit can be tested without ending the test
        // process. Without a tray the app gets a null pointer, which is a different case from a
        // tray that reports itself unavailable.
        app = std::make_unique<WispBackupApp>(WispBackupApp::Dependencies{
            &services, withTray ? &tray : nullptr, &registry, [this](int code) { exitCodes << code; }});
        app->start();
        return *app;
    }
    bool permissionFlag() const
    {
        // A missing key counts as "not asked yet".
        return UserDefaults::standard().boolean("hasRequestedNotificationPermission").value_or(false);
    }

    FixedColorScheme desktop;
    FakeShellServices services;
    FakeTrayIcon tray;
    TabViewRegistry registry;
    QList<int> exitCodes;
    // Declared last and so destroyed first, before the members its pointers refer to.
    std::unique_ptr<WispBackupApp> app;
};

} // namespace

TEST_F(StartupTest, BringsTheSystemUpInOrderWithTimersRunningBeforeThePopoverOpens)
{
    start();
    const QStringList expected = {"store",          "notificationDelegate", "DataManager",     "BackupManager",
                                  "RollbackManager", "HotKeyManager",       "LanguageManager", "ThemeManager",
                                  "ScheduleManager", "CloudSyncManager"};
    // The whole list is compared, so a step that is missing, added or out of order fails the test.
    EXPECT_EQ(services.calls, expected);
    EXPECT_TRUE(tray.shown);
    EXPECT_FALSE(app->popoverController()->isOpen());
    EXPECT_EQ(app->appState().selectedTab(), AppState::Tab::Dashboard);
    EXPECT_EQ(services.statusQueries, 0); // nothing asked before the popover appears
}

TEST_F(StartupTest, OpeningThePopoverRunsTheAppearStepsEachTime)
{
    start();
    // Drops the start-up calls, so that the list begins with what the opening does.
    services.calls.clear();
    tray.click(QPoint(100, 5));
    ASSERT_TRUE(app->popoverController()->isOpen());
    const QStringList steps = {"applyTheme", "restoreSavedBookmarks", "restoreProjectBookmarks"};
    // Only the first three calls are fixed; others may follow them.
    EXPECT_EQ(services.calls.mid(0, 3), steps);
    EXPECT_EQ(services.authorizationRequests, 1);
    EXPECT_TRUE(permissionFlag());

    // A second click closes it; opening again repeats the steps but asks nothing.
    tray.click(QPoint(100, 5));
    EXPECT_FALSE(app->popoverController()->isOpen());
    services.calls.clear();
    tray.click(QPoint(100, 5));
    EXPECT_EQ(services.calls.mid(0, 3), steps);
    // Still the one query from the first opening: the stored flag stops the second before it asks
    // for the status.
    EXPECT_EQ(services.statusQueries, 1);
    EXPECT_EQ(services.authorizationRequests, 1);
}

TEST_F(StartupTest, FirstLaunchPermission)
{
    // `requests` is the number of authorization requests the case should lead to; the other fields
    // set up the fake.
    struct Case {
        const char* name;
        ShellServices::PermissionStatus status;
        bool grant;
        QString error;
        int requests;
    };
    // In the last row `grant` is true and yet no request is expected: a status already decided is
    // enough to skip it.
    const Case cases[] = {
        {"undecided, granted", ShellServices::PermissionStatus::NotDetermined, true, {}, 1},
        {"undecided, denied", ShellServices::PermissionStatus::NotDetermined, false, {}, 1},
        {"undecided, error", ShellServices::PermissionStatus::NotDetermined, false, "no service", 1},
        {"decided already", ShellServices::PermissionStatus::Decided, true, {}, 0},
    };
    for (const Case& c : cases) {
        // The flag is stored outside the app and would carry over from the case before.
        UserDefaults::standard().remove("hasRequestedNotificationPermission");
        // Assigning a fresh fake sets its counters back to zero while its address, which start()
        // hands to the app, stays the same.
        services = FakeShellServices();
        services.status = c.status;
        services.grant = c.grant;
        services.requestError = c.error;
        start();
        app->requestNotificationPermissionOnFirstLaunch();
        EXPECT_EQ(services.authorizationRequests, c.requests) << c.name;
        // The flag is set after a refusal and after an error too, and even when no request was
        // made.
        EXPECT_TRUE(permissionFlag()) << c.name;
        // The flag stays: never asked again.
        app->requestNotificationPermissionOnFirstLaunch();
        // Two calls but one query: the second call ended at the flag, before asking for the
        // status.
        EXPECT_EQ(services.statusQueries, 1) << c.name;
        // The app must be gone before the next round overwrites the services it points at.
        app.reset();
    }
}

TEST_F(StartupTest, WithoutATrayThePopoverIsAWindowFromTheStart)
{
    // The tray object is there but reports that no panel can show it.
    tray.available = false;
    start();
    PopoverWindow* window = app->popoverWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 1000));
    EXPECT_FALSE(window->isPopoverMode());
    EXPECT_FALSE(tray.shown);
    // Closing it only hides it: the app keeps running.
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Gives a quit set off by the closed window time to show up before the exit codes are checked.
    spinEventLoop(50);
    EXPECT_TRUE(exitCodes.isEmpty());
    // Another launch brings it back.
    app->popoverController()->showFromOtherLaunch();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartupTest, ATrayThatAppearsLaterTakesOverTheWindow)
{
    tray.available = false;
    start();
    PopoverWindow* window = app->popoverWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 1000));
    tray.available = true; // the panel came up after the app
    // The controller looks for a tray again at intervals of kTrayWatchMs; three of them leave room
    // for a slow run.
    ASSERT_TRUE(waitUntil([&] { return tray.shown; }, 3 * PopoverController::kTrayWatchMs));
    EXPECT_TRUE(app->popoverController()->hasTray());
    EXPECT_TRUE(window->isPopoverMode());
    // The open window is hidden when it turns into a popover, and the next click on the icon
    // brings it back.
    EXPECT_FALSE(window->isVisible());
    tray.click(QPoint(100, 5));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartupTest, FocusLossClosesThePopoverAndTheSameClickDoesNotReopenIt)
{
    // The controller tells the clicks apart by the time since the focus was lost, so the test
    // moves the clock by hand instead of sleeping.
    ScopedTestClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc()));
    start();
    PopoverController* popover = app->popoverController();
    tray.click(QPoint(10, 5));
    ASSERT_TRUE(popover->isOpen());
    popover->applicationDeactivated();
    EXPECT_FALSE(popover->isOpen());
    // Measured from the focus loss, a click at 100 ms is swallowed and one at 1100 ms opens the
    // popover. After the second loss a click at 300 ms opens it too, so the limit lies between 100
    // and 300 ms.
    clock.advanceMonotonicMs(100);
    tray.click(QPoint(10, 5)); // the click that took the focus
    EXPECT_FALSE(popover->isOpen());
    clock.advanceMonotonicMs(1000);
    tray.click(QPoint(10, 5));
    EXPECT_TRUE(popover->isOpen());
    popover->applicationDeactivated();
    clock.advanceMonotonicMs(300);
    tray.click(QPoint(10, 5));
    EXPECT_TRUE(popover->isOpen());
}

TEST_F(StartupTest, TabsShowTheirViewsAndALanguageSwitchRebuildsInTheNextTurn)
{
    // Counts how often the factory runs: once for the tab, once more for the language switch, and
    // a third time at the opening after a switch made while closed.
    int made = 0;
    registry.setFactory(AppState::Tab::Projects, [&](const ViewEnvironment& env, QWidget* parent) -> QWidget* {
        ++made;
        EXPECT_EQ(env.appState, &app->appState());
        return new QLabel(localized("tab_projects"), parent);
    });
    start();
    TabContentView* content = app->popoverView()->content();
    // Nothing is made before the popover shows it.
    EXPECT_EQ(content->currentView(), nullptr);
    tray.click(QPoint(100, 5));
    // Until its view lands, a tab shows an empty page with its name.
    auto* empty = qobject_cast<EmptyPage*>(content->currentView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleText(), "Dashboard");

    app->appState().setSelectedTab(AppState::Tab::Projects);
    EXPECT_EQ(made, 1);
    // A QPointer turns null when its widget is deleted, which lets the test see the old view go
    // after the rebuild.
    QPointer<QWidget> before = content->currentView();
    EXPECT_EQ(qobject_cast<QLabel*>(before.data())->text(), "Projects");

    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(content->currentView(), before.data()); // not in the same turn
    ASSERT_TRUE(waitUntil([&] { return made == 2; }, 1000));
    auto* label = qobject_cast<QLabel*>(content->currentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Projekte");
    EXPECT_EQ(app->headerMenu()->quitAction()->text(), "Beenden");
    // The old view is deleted through a posted DeferredDelete event. Sending those events here
    // makes the deletion happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());

    // A switch while the popover is closed: the next opening makes the view.
    app->popoverController()->close();
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    spinEventLoop(20);
    // A closed popover builds nothing for the new language; the count moves to 3 only with the
    // click that opens it.
    EXPECT_EQ(made, 2);
    tray.click(QPoint(100, 5));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(qobject_cast<QLabel*>(content->currentView())->text(), "Projects");
}

namespace {
// "On appear" is the view's show event.
class AppearCounter : public QWidget {
public:
    using QWidget::QWidget;
    int appeared = 0;

protected:
    // Called each time the widget is shown, so hiding and showing the same object counts again.
    void showEvent(QShowEvent*) override { ++appeared; }
};
} // namespace

TEST_F(StartupTest, ATabViewAppearsEachTimeThePopoverOpens)
{
    AppearCounter* view = nullptr;
    registry.setFactory(AppState::Tab::Dashboard, [&](const ViewEnvironment&, QWidget* parent) -> QWidget* {
        // The outer pointer is set only when the factory runs, so null after start() means that no
        // view was made yet.
        return view = new AppearCounter(parent);
    });
    start();
    EXPECT_EQ(view, nullptr);
    tray.click(QPoint(100, 5));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->appeared, 1);
    tray.click(QPoint(100, 5)); // closes
    tray.click(QPoint(100, 5)); // opens again: the same view appears again
    EXPECT_EQ(app->popoverView()->content()->currentView(), view);
    // Three clicks are open, close, open: two appearances of one and the same view.
    EXPECT_EQ(view->appeared, 2);
}

TEST_F(StartupTest, HeaderMenuHasItsFourEntriesAndQuitTakesTheQuitRoad)
{
    start();
    HeaderView* header = app->popoverView()->header();
    QStringList titles;
    for (QAction* a : header->optionsMenu()->actions())
        titles << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"Check for Updates", "Send Feedback", "-", "About", "-", "Quit"}));
    EXPECT_EQ(header->optionsButton()->toolTip(), "More options");
    EXPECT_EQ(header->projectsCountText(), "3 projects");
    // The tray menu: open, then the same entries.
    ASSERT_NE(tray.menu, nullptr);
    EXPECT_EQ(tray.menu->actions().first()->text(), "Open Wisp Backup");
    // contains() compares pointers: the tray menu holds the very same action as the header menu,
    // so its text and its effect cannot differ between the two.
    EXPECT_TRUE(tray.menu->actions().contains(app->headerMenu()->quitAction()));

    int closed = 0;
    // A modal window is open when the quit begins. `closed` must be exactly 1 at the end, so the
    // quit road closes it, and does so once.
    ModalWindowController::shared().present(new QLabel("x"),
        {.title = "X", .onClose = [&] { ++closed; }, .width = 200, .height = 100});
    app->headerMenu()->quitAction()->trigger();
    EXPECT_TRUE(app->quitCoordinator()->isQuitting());
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }, 2000));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(services.calls.contains("refuseNewJobs"));
}

TEST_F(StartupTest, TheSessionEndingTakesTheQuitRoadToo)
{
    start();
    services.jobRunning = true; // an archive is being written
    // What the platform sends when the session ends (and QCoreApplication::quit()
    // while the main loop runs).
    QEvent quit(QEvent::Quit);
    // sendEvent() delivers the event before it returns, so the quit can be checked on the next
    // line.
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(app->quitCoordinator()->isQuitting());
    EXPECT_TRUE(services.calls.contains("refuseNewJobs"));
    // The quit has begun and new jobs are refused, but while the archive job runs no exit code may
    // appear, here for 300 ms. Once jobRunning turns false the exit follows with code 0.
    spinEventLoop(300);
    EXPECT_TRUE(exitCodes.isEmpty());
    services.jobRunning = false;
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }, 2000));
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(StartupTest, AboutOpensBesideThePopoverWhichCloses)
{
    start();
    tray.click(QPoint(700, 5));
    ASSERT_TRUE(app->popoverController()->isOpen());
    app->headerMenu()->aboutAction()->trigger();
    // Closed within the same call that opens About, without a turn of the event loop in between.
    EXPECT_FALSE(app->popoverController()->isOpen());
    QWidget* about = ModalWindowController::shared().window();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_NE(about->findChild<EmptyPage*>(), nullptr);
}
