// label: shell
#include "platform/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

using namespace wisp;
using wisp::test::TestEnvironment;
using wisp::test::waitUntil;

namespace {
// Both paths hang off the directory a test passes in. Two instances given the same one compete for
// a single lock, while separate temporary directories keep the tests apart.
QString lockPath(const QString& dir) { return dir + "/wisp-backup.lock"; }
QString socketPath(const QString& dir) { return dir + "/wisp.sock"; }
} // namespace

TEST(SingleInstance, ASecondLaunchAsksTheFirstToShowItself)
{
    const QString dir = TestEnvironment::makeTempDir("single");
    SingleInstance first(lockPath(dir), socketPath(dir));
    ASSERT_TRUE(first.tryBecomePrimary());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(lockPath(dir), socketPath(dir));
    EXPECT_FALSE(second.tryLock());
    bool answered = false;
    // askPrimaryToShow() waits for an answer that the first instance gives from this thread's
    // event loop. Asked from this thread, it would block the very loop it waits for.
    std::thread launch([&] { answered = second.askPrimaryToShow(3000); });
    // The 4000 ms here outlast the 3000 ms of the asking side, so a slow request is still seen.
    const bool gotRequest = waitUntil([&] { return shown.count() == 1; }, 4000);
    // Let the answer reach the other thread.
    waitUntil([&] { return false; }, 200);
    // `answered` is written by the other thread and may be read only after the join.
    launch.join();
    EXPECT_TRUE(gotRequest);
    EXPECT_TRUE(answered);
}

// tryLock() returns false for two different reasons, and lockHeldByAnother() tells them apart:
// only a lock that is really held means there is somebody to hand over to.
TEST(SingleInstance, ALockThatCannotBeMadeIsNotAnotherInstance)
{
    const QString dir = TestEnvironment::makeTempDir("single");
    SingleInstance first(lockPath(dir), socketPath(dir));
    ASSERT_TRUE(first.tryLock());
    SingleInstance second(lockPath(dir), socketPath(dir));
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.lockHeldByAnother());

    // A data folder that cannot hold the lock file: no instance to hand over to.
    SingleInstance nowhere("/dev/null/wisp-backup.lock", socketPath(dir));
    // /dev/null is a device and not a directory, so no file can be made below it.
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_FALSE(nowhere.lockHeldByAnother());
    EXPECT_FALSE(nowhere.lockError().isEmpty());
}

TEST(SingleInstance, NobodyAnsweringIsReported)
{
    const QString dir = TestEnvironment::makeTempDir("single");
    SingleInstance lonely(lockPath(dir), socketPath(dir));
    // Nobody listens on the socket path, so the call has to come back with false instead of
    // waiting on.
    EXPECT_FALSE(lonely.askPrimaryToShow(300));
}

TEST(SingleInstance, ALockLeftByADeadProcessIsTakenOver)
{
    const QString dir = TestEnvironment::makeTempDir("single");
    // A lock file written by a process that has ended.
    QProcess gone;
    gone.start("true");
    gone.waitForFinished();
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QFile lock(lockPath(dir));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // One value per line: process id, program name, host name. The host matters because a process
    // id means something only on its own machine.
    lock.write(QByteArray::number(deadPid) + "\nwisp-backup\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And its socket file.
    QFile stale(socketPath(dir));
    // An ordinary file is enough to occupy the path where the new primary has to listen.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(lockPath(dir), socketPath(dir));
    EXPECT_TRUE(next.tryBecomePrimary());
    SingleInstance other(lockPath(dir), socketPath(dir));
    // Shows that the takeover left a lock that is really held, and not merely a removed file.
    EXPECT_FALSE(other.tryLock());
}

// The real program: a second launch hands over to the first and ends with 0;
// SIGTERM ends the first cleanly.
TEST(SingleInstance, TheAppRunsOnce)
{
    const QString exe = QCoreApplication::applicationDirPath() + "/../wisp-backup";
    if (!QFile::exists(exe))
        GTEST_SKIP() << "no wisp-backup next to the tests";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display. Without DISPLAY and the session bus address the
    // program also keeps away from the desktop of whoever runs the tests.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until it has its lock and listens.
    const QString lock = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("wisp-backup/wisp-backup.lock");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lock); }, 10000)) << lock.toStdString();
    const QString socket = SingleInstance::defaultServerName();
    // The lock alone is not enough: the second launch can hand over only once the socket is there.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket); }, 10000)) << socket.toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(wisp::test::budgetMs(10000)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(wisp::test::budgetMs(10000)));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // A clean end takes the lock file along; one left behind would point to an end without
    // clean-up.
    EXPECT_FALSE(QFile::exists(lock));
}
