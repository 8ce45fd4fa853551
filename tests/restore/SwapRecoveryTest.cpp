// label: engine
// A restore's folder swap killed at any step is put right afterwards: the
// folder holds exactly its old contents or exactly the snapshot's, and no
// leftovers. The swap runs in a child process that SIGKILLs itself at a step.
#include "restore/FolderSwap.h"
#include "util/BackgroundWorker.h"
#include "util/SwapJournal.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/KillingSwapOperations.h"
#include "support/RestoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

const QString kScratch = QStringLiteral(".restore_extract_TEST");

// The project folder with the snapshot extracted into its scratch folder.
QString makeProject(const QString& parent)
{
    const QString target = parent + "/proj";
    writeFile(target + "/a.txt", "old a");
    writeFile(target + "/src/main.c", "old main");
    writeFile(target + "/src/.env", "kept secret");
    writeFile(target + "/node_modules/pkg/index.js", "kept module");
    writeFile(target + "/docs/old.md", "old doc");
    writeFile(target + "/" + kScratch + "/a.txt", "new a");
    writeFile(target + "/" + kScratch + "/src/main.c", "new main");
    writeFile(target + "/" + kScratch + "/src/util.c", "new util");
    writeFile(target + "/" + kScratch + "/README.md", "new readme");
    return target;
}

FolderSwapRequest requestFor(const QString& target)
{
    FolderSwapRequest request;
    request.target = target;
    request.incoming = target + "/" + kScratch;
    QDir incoming(request.incoming);
    request.incomingNames = incoming.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    request.keepExisting = [](const QString& relative) {
        return relative == QLatin1String("node_modules") || relative == QLatin1String("src/.env");
    };
    request.ignoredNames = {kScratch};
    return request;
}

QStringList withoutScratch(QStringList rows)
{
    rows.removeIf([](const QString& row) { return row.startsWith(kScratch); });
    return rows;
}

} // namespace

// The child: runs only when the parent test starts it.
TEST(SwapRecoveryChild, SwapKilledAtAStep)
{
    const QString target = qEnvironmentVariable("WISP_SWAP_TARGET");
    if (target.isEmpty())
        GTEST_SKIP() << "started by SwapRecovery.AKilledSwapIsUndoneOrFinishedAtEveryStep";
    KillingSwapOperations ops(qEnvironmentVariableIntValue("WISP_SWAP_KILL_AT"),
                          qEnvironmentVariable("WISP_SWAP_KILL_WHEN") == QLatin1String("after"));
    EXPECT_TRUE(swapFolderContents(requestFor(target), ops).ok());
}

TEST(SwapRecovery, AKilledSwapIsUndoneOrFinishedAtEveryStep)
{
    // What the folder holds before and after a swap that runs to its end.
    const QString reference = makeProject(TestEnvironment::makeTempDir());
    const QStringList before = withoutScratch(treeFingerprint(reference));
    ASSERT_TRUE(swapFolderContents(requestFor(reference)).ok());
    QDir(reference + "/" + kScratch).removeRecursively();
    const QStringList after = treeFingerprint(reference);
    ASSERT_NE(before, after);

    int undone = 0;
    int finished = 0;
    for (const QString& when : {QStringLiteral("before"), QStringLiteral("after")}) {
        for (int at = 1; at < 100; ++at) {
            const QString target = makeProject(TestEnvironment::makeTempDir());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("WISP_SWAP_TARGET", target);
            env.insert("WISP_SWAP_KILL_AT", QString::number(at));
            env.insert("WISP_SWAP_KILL_WHEN", when);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SwapRecoveryChild.*"});
            ASSERT_TRUE(child.waitForFinished(budgetMs(30000)));
            if (child.exitStatus() == QProcess::NormalExit) {
                ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
                break; // past the swap's last step
            }
            const SwapRecovery recovery = recoverInterruptedSwaps(target);
            const QStringList tree = treeFingerprint(target);
            const QString label = when + " step " + QString::number(at);
            EXPECT_TRUE(recovery.problems.isEmpty()) << label.toStdString();
            EXPECT_TRUE(tree == before || tree == after) << label.toStdString() << "\n"
                                                         << tree.join('\n').toStdString();
            EXPECT_TRUE(recovery.acted()) << label.toStdString();
            undone += tree == before;
            finished += tree == after;
            // Nothing is left to put right the next time.
            EXPECT_FALSE(recoverInterruptedSwaps(target).acted()) << label.toStdString();
        }
    }
    EXPECT_GT(undone, 4);
    EXPECT_GE(finished, 1);
}

// A folder with no interrupted swap is left alone, and the set-aside folder a
// completed swap kept on purpose (kept entries with nowhere to go) stays.
TEST(SwapRecovery, LeavesWhatNoJournalAnnounces)
{
    const QString target = TestEnvironment::makeTempDir() + "/proj";
    writeFile(target + "/a.txt", "a");
    writeFile(target + "/.restore_previous_OLD/node_modules/x", "kept on purpose");
    const QStringList tree = treeFingerprint(target);
    EXPECT_FALSE(recoverInterruptedSwaps(target).acted());
    EXPECT_EQ(treeFingerprint(target), tree);
}

// At start the registered project folders are put right, and the user is told
// once, naming the folder.
TEST(SwapRecovery, StartUpPutsProjectFoldersRightAndSaysSoOnce)
{
    const QString target = makeProject(TestEnvironment::makeTempDir());
    const QStringList before = withoutScratch(treeFingerprint(target));
    // A swap cut short after its first two moves.
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WISP_SWAP_TARGET", target);
        env.insert("WISP_SWAP_KILL_AT", "3");
        env.insert("WISP_SWAP_KILL_WHEN", "after");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SwapRecoveryChild.*"});
        ASSERT_TRUE(child.waitForFinished(budgetMs(30000)));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    FakeRestoreEnvironment env;
    auto project = std::make_shared<Project>();
    project->name = QStringLiteral("proj");
    project->path = target;
    env.projectList = {project};
    FakeNotificationCenter notifications;
    RollbackManager manager(rollbackDependencies(env, notifications));
    testing::internal::CaptureStdout();
    manager.recoverInterruptedRestores();
    ASSERT_TRUE(waitUntil([&] { return !notifications.requests.isEmpty(); }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(treeFingerprint(target), before);
    ASSERT_EQ(notifications.requests.size(), 1);
    EXPECT_TRUE(notifications.requests.first().body.contains(target));
    EXPECT_NE(out.find("was undone"), std::string::npos) << out;
    // Nothing left: a second start says nothing.
    manager.recoverInterruptedRestores();
    processPendingEvents(); // the pass starts a turn later
    BackgroundWorker::shared().waitForIdle();
    processPendingEvents(); // and reports what it found
    EXPECT_EQ(notifications.requests.size(), 1);
}
