// label: sanitizer_runs
// However a test program runs (under ctest one test at a time, or alone with
// all its tests), the programs a page, a mail link or a folder would be handed
// to are the test process's stand-ins: each refuses, and the call is noted
// for the test that made it.
#include "support/OpenerGuard.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace wisp::test;

TEST(StandInOpeners, EachOpenerFoundOnThePathRefusesAndIsNoted)
{
    const QString standIns = TestEnvironment::root() + QStringLiteral("/openers");
    const char* const openers[] = {"xdg-open", "xdg-email", "gio", "sensible-browser", "x-www-browser", "firefox"};
    QStringList expected;
    for (const char* name : openers) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // Never run one that is not the stand-in.
        ASSERT_EQ(QFileInfo(found).absolutePath(), standIns) << name;
        const QString page = QStringLiteral("https://example.invalid/") + QString::fromLatin1(name);
        QProcess opener;
        opener.start(found, {page});
        ASSERT_TRUE(opener.waitForFinished(budgetMs(10000))) << name;
        EXPECT_EQ(opener.exitCode(), 3) << name;
        EXPECT_TRUE(opener.readAllStandardError().contains("may not open a real browser")) << name;
        expected << QString::fromLatin1(name) + QLatin1Char(' ') + page;
    }
    EXPECT_EQ(OpenerGuard::takeCalls(), expected);
    EXPECT_TRUE(OpenerGuard::takeCalls().isEmpty()) << "a call is noted once";
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("BROWSER"));
}
