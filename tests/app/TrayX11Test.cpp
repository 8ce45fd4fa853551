// label: shell
// The real program on X11 with a system tray: the icon docks, a click opens
// the popover beside it, its "⋯" menu opens over it without closing it, a
// second click on the icon closes it, SIGTERM ends it cleanly. With
// $WISP_SCREENSHOT_DIR set, the screen with the open popover (and with its
// menu open) is saved in English, German and Chinese, light and dark.
#include "store/UserDefaults.h"

#include "support/HotKeyXServer.h"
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

class TrayX11 : public ::testing::Test {
protected:
    QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLocal8Bit(server.display()));
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(wisp::test::budgetMs(5000)))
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

    wisp::test::HotKeyXServer server;
};

} // namespace

TEST_F(TrayX11, ClickingTheIconOpensThePopoverBesideIt)
{
    if (!wisp::test::HotKeyXServer::wanted() || server.display().isEmpty())
        GTEST_SKIP() << "no X display";
    if (run("xdotool", {"version"}).isEmpty())
        GTEST_SKIP() << "no xdotool";
    const QString exe = QCoreApplication::applicationDirPath() + "/../wisp-backup";
    if (!QFile::exists(exe))
        GTEST_SKIP() << "no wisp-backup next to the tests";

    wisp::test::XembedTrayHost tray;
    // A panel in the top right corner of the 1280 px wide screen, as many
    // desktops have it.
    if (!tray.start(QRect(1060, 0, 220, 24), 24, server.display()))
        GTEST_SKIP() << "another system tray owns the display";

    struct Look {
        const char* language;
        const char* theme;
        const char* file;
    };
    QList<Look> looks = {{"English", "light", "en-light"}};
    const QString shots = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        looks << Look{"English", "dark", "en-dark"} << Look{"Deutsch", "light", "de-light"}
              << Look{"Deutsch", "dark", "de-dark"} << Look{"中文 (简体)", "light", "zh-Hans-light"}
              << Look{"中文 (简体)", "dark", "zh-Hans-dark"};

    for (const Look& look : looks) {
        SCOPED_TRACE(look.file);
        wisp::UserDefaults::standard().set("selectedLanguage", QString::fromUtf8(look.language));
        wisp::UserDefaults::standard().set("selectedTheme", QString::fromLatin1(look.theme));

        QProcess app;
        app.setProcessEnvironment(wisp::test::programEnvironment(server.display()));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(exe, {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return tray.dockedIcon() != 0; }, 15000)) << "the icon never docked";
        wisp::test::spinEventLoop(500); // no popover may follow the icon: nothing to wait for
        EXPECT_TRUE(visiblePopover().isNull()); // only the icon at start

        const QPoint centre = tray.dockedIconRect().center();
        auto clickIcon = [&] {
            run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
        };
        clickIcon();
        QRect popover;
        ASSERT_TRUE(waitUntil([&] { return !(popover = visiblePopover()).isNull(); }, 5000));
        // 4 px below the icon (this panel reserves no space), centred on the
        // icon and kept on the screen; at least 730 x 750 inside a 1 px border.
        EXPECT_EQ(popover.height(), 752);
        EXPECT_GE(popover.width(), 732);
        EXPECT_EQ(popover.top(), 24 + 4);
        EXPECT_EQ(popover.right() + 1, 1280);

        if (!shots.isEmpty()) {
            wisp::test::spinEventLoop(400); // the program paints in its own process, unseen from here
            EXPECT_TRUE(wisp::test::grabXScreen(server.display(),
                                                shots + "/x11-tray-popover-" + look.file + ".png"));
        }

        // The header's "⋯" button, 20 px in from the popover's right edge:
        // its menu opens and the popover stays open under it.
        const QPoint options(popover.right() - 20 - 11, popover.top() + 36);
        run("xdotool", {"mousemove", QString::number(options.x()), QString::number(options.y()), "click", "1"});
        wisp::test::spinEventLoop(600); // the menu opens in the program's own process; the popover must not close
        EXPECT_FALSE(visiblePopover().isNull());
        if (!shots.isEmpty()) {
            EXPECT_TRUE(wisp::test::grabXScreen(server.display(),
                                                shots + "/x11-tray-menu-" + look.file + ".png"));
        }
        run("xdotool", {"key", "Escape"});
        wisp::test::spinEventLoop(400); // the popover must not close with the menu: nothing to wait for
        EXPECT_FALSE(visiblePopover().isNull());

        clickIcon();
        EXPECT_TRUE(waitUntil([&] { return visiblePopover().isNull(); }, 5000));

        app.terminate();
        ASSERT_TRUE(app.waitForFinished(wisp::test::budgetMs(10000)));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        // The next run docks a new icon.
        tray.forgetIcon();
    }
    tray.stop();
}
