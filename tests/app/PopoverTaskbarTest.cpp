// label: out_of_the_taskbar
// The tray popover stays out of the taskbar and the pager: it asks for that
// before each showing, and only as a popover (the ordinary window that stands
// in where there is no tray keeps its entry). The real program on a private X
// server, bare and under a window manager (openbox): the popover's window
// carries _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER when shown,
// hidden and shown again; a secondary window (About) carries neither.
#include "app/PopoverWindow.h"
#include "store/UserDefaults.h"

#include "fakes/FakeTaskbarSkip.h"
#include "support/HotKeyXServer.h"
#include "support/ShellXembedTray.h"
#include "support/TestEnvironment.h"
#include "support/XWindowManager.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kSkipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

TEST(PopoverTaskbar, ThePopoverAsksBeforeEachShowingAndTheWindowNever)
{
    FakeTaskbarSkip skip;
    PopoverWindow window(new QLabel(QStringLiteral("content")));
    window.setTaskbarSkip(&skip);
    window.setWindowSize(QSize(300, 200));
    // As a popover: asked while its window is not on screen yet, at every
    // showing, and once more when it is.
    for (int showing = 0; showing < 2; ++showing) {
        skip.asks.clear();
        window.show();
        ASSERT_FALSE(skip.asks.isEmpty());
        EXPECT_EQ(skip.asks.first().window, window.windowHandle());
        EXPECT_FALSE(skip.asks.first().exposed);
        EXPECT_TRUE(waitUntil([&] { return skip.asks.size() == 2; }));
        EXPECT_TRUE(skip.asks.last().exposed);
        window.hide();
        processPendingEvents();
    }
    // Where there is no tray it is an ordinary window, in the taskbar.
    skip.asks.clear();
    window.setPopoverMode(false);
    window.show();
    processPendingEvents();
    window.hide();
    EXPECT_TRUE(skip.asks.isEmpty());
    // A tray that appears later makes it a popover again.
    window.setPopoverMode(true);
    window.show();
    processPendingEvents();
    ASSERT_FALSE(skip.asks.isEmpty());
    EXPECT_EQ(skip.asks.first().window, window.windowHandle());
}

class PopoverTaskbarX11 : public PrivateXServerTest {
protected:
    QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(server->display()));
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(budgetMs(5000)))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The visible window named `title` at least `minWidth` wide: its id and
    // rectangle; id 0 when there is none.
    std::pair<uint32_t, QRect> visibleWindow(const QString& title, int minWidth)
    {
        const QString ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QLatin1Char('^') + title + QLatin1Char('$')});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                   QStringLiteral("--shell"), id});
            QMap<QString, int> v;
            for (const QString& line : shell.split(QLatin1Char('\n')))
                v[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
            if (v.value(QStringLiteral("WIDTH")) >= minWidth)
                return {id.toUInt(), QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")),
                                          v.value(QStringLiteral("WIDTH")), v.value(QStringLiteral("HEIGHT")))};
        }
        return {0, QRect()};
    }

    bool leftOut(uint32_t window)
    {
        const QStringList states = netWmStates(server->display(), window);
        return states.contains(kSkipTaskbar) && states.contains(kSkipPager);
    }
};

TEST_F(PopoverTaskbarX11, ThePopoverStaysOutOfTheTaskbarAndOtherWindowsDoNot)
{
    if (run(QStringLiteral("xdotool"), {QStringLiteral("version")}).isEmpty())
        GTEST_SKIP() << "no xdotool";
    const QString exe = QApplication::applicationDirPath() + QStringLiteral("/../wisp-backup");
    if (!QFile::exists(exe))
        GTEST_SKIP() << "no wisp-backup next to the tests";
    UserDefaults::standard().set(QStringLiteral("selectedLanguage"), QStringLiteral("English"));

    for (bool withWindowManager : {false, true}) {
        SCOPED_TRACE(withWindowManager ? "under openbox" : "with no window manager");
        std::unique_ptr<XWindowManager> openbox;
        if (withWindowManager) {
            openbox = std::make_unique<XWindowManager>(server->display());
            if (!openbox->isRunning()) {
                ADD_FAILURE() << "openbox could not take the private screen";
                return;
            }
        }
        XembedTrayHost tray;
        ASSERT_TRUE(tray.start(QRect(1060, 0, 220, 24), 24, server->display()));

        const QProcessEnvironment env = programEnvironment(server->display());
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(exe, {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return tray.dockedIcon() != 0; }, 15000)) << "the icon never docked";

        const auto clickAt = [&](QPoint at) {
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        };
        // A second launch shows the running one's popover, as a click on the
        // icon does; Escape hides it.
        const auto showPopover = [&] {
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(exe, {});
            return second.waitForFinished(budgetMs(15000)) && second.exitCode() == 0;
        };
        std::pair<uint32_t, QRect> popover;
        const auto popoverShown = [&] { return (popover = visibleWindow(QStringLiteral("Wisp Backup"), 100)).first; };
        // Shown, hidden and shown again: a window manager drops the states of
        // a window that goes off screen.
        for (int showing = 0; showing < 2; ++showing) {
            SCOPED_TRACE(showing == 0 ? "first showing" : "shown again");
            ASSERT_TRUE(showPopover());
            ASSERT_TRUE(waitUntil(popoverShown, 5000)) << "the popover never opened";
            EXPECT_TRUE(waitUntil([&] { return leftOut(popover.first); }, 5000))
                << netWmStates(server->display(), popover.first).join(QLatin1Char(' ')).toStdString();
            if (showing == 0) {
                run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
                ASSERT_TRUE(waitUntil([&] { return !popoverShown(); }, 5000)) << "the popover never closed";
            }
        }

        // The header's "⋯" menu, then About: a window of its own, in the
        // taskbar like any other.
        const auto shownWindows = [&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--pid"), QString::number(app.processId())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .size();
        };
        const qsizetype beforeTheMenu = shownWindows();
        clickAt(QPoint(popover.second.right() - 20 - 11, popover.second.top() + 36));
        ASSERT_TRUE(waitUntil([&] { return shownWindows() > beforeTheMenu; }, 5000)) << "the menu never opened";
        for (const char* key : {"Down", "Down", "Down", "Return"})
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        std::pair<uint32_t, QRect> about;
        ASSERT_TRUE(waitUntil([&] { return (about = visibleWindow(QStringLiteral("About"), 100)).first; }, 5000))
            << "About never opened";
        // Under a window manager the states are the ones it took on with the window.
        if (openbox) {
            ASSERT_TRUE(waitUntil([&] { return isManaged(server->display(), about.first); }, 5000));
        }
        const QStringList aboutStates = netWmStates(server->display(), about.first);
        EXPECT_FALSE(aboutStates.contains(kSkipTaskbar)) << aboutStates.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(aboutStates.contains(kSkipPager)) << aboutStates.join(QLatin1Char(' ')).toStdString();

        app.terminate();
        ASSERT_TRUE(app.waitForFinished(budgetMs(10000)));
        EXPECT_EQ(app.exitCode(), 0);
        tray.stop();
    }
}

} // namespace
