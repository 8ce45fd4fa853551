// label: short_screens
// The secondary windows on screens shorter than some of them want: the
// window room tests (WindowRoomTest) run again, each state of each window in
// every language, on a laptop's 1366x768 screen and a 1280x720 one, and on a
// 1024x600 netbook's, each less a 34-pixel panel (the work area the windows
// are placed in). A window the area holds shows no scroll bar in any state; a
// taller one is cut to the area and scrolls from the start, never with a bar
// that a state brings.
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <gtest/gtest.h>

using namespace wisp::test;

namespace {

constexpr int kPanel = 34;

// Runs the window room tests on an offscreen screen of `screen`'s width and
// its height less the panel (the platform's screens have no panels, so the
// screen is the work area). Pictures go to "<screenshotDir>/<w>x<h>".
void runWindowRoomsOn(const QSize& screen)
{
    const QSize area(screen.width(), screen.height() - kPanel);
    const QString name = QStringLiteral("%1x%2").arg(area.width()).arg(area.height());
    const QString config = TestEnvironment::makeTempDir("screen") + QStringLiteral("/screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QJsonObject laptop{{"name", "laptop"}, {"x", 0},           {"y", 0},
                             {"width", area.width()}, {"height", area.height()}, {"logicalDpi", 96},
                             {"logicalBaseDpi", 96}, {"dpr", 1}};
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{laptop}}}).toJson());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("WISP_SCREEN_AREA"), name);
    env.insert(QStringLiteral("WISP_SCREENSHOT_DIR"), screenshotDir() + QLatin1Char('/') + name);
    QProcess rooms;
    rooms.setProcessEnvironment(env);
    rooms.setProcessChannelMode(QProcess::MergedChannels);
    rooms.start(QCoreApplication::applicationDirPath() + QStringLiteral("/WindowRoomTest"),
                {QStringLiteral("--gtest_filter=ScreenRoom.*:RestoreRoom.*:SignInRoom.*:EditorRoom.*:RecorderRoom.*"),
                 QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(rooms.waitForStarted()) << rooms.errorString().toStdString();
    const bool finished = rooms.waitForFinished(240'000);
    const QByteArray output = rooms.readAll();
    if (!finished)
        rooms.kill();
    ASSERT_TRUE(finished) << name.toStdString() << ": still running\n" << output.toStdString();
    EXPECT_EQ(rooms.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(rooms.exitCode(), 0) << name.toStdString() << "\n" << output.toStdString();
}

TEST(ShortScreenWindows, ALaptopScreenOf1366x768) { runWindowRoomsOn({1366, 768}); }

TEST(ShortScreenWindows, AScreenOf1280x720) { runWindowRoomsOn({1280, 720}); }

TEST(ShortScreenWindows, ANetbookScreenOf1024x600) { runWindowRoomsOn({1024, 600}); }

} // namespace
