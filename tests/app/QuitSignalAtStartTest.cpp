// label: sanitizer_runs
// A quit signal in the first moments of the real program (a session logging
// out as the app starts) ends it as cleanly as a later one: exit code 0, its
// single-instance lock and its socket gone, so the next start is not taken
// for a second launch.
#include "platform/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace wisp;
using namespace wisp::test;

namespace {

// The real program in a profile of its own, without a display or a session
// bus (offscreen), so nothing slows its start but its own work.
struct Profile {
    QString root = TestEnvironment::makeTempDir("quit-at-start");
    // Where this process's own folders put them, moved into the profile.
    QString lock = root + "/data/" +
                   QDir(qEnvironmentVariable("XDG_DATA_HOME")).relativeFilePath(SingleInstance::defaultLockFilePath());
    QString socket = root + "/runtime/" + QFileInfo(SingleInstance::defaultServerName()).fileName();

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_STATE_HOME", root + "/state");
        env.insert("XDG_RUNTIME_DIR", root + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }
};

} // namespace

TEST(QuitSignalAtStart, SigtermAtAnyMomentOfTheStartEndsTheAppCleanly)
{
    const QString exe = QCoreApplication::applicationDirPath() + "/../wisp-backup";
    if (!QFile::exists(exe))
        GTEST_SKIP() << "no wisp-backup next to the tests";
    const struct {
        const char* when;
        std::function<bool(const Profile&)> reached; // polled as tightly as the event loop allows
        int thenMs;
    } cases[] = {
        {"as the lock file appears", [](const Profile& p) { return QFile::exists(p.lock); }, 0},
        {"as the socket appears", [](const Profile& p) { return QFile::exists(p.socket); }, 0},
        {"a second after the socket appears", [](const Profile& p) { return QFile::exists(p.socket); }, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const Profile profile;
        for (const char* folder : {"/home", "/runtime"})
            ASSERT_TRUE(QDir().mkpath(profile.root + folder));
        QFile::setPermissions(profile.root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess app;
        app.setProcessEnvironment(profile.environment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(exe, {});
        ASSERT_TRUE(app.waitForStarted(budgetMs(10000)));
        ASSERT_TRUE(waitUntil([&] { return c.reached(profile) || app.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAll().toStdString();
        if (c.thenMs > 0)
            QThread::msleep(c.thenMs);
        ::kill(pid_t(app.processId()), SIGTERM);

        const bool ended = app.waitForFinished(budgetMs(20000));
        const std::string output = app.readAll().toStdString();
        if (!ended)
            app.kill();
        ASSERT_TRUE(ended) << "still running after SIGTERM\n" << output;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(app.exitCode(), 0) << output;
        EXPECT_FALSE(QFile::exists(profile.lock)) << "the lock was left behind";
        EXPECT_FALSE(QFile::exists(profile.socket)) << "the socket was left behind";
    }
}
