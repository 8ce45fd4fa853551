// label: what_the_user_reads
// A secondary window opens where it is placed, every time, under a real
// window manager (openbox on a private X server): in the middle of the work
// area, or beside where the popover was, its frame and all. However the
// window manager's framing falls among the program's own turns (the program
// busy for a moment after it asked for the window, as a first window at
// start-up is), it ends there, and the first window of a run as well as the
// ones after it, which know the frame.
#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"

#include "support/HotKeyXServer.h"
#include "support/SecondaryWindows.h"
#include "support/ShellXembedTray.h"
#include "support/TestEnvironment.h"
#include "support/XWindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Where the frame of a window of `frame` size belongs in `area`, centred or
// beside `anchor`.
QPoint expectedPlace(const QRect& area, const QSize& frame, const std::optional<QRect>& anchor)
{
    return anchor ? placement::besideAnchor(area, *anchor, frame, 12).topLeft : placement::centredIn(area, frame);
}

// The windows themselves, on the X server the parent test started (run as a
// child process on the xcb platform).
TEST(SecondaryWindowPlace, OnTheScreenOfTheParent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "run by SecondaryWindowPlace.UnderOpenbox on its X server";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget popover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    ModalWindowController::setLevel(&popover, placement::kPopoverLevel);
    popover.setGeometry(area.right() - 340, area.top() + 4, 320, 500);
    for (bool raised : {false, true}) {
        for (int busyMs : {0, 20, 60, 150}) {
            for (bool first : {true, false}) {
                SCOPED_TRACE(std::string(raised ? "beside the popover" : "centred") + ", busy " +
                             std::to_string(busyMs) + " ms, " + (first ? "the first window" : "a later one"));
                if (first)
                    ModalWindowController::resetForTesting(); // knows no frame yet
                popover.show();
                ASSERT_TRUE(waitUntil([&] { return popover.isVisible() && popover.windowHandle()->isExposed(); }));
                const std::optional<QRect> anchor = raised ? std::optional(popover.frameGeometry()) : std::nullopt;
                ModalWindowController::shared().present(
                    new QLabel(QStringLiteral("content")),
                    {.title = QStringLiteral("Placed"), .raiseAboveAnchor = raised, .width = 450, .height = 500});
                const QPointer<QWidget> window = ModalWindowController::shared().window();
                ASSERT_NE(window, nullptr);
                QThread::msleep(busyMs); // the program busy while the window manager frames the window
                // Framed, and at the place its frame belongs.
                QRect frame;
                QPoint expected;
                const auto placed = [&] {
                    if (!window || window->windowHandle()->frameMargins().isNull())
                        return false;
                    frame = window->frameGeometry();
                    expected = expectedPlace(area, frame.size(), anchor);
                    return frame.topLeft() == expected;
                };
                EXPECT_TRUE(waitUntil(placed, 5000)) << "the frame at " << frame.x() << "," << frame.y() << " "
                                                     << frame.width() << "x" << frame.height() << ", not at "
                                                     << expected.x() << "," << expected.y();
                closeWindow();
            }
        }
    }
}

TEST(SecondaryWindowPlace, UnderOpenbox)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the child's own run";
    if (!HotKeyXServer::wanted())
        GTEST_SKIP() << "DISPLAY is not set";
    HotKeyXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    XWindowManager openbox(server.display());
    if (!openbox.isRunning())
        GTEST_SKIP() << "openbox could not take the private screen";
    QProcessEnvironment env = programEnvironment(server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecondaryWindowPlace.OnTheScreenOfTheParent")});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(budgetMs(120'000));
    const QByteArray output = child.readAll();
    if (!finished)
        child.kill();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] SecondaryWindowPlace.OnTheScreenOfTheParent")) << output.toStdString();
}

} // namespace
