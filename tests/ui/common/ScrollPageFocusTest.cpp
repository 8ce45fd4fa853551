// label: desktop_windows
// A scrolling page stays where the user put it when the focused control goes
// away (hidden or made busy); only a focus move the user makes scrolls. The
// dashboard's risk banner and the description prompt are where users met it.
#include "ui/common/ScrollPage.h"
#include "ui/common/TintButton.h"
#include "ui/dashboard/SessionRiskBanner.h"
#include "ui/dashboard/TodaysSessionView.h"

#include "ui/dashboard/DashboardFixture.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A page that stays where it is when shown (a real one glides back to its top
// 0.1 s later), so a test can scroll it at once.
class StillPage : public ScrollPage {
protected:
    void showEvent(QShowEvent* event) override { QScrollArea::showEvent(event); }
};

void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST(ScrollPageFocus, AControlThatGoesAwayLeavesThePageWhereItWas)
{
    enum class Leave { Hide, Disable, Tab };
    const struct {
        const char* what;
        Leave leave;
        bool scrolls;
    } cases[] = {
        {"the focused button is hidden", Leave::Hide, false},
        {"the focused button is disabled (busy)", Leave::Disable, false},
        {"Tab moves on to a button out of view", Leave::Tab, true},
    };
    for (const auto& c : cases) {
        StillPage page;
        page.resize(400, 300);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 20; ++i) {
            buttons << new QPushButton(QStringLiteral("Button %1").arg(i), page.body());
            buttons.last()->setMinimumHeight(60);
            page.column()->addWidget(buttons.last());
        }
        showActive(&page);
        ASSERT_TRUE(waitUntil([&] { return page.verticalScrollBar()->maximum() > 600; }));
        page.verticalScrollBar()->setValue(400); // buttons 5 to 8 in view
        QPushButton* focused = buttons.at(8); // the next one is below the view
        focused->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));

        switch (c.leave) {
        case Leave::Hide:
            focused->hide();
            break;
        case Leave::Disable:
            focused->setEnabled(false);
            break;
        case Leave::Tab:
            QTest::keyClick(focused, Qt::Key_Tab);
            break;
        }
        EXPECT_NE(QApplication::focusWidget(), focused) << c.what;
        EXPECT_EQ(page.verticalScrollBar()->value() != 400, c.scrolls) << c.what;
    }
}

class DashboardScroll : public DashboardFixture {
protected:
    // Today's session at the top of a page, as the dashboard shows it, with
    // one project at risk (always asking for a description), scrolled down to
    // have the risk banner at the top of the view.
    void showScrolledToTheBanner()
    {
        startManagers();
        stored("A", folderWith("A"), true);
        data->loadProjects();
        session = new TodaysSessionView(environment(), page.body(), &starter);
        page.column()->addWidget(session);
        auto* below = new QPushButton("Below", page.body());
        below->setMinimumHeight(1500);
        page.column()->addWidget(below);
        page.resize(730, 160);
        showActive(&page);
        banner = session->riskBanner();
        ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
        place = banner->mapTo(page.widget(), QPoint(0, 0)).y() - 4;
        ASSERT_TRUE(waitUntil([&] { return page.verticalScrollBar()->maximum() > place; }));
        page.verticalScrollBar()->setValue(place);
    }

    FakeBackupStarter starter;
    StillPage page;
    TodaysSessionView* session = nullptr;
    SessionRiskBanner* banner = nullptr;
    int place = 0;
};

TEST_F(DashboardScroll, DismissingTheRiskBannerKeepsThePlace)
{
    ASSERT_NO_FATAL_FAILURE(showScrolledToTheBanner());
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(page.verticalScrollBar()->value(), place);
}

TEST_F(DashboardScroll, BackingUpFromTheBannerThroughThePromptKeepsThePlace)
{
    ASSERT_NO_FATAL_FAILURE(showScrolledToTheBanner());
    // The button is busy while the backup runs, then the banner goes.
    QTest::mouseClick(banner->backUpButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return prompt.isPresented(); }));
    prompt.confirm();
    // The prompt gives the keyboard back to the page; the backup ends later.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &page; }));
    starter.finish(true);
    ASSERT_TRUE(waitUntil([&] {
        session->tick();
        return !banner->isVisible();
    }));
    EXPECT_EQ(page.verticalScrollBar()->value(), place);
}
