// label: shell
// The real program, started as users start it, on a private X server: it
// comes up with a registered project, quits through the menu and on SIGTERM
// with exit code 0 and nothing broken at teardown, never cuts a running
// archive, and a second launch hands over to the first.
#include "backup/BackupConfiguration.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"

#include "support/BackupTestSupport.h"
#include "support/HotKeyXServer.h"
#include "support/ShellXembedTray.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

using namespace wisp;
using wisp::test::waitUntil;

namespace {

QString appPath() { return QCoreApplication::applicationDirPath() + "/../wisp-backup"; }

// A project whose archive takes a while (incompressible data at the best
// level), backed up by Super+Shift+B without asking for a description.
struct SeededProject {
    QString folder;
    QString destination;
};

SeededProject seedProject(int megabytes)
{
    SeededProject seeded;
    seeded.folder = wisp::test::TestEnvironment::makeTempDir("project");
    seeded.destination = wisp::test::TestEnvironment::makeTempDir("archives");
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < megabytes; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        wisp::test::writeFile(seeded.folder + QString("/data%1.bin").arg(i), chunk);
    }
    BackupConfiguration config = wisp::test::configurationWithoutExclusions();
    config.alwaysAskForDescription = false;
    config.destinationPath = seeded.destination;
    config.compressionLevel = CompressionLevel::best;
    config.hotKeyEnabled = true;
    config.hotKeyKeyCode = 11; // B
    config.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    DataManager::shared().addProject("Quit Test", seeded.folder, std::nullopt, config);
    const QString folder = seeded.folder;
    EXPECT_TRUE(waitUntil([folder] {
        for (const ProjectPtr& p : DataManager::shared().projects())
            if (p->path == folder)
                return true;
        return false;
    }));
    // The program opens the same store: let go of it here.
    DataManager::resetForTesting();
    PermissionManager::resetForTesting();
    PersistenceController::resetForTesting();
    return seeded;
}

class RunningApp {
public:
    explicit RunningApp(const QByteArray& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLocal8Bit(display));
        env.remove("QT_QPA_PLATFORM");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(env);
        process.start(appPath(), {});
    }
    ~RunningApp()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(wisp::test::budgetMs(5000));
        }
    }
    // Reads what arrived on stdout and stderr so far.
    QString out()
    {
        stdoutText += QString::fromUtf8(process.readAllStandardOutput());
        return stdoutText;
    }
    QString err()
    {
        stderrText += QString::fromUtf8(process.readAllStandardError());
        return stderrText;
    }
    bool waitForOutput(const QString& text, int timeoutMs = 20000)
    {
        return waitUntil([&] { return out().contains(text); }, timeoutMs);
    }
    // Ends cleanly: exit code 0, and no complaint from Qt or the C++ runtime
    // on the way out.
    void expectCleanExit(int timeoutMs = 30000)
    {
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs))
            << out().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << err().toStdString();
        static const QRegularExpression complaint(
            "QObject::|QSocketNotifier|QBasicTimer|QSqlDatabase|QThread|terminate called|Assertion|Segmentation|"
            "destroyed while|still in use");
        EXPECT_FALSE(err().contains(complaint)) << err().toStdString();
    }

    QProcess process;
    QString stdoutText;
    QString stderrText;
};

bool xServerReady(const wisp::test::HotKeyXServer& server)
{
    return wisp::test::HotKeyXServer::wanted() && server.isPrivate() && server.xdotool({"version"});
}

} // namespace

TEST(ShellProcess, QuitNeverCutsTheRunningArchive)
{
    if (!QFile::exists(appPath()))
        GTEST_SKIP() << "no wisp-backup next to the tests";
    wisp::test::HotKeyXServer server;
    if (!xServerReady(server))
        GTEST_SKIP() << "no private X server or xdotool";
    const SeededProject project = seedProject(48);

    RunningApp app(server.display());
    ASSERT_TRUE(app.waitForOutput("Backup schedule started")) << app.out().toStdString();
    ASSERT_TRUE(app.waitForOutput("Registered hotkey for project: ")) << app.out().toStdString();
    ASSERT_TRUE(server.xdotool({"key", "super+shift+b"}));
    ASSERT_TRUE(app.waitForOutput("Starting zip backup: ")) << app.out().toStdString();
    ::kill(app.process.processId(), SIGTERM);

    app.expectCleanExit(120000);
    if (qEnvironmentVariableIsSet("WISP_DUMP")) { std::printf("%s\n--stderr--\n%s\n", qPrintable(app.out()), qPrintable(app.err())); }
    // The signal came while the archive was being written; the quit waited.
    EXPECT_TRUE(app.out().contains("Waiting for the running backup or restore to finish before quitting"))
        << app.out().toStdString();
    EXPECT_TRUE(app.out().contains("Zip backup completed successfully: ")) << app.out().toStdString();
    const QStringList archives = QDir(project.destination).entryList(QDir::Files);
    ASSERT_EQ(archives.size(), 1) << archives.join(", ").toStdString();
    EXPECT_TRUE(archives.first().endsWith(".zip"));
    const auto listing = wisp::test::listWith7z(project.destination + "/" + archives.first());
    if (listing.ok) {
        EXPECT_EQ(listing.entries.filter(".bin").size(), 48);
    }
}

TEST(ShellProcess, MenuQuitSigtermAndASecondLaunchEndCleanly)
{
    if (!QFile::exists(appPath()))
        GTEST_SKIP() << "no wisp-backup next to the tests";
    wisp::test::HotKeyXServer server;
    if (!xServerReady(server))
        GTEST_SKIP() << "no private X server or xdotool";
    seedProject(1);

    {
        // No tray on this server: the popover is a window from the start.
        RunningApp app(server.display());
        ASSERT_TRUE(app.waitForOutput("Restored 0 security-scoped bookmarks")) << app.out().toStdString();
        const QString shots = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            wisp::test::spinEventLoop(500); // the program paints in its own process, unseen from here
            EXPECT_TRUE(wisp::test::grabXScreen(server.display(), shots + "/x11-no-tray-window.png"));
        }

        // A second launch hands over to the first and leaves at once.
        RunningApp second(server.display());
        second.expectCleanExit(10000);
        EXPECT_EQ(app.process.state(), QProcess::Running);

        ::kill(app.process.processId(), SIGTERM);
        app.expectCleanExit();
    }
    {
        RunningApp app(server.display());
        ASSERT_TRUE(app.waitForOutput("Restored 0 security-scoped bookmarks")) << app.out().toStdString();
        // The header's "⋯" button, 20 px in from the right, then its last
        // entry, Quit; asked of the X server until the window is up.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLocal8Bit(server.display()));
        QMap<QString, int> geometry;
        waitUntil(
            [&] {
                QProcess search;
                search.setProcessEnvironment(env);
                search.start("xdotool",
                             {"search", "--onlyvisible", "--name", "^Wisp Backup$", "getwindowgeometry", "--shell"});
                if (!search.waitForFinished(wisp::test::budgetMs(5000)))
                    return false;
                geometry.clear();
                for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split('\n'))
                    geometry[line.section('=', 0, 0)] = line.section('=', 1).toInt();
                return geometry.value("WIDTH") > 700;
            },
            10000);
        ASSERT_GT(geometry.value("WIDTH"), 700);
        const int x = geometry.value("X") + geometry.value("WIDTH") - 20 - 11;
        const int y = geometry.value("Y") + 36;
        ASSERT_TRUE(server.xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"}));
        wisp::test::spinEventLoop(400); // the menu opens in the program's own process, unseen from here
        ASSERT_TRUE(server.xdotool({"key", "Up", "Return"}));
        app.expectCleanExit();
    }
}
