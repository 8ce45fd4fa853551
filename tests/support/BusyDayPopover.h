#pragma once

// The popover as a busy day leaves it, for tests that look at every tab whole:
// the banner of projects changed since their last backup, three top projects,
// recent activity, restores, sync history with the drive signed in, and names
// of 230 characters in Latin, Arabic, Hebrew and Chinese script. The clock
// stands on Friday 7 March 2025, 11:40 UTC.
#include "app/AppState.h"
#include "app/HeaderMenu.h"
#include "app/MainPopoverView.h"
#include "app/TabViewRegistry.h"
#include "ui/common/ViewEnvironment.h"

#include "fakes/FakeLaunchAtLogin.h"
#include "support/CloudViewFixture.h"
#include "ui/dashboard/DashboardFixture.h"

#include <memory>

class QWidget;

namespace wisp::test {

class BusyDayPopover : public DashboardFixture {
protected:
    void SetUp() override;
    // Puts the language, its font and the theme back to English and light.
    void TearDown() override;

    // The popover's content on `tab`, in the language and theme in force, not
    // yet shown.
    std::unique_ptr<MainPopoverView> makeView(AppState::Tab tab);
    // Right after `view` (or the window that holds it) is shown: its tab's
    // rows have come (on the dashboard, the banner and three mini cards too),
    // its loads are over and its page has glided to its top.
    void awaitRows(MainPopoverView* view, AppState::Tab tab);

    std::unique_ptr<ScopedTestClock> clock;
    CloudViewFixture cloud;
    FakeLaunchAtLogin launchAtLogin;
    AppState state;
    HeaderMenu menu;
    TabViewRegistry registry;
    ViewEnvironment env;

private:
    void fillTheDay();
};

// A shown view's own loads (folder reads, archive listings, history files)
// are over and what they handed back is delivered.
void settleViews();

// Every scroll area of `view` at the end (or the top) of its content, the rows
// made there laid out.
void scrollToEnd(QWidget* view);
void scrollToTop(QWidget* view);

// Nothing in `view` needs scrolling sideways: no scroll area shows a
// horizontal bar, and none holds content wider than its viewport.
void expectNothingScrollsSideways(QWidget* view, const QString& where);

} // namespace wisp::test
