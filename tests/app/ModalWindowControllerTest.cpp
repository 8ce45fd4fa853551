// label: shell
#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace wisp;
using wisp::test::processPendingEvents;
using wisp::test::spinEventLoop;
using wisp::test::waitUntil;

namespace {

class ModalWindowControllerTest : public ::testing::Test {
protected:
    void TearDown() override { ModalWindowController::resetForTesting(); }
    ModalWindowController& controller() { return ModalWindowController::shared(); }
    QRect screenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

} // namespace

TEST_F(ModalWindowControllerTest, OpensOneCentredWindow)
{
    int closed = 0;
    auto* content = new QLabel("content");
    const ModalWindowHandle handle =
        controller().present(content,
            {.title = "Edit Project", .onClose = [&] { ++closed; }, .width = 400, .height = 300});
    ASSERT_TRUE(controller().isPresenting());
    QWidget* window = controller().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Edit Project");
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(ModalWindowHandle::forWidget(content), handle);
    EXPECT_EQ(window->frameGeometry().center().x(), screenArea().center().x());
    EXPECT_TRUE(screenArea().contains(window->frameGeometry()));

    controller().close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(controller().isPresenting());
    controller().close(); // nothing open: nothing runs
    EXPECT_EQ(closed, 1);
}

TEST_F(ModalWindowControllerTest, ANewWindowReplacesTheOpenOneAfterItClosed)
{
    int firstClosed = 0, secondClosed = 0;
    const auto first = controller().present(new QLabel("a"),
        {.title = "A", .onClose = [&] { ++firstClosed; }, .width = 300, .height = 200});
    QPointer<QWidget> firstWindow = controller().window();
    const auto second = controller().present(new QLabel("b"),
        {.title = "B", .raiseAboveAnchor = true, .onClose = [&] { ++secondClosed; }, .width = 320, .height = 220});
    EXPECT_EQ(firstClosed, 1);
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_FALSE(controller().isPresenting());
    ASSERT_TRUE(waitUntil([&] { return controller().isPresenting(); }, 1000));
    EXPECT_EQ(controller().window()->windowTitle(), "B");
    // Centred even though it asked to be raised beside an anchor.
    EXPECT_EQ(controller().window()->frameGeometry().center().x(), screenArea().center().x());
    // The replaced window's handle can no longer close anything.
    first.close();
    EXPECT_TRUE(controller().isPresenting());
    EXPECT_EQ(firstClosed, 1);
    second.close();
    EXPECT_EQ(secondClosed, 1);
    EXPECT_FALSE(controller().isPresenting());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstWindow.isNull());
}

TEST_F(ModalWindowControllerTest, TheCloseBoxRunsTheOnCloseActionOnce)
{
    bool showingPreview = true;
    int runs = 0;
    controller().present(new QLabel("preview"), {.title = "Preview", .onClose = [&] {
                             ++runs;
                             showingPreview = false;
                         }, .width = 550, .height = 450});
    controller().window()->close(); // the user's close box
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(showingPreview);
    EXPECT_FALSE(controller().isPresenting());
    controller().close();
    EXPECT_EQ(runs, 1);
    // And the preview can open again.
    controller().present(new QLabel("preview"),
        {.title = "Preview", .onClose = [&] { ++runs; }, .width = 550, .height = 450});
    EXPECT_TRUE(controller().isPresenting());
    ModalWindowHandle::forWidget(controller().window()).close();
    EXPECT_EQ(runs, 2);
}

TEST_F(ModalWindowControllerTest, NeverLargerThanTheScreenAndTheContentScrolls)
{
    controller().present(new QLabel("about"), {.title = "About", .width = 800, .height = 2000});
    QWidget* window = controller().window();
    const QRect area = screenArea();
    // Placed inside the area before it showed.
    EXPECT_LE(window->frameGeometry().height(), area.height());
    EXPECT_GE(window->frameGeometry().top(), area.top());
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// A window cut shorter than its content by the screen is as much wider as
// its scroll bar: the content scrolls up and down, never sideways.
TEST_F(ModalWindowControllerTest, ACutWindowScrollsOnlyUpAndDown)
{
    controller().present(new QLabel("log"), {.title = "Log", .width = 300, .height = 5000});
    QWidget* window = controller().window();
    processPendingEvents(); // laid out
    auto* scroll = window->findChild<QScrollArea*>();
    EXPECT_LE(window->frameGeometry().height(), screenArea().height());
    EXPECT_EQ(window->width(), 300 + scroll->verticalScrollBar()->width());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

namespace {

// A view that changes with its state and needs `need` for its largest one.
class StatefulLabel : public QLabel, public StatefulWindowContent {
public:
    int heightForEveryState(int) const override { return need; }
    int need = 0;
};

} // namespace

TEST_F(ModalWindowControllerTest, AWindowHasTheRoomOfItsContentsLargestState)
{
    auto* content = new StatefulLabel;
    content->need = 450;
    const ModalWindowHandle handle = controller().present(content, {.title = "Restore", .width = 300, .height = 400});
    QWidget* window = controller().window();
    EXPECT_EQ(window->size(), QSize(300, 450));
    // Fitted again (another language): never below the size asked for.
    content->need = 200;
    handle.fitToContent();
    EXPECT_EQ(window->size(), QSize(300, 400));
    // Taller than the screen: cut to it, and wider by a scroll bar for the
    // view's own scrolling.
    content->need = 5000;
    handle.fitToContent();
    EXPECT_LE(window->frameGeometry().height(), screenArea().height());
    EXPECT_GT(window->width(), 300);
}

TEST_F(ModalWindowControllerTest, RaisedWindowClosesThePopoverAndOpensBesideIt)
{
    QWidget popover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    ModalWindowController::setLevel(&popover, placement::kPopoverLevel);
    popover.setGeometry(40, 20, 300, 500);
    popover.show();
    controller().present(new QLabel("about"),
        {.title = "About", .raiseAboveAnchor = true, .onClose = [] {}, .width = 250, .height = 300});
    EXPECT_FALSE(popover.isVisible());
    QWidget* window = controller().window();
    EXPECT_EQ(ModalWindowController::levelOf(window), 26);
    // The popover was left of the middle: the window goes right of it, 12 px
    // away, centred on the popover's middle.
    EXPECT_EQ(window->frameGeometry().left(), 40 + 300 + 12);
    EXPECT_EQ(window->frameGeometry().center().y(), popover.frameGeometry().center().y());
}

TEST_F(ModalWindowControllerTest, OrdinaryWindowOverThePopoverLeavesItOpen)
{
    QWidget popover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    ModalWindowController::setLevel(&popover, placement::kPopoverLevel);
    popover.setGeometry(40, 20, 300, 500);
    popover.show();
    controller().present(new QLabel("restore"), {.title = "Restore", .width = 450, .height = 500});
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(ModalWindowController::levelOf(controller().window()), 26);
    popover.hide();
    controller().close();
    // Nothing of ours on screen: a raised window floats at the popover level.
    controller().present(new QLabel("about"),
        {.title = "About", .raiseAboveAnchor = true, .width = 300, .height = 300});
    EXPECT_EQ(ModalWindowController::levelOf(controller().window()), 25);
    controller().close();
    controller().present(new QLabel("x"), {.title = "X", .width = 300, .height = 300});
    EXPECT_EQ(ModalWindowController::levelOf(controller().window()), 3);
}

TEST_F(ModalWindowControllerTest, QuittingDropsWaitingWindowsWithTheirActions)
{
    int a = 0, b = 0;
    controller().present(new QLabel("a"), {.title = "A", .onClose = [&] { ++a; }, .width = 300, .height = 200});
    const auto waiting = controller().present(new QLabel("b"),
        {.title = "B", .onClose = [&] { ++b; }, .width = 300, .height = 200});
    EXPECT_TRUE(waiting.isOpen());
    controller().closeAll();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    spinEventLoop(100); // past the waiting window's delay: it must not open
    EXPECT_FALSE(controller().isPresenting());
}
