/*
 * Runs chosen tests of a sibling test program in a child process whose offscreen screen has a
 * given size. The screen is described in a JSON file that the child's platform plugin reads, and
 * the child gets its area and picture folder through environment variables. A bad exit status or
 * code of the child becomes a failure of the calling test, with the child's output attached.
 */
#include "support/ShortScreen.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace wisp::test {

void runOnScreen(const QString& program, const QString& filter, const QSize& screen)
{
    // A 1366x768 screen gives an area of 1366x734, and "1366x734" also names the screenshot
    // folder.
    const QSize area(screen.width(), screen.height() - kPanelHeight);
    const QString name = QStringLiteral("%1x%2").arg(area.width()).arg(area.height());
    const QString config = TestEnvironment::makeTempDir("screen") + QStringLiteral("/screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QJsonObject laptop{{"name", "laptop"}, {"x", 0},           {"y", 0},
                             {"width", area.width()}, {"height", area.height()}, {"logicalDpi", 96},
                             {"logicalBaseDpi", 96}, {"dpr", 1}};
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{laptop}}}).toJson());
    // Closing flushes the JSON to the file, so the child started below reads all of it.
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("WISP_SCREEN_AREA"), name);
    env.insert(QStringLiteral("WISP_SCREENSHOT_DIR"), screenshotDir() + QLatin1Char('/') + name);
    QProcess tests;
    tests.setProcessEnvironment(env);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program,
                {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(tests.waitForStarted()) << tests.errorString().toStdString();
    const bool finished = tests.waitForFinished(budgetMs(240'000));
    // Read before the kill, so that a child that hangs still shows what it had printed.
    const QByteArray output = tests.readAll();
    if (!finished)
        tests.kill();
    ASSERT_TRUE(finished) << name.toStdString() << ": still running\n" << output.toStdString();
    EXPECT_EQ(tests.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(tests.exitCode(), 0) << name.toStdString() << "\n" << output.toStdString();
}

} // namespace wisp::test
