// label: shell
// The real program on X11 with a system tray: the icon docks, a click opens
// the popover beside it, a second click closes it, SIGTERM ends it cleanly.
#include "support/ShellXembedTray.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <gtest/gtest.h>

using wisp::test::waitUntil;

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The visible top-level window called "Wisp Backup" (the popover), if any.
QRect visiblePopover()
{
    const QString ids = run("xdotool", {"search", "--onlyvisible", "--name", "^Wisp Backup$"});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id});
        QMap<QString, int> v;
        for (const QString& line : shell.split('\n'))
            v[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        if (v.value("WIDTH") > 100)
            return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
    }
    return QRect();
}

} // namespace

TEST(TrayX11, ClickingTheIconOpensThePopoverBesideIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    if (run("xdotool", {"version"}).isEmpty())
        GTEST_SKIP() << "no xdotool";
    const QString exe = QCoreApplication::applicationDirPath() + "/../wisp-backup";
    if (!QFile::exists(exe))
        GTEST_SKIP() << "no wisp-backup next to the tests";

    wisp::test::XembedTrayHost tray;
    // A panel in the top right corner, as many desktops have it.
    if (!tray.start(QRect(1700, 0, 220, 24)))
        GTEST_SKIP() << "another system tray owns the display";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(exe, {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return tray.dockedIcon() != 0; }, 15000)) << "the icon never docked";
    wisp::test::spinEventLoop(500);
    EXPECT_TRUE(visiblePopover().isNull()); // only the icon at start

    const QPoint centre = tray.dockedIconRect().center();
    auto clickIcon = [&] {
        run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    };
    clickIcon();
    QRect popover;
    ASSERT_TRUE(waitUntil([&] { return !(popover = visiblePopover()).isNull(); }, 5000));
    // 4 px below the icon (this panel reserves no space), centred on the icon
    // and kept on the 1920 px wide screen; 730 x 750 inside a 1 px border.
    EXPECT_EQ(popover.size(), QSize(732, 752));
    EXPECT_EQ(popover.top(), 24 + 4);
    EXPECT_EQ(popover.right() + 1, 1920);

    if (!qEnvironmentVariableIsEmpty("WISP_SCREENSHOT_DIR"))
        run("import", {"-window", "root", qEnvironmentVariable("WISP_SCREENSHOT_DIR") + "/x11-tray-popover.png"});

    wisp::test::spinEventLoop(400);
    clickIcon();
    EXPECT_TRUE(waitUntil([&] { return visiblePopover().isNull(); }, 5000));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    tray.stop();
}
