// label: activity
#include "platform/linux/PsProcessList.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace wisp;

namespace {
// Writes the body as a shell script into a new temporary folder and returns its path, so that a
// test can use it in place of ps. The owner's execute permission is set because PsProcessList runs
// the path as a program.
QString script(const QByteArray& body)
{
    const QString path = wisp::test::TestEnvironment::makeTempDir() + QStringLiteral("/fake-ps");
    EXPECT_TRUE(wisp::test::writeFile(path, "#!/bin/sh\n" + body));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

TEST(ActivityDetectionProcessList, ListsRunningCommandNamesWithoutHeader)
{
    PsProcessList ps;
    const auto names = ps.runningProcessNames();
    ASSERT_TRUE(names);
    // The kernel's own name for this test process, one name that must be in the list whatever else
    // is running.
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_TRUE(names->contains(QString::fromLocal8Bit(comm.readAll()).trimmed()));
    EXPECT_FALSE(names->contains(QStringLiteral("COMMAND")));
    for (const QString& n : *names)
        EXPECT_EQ(n, n.trimmed());
}

TEST(ActivityDetectionProcessList, FailuresAndTimeLimit)
{
    // A lister that cannot be started gives no value at all, while the later cases give a value
    // that may be an empty list.
    EXPECT_FALSE(PsProcessList(QStringLiteral("/nonexistent/ps")).runningProcessNames());

    // Output on both channels, blank lines dropped.
    auto names = PsProcessList(script("echo vim; echo; echo oops >&2; echo ' bash '\n")).runningProcessNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{QStringLiteral("vim"), QStringLiteral("bash")}));

    // Output that is not UTF-8 gives nothing this time.
    names = PsProcessList(script("printf 'vim\\n\\377\\376\\n'\n")).runningProcessNames();
    ASSERT_TRUE(names);
    // The bytes 0xFF 0xFE cannot occur in UTF-8, and they cost the whole output: the readable
    // "vim" before them is dropped too.
    EXPECT_TRUE(names->isEmpty());

    // A hanging lister is stopped at the time limit.
    QElapsedTimer t;
    t.start();
    // With exec, sleep takes over the shell's process, so stopping that process leaves no child
    // behind holding the output open. The "vim" printed before the limit is discarded.
    names = PsProcessList(script("echo vim; exec sleep 30\n"), 300).runningProcessNames();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->isEmpty());
    EXPECT_LT(t.elapsed(), wisp::test::budgetMs(5000));
}
