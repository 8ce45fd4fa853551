// label: short_screens
// The secondary windows on screens shorter than some of them want: the
// window room tests (WindowRoomTest) run again, each state of each window in
// every language, on a laptop's 1366x768 screen and a 1280x720 one, and on a
// 1024x600 netbook's, each less a 34-pixel panel (the work area the windows
// are placed in). A window the area holds shows no scroll bar in any state; a
// taller one is cut to the area and scrolls from the start, never with a bar
// that a state brings.
#include "support/ShortScreen.h"

#include <QSize>
#include <gtest/gtest.h>

using namespace wisp::test;

namespace {

void runWindowRoomsOn(const QSize& screen)
{
    runOnScreen(QStringLiteral("WindowRoomTest"),
                QStringLiteral("ScreenRoom.*:RestoreRoom.*:SignInRoom.*:EditorRoom.*:RecorderRoom.*"), screen);
}

TEST(ShortScreenWindows, ALaptopScreenOf1366x768) { runWindowRoomsOn({1366, 768}); }

TEST(ShortScreenWindows, AScreenOf1280x720) { runWindowRoomsOn({1280, 720}); }

TEST(ShortScreenWindows, ANetbookScreenOf1024x600) { runWindowRoomsOn({1024, 600}); }

} // namespace
