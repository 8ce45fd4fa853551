// label: schedule
// Git commit watching on real repositories in temporary folders, and git runs
// that fail, hang or say a lot.
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "platform/linux/ProcessGitRunner.h"
#include "triggers/GitCommitWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Turns the asynchronous query into a plain return value by running the event loop until the
// callback comes. An empty result means that no hash was found; a callback that never comes fails
// the test as well.
std::optional<QString> currentHash(GitCommitWatcher& watcher)
{
    std::optional<QString> result;
    bool done = false;
    watcher.currentCommitHash([&](const std::optional<QString>& hash) {
        result = hash;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
    return result;
}

// Does the same for the commit description. The wait is longer because one description may need
// several git runs, one after another, each with its own time limit.
std::optional<QString> describe(const QString& repo, GitRunner& git, int timeoutMs = kGitTimeoutMs)
{
    QObject context;
    std::optional<QString> result;
    bool done = false;
    commitDescription(repo, git, timeoutMs, &context, [&](const std::optional<QString>& text) {
        result = text;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
    return result;
}

// A started watcher together with a count of its reports. The constructor returns once the watcher
// is idle, so a test can commit straight away.
struct Watch {
    int changes = 0;
    std::unique_ptr<GitCommitWatcher> watcher;

    explicit Watch(const QString& repo, GitRunner* git = nullptr)
    {
        // The callback keeps a pointer to this Watch, so the object must stay where it was built
        // while the watcher lives.
        watcher = std::make_unique<GitCommitWatcher>(repo, [this] { ++changes; }, git);
        watcher->start();
        // Without this wait a commit made by the test could land before the starting hash is read,
        // and would then be taken for the starting commit.
        EXPECT_TRUE(waitUntil([this] { return watcher->isIdle(); }));
    }
    // Lets file events arrive and be handled. For proving that no report
    // comes: a file event leaves nothing to wait for before it arrives.
    void settle(int ms = 600)
    {
        spinEventLoop(ms);
        // An event may have started a git run just before the time was up; its result has to be in
        // before the count is read.
        EXPECT_TRUE(waitUntil([this] { return watcher->isIdle(); }));
    }
};

} // namespace

TEST(GitCommitWatcher, ACommitIsReportedOnceAndTheStartingCommitNever)
{
    const QString repo = makeGitRepository(1);
    const QString first = runGitSync(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")})->trimmed();
    Watch watch(repo);
    EXPECT_TRUE(watch.watcher->isWatching());
    EXPECT_EQ(watch.watcher->lastCommitHash(), first);
    // Gives a false report of the starting commit time to appear.
    watch.settle();
    EXPECT_EQ(watch.changes, 0);

    const QString second = commitFile(repo, QStringLiteral("b.txt"), QStringLiteral("Second"));
    EXPECT_TRUE(waitUntil([&] { return watch.changes == 1; }));
    // The count has already reached 1; this wait is for a second report of the same commit.
    watch.settle();
    EXPECT_EQ(watch.changes, 1);
    EXPECT_EQ(watch.watcher->lastCommitHash(), second);

    // A new branch at HEAD changes the reference folder, not the commit.
    runGitSync(repo, {QStringLiteral("branch"), QStringLiteral("feature")});
    watch.settle();
    EXPECT_EQ(watch.changes, 1);

    watch.watcher->stop();
    EXPECT_FALSE(watch.watcher->isWatching());
    // stop() also forgets the hash, so nothing stale is left to read.
    EXPECT_FALSE(watch.watcher->lastCommitHash());
    commitFile(repo, QStringLiteral("c.txt"), QStringLiteral("Third"));
    watch.settle();
    EXPECT_EQ(watch.changes, 1);
}

TEST(GitCommitWatcher, ARepositoryWithoutCommitsNeverReports)
{
    const QString repo = makeGitRepository(0);
    ASSERT_TRUE(isValidGitRepository(repo));
    // Set up before the watcher starts, so that a message from its very first git run is caught
    // too.
    StdoutCapture out;
    Watch watch(repo);
    EXPECT_TRUE(watch.watcher->isWatching());
    EXPECT_FALSE(watch.watcher->lastCommitHash());
    commitFile(repo, QStringLiteral("a.txt"), QStringLiteral("First"));
    // The second commit has one before it and is still not reported: a watcher that started
    // without a hash stays silent for good.
    commitFile(repo, QStringLiteral("b.txt"), QStringLiteral("Second"));
    watch.settle(800);
    EXPECT_EQ(watch.changes, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("Git command failed with status: ")));
}

TEST(GitCommitWatcher, HashSources)
{
    const QString repo = makeGitRepository(2);
    const QString head = runGitSync(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")})->trimmed();
    // Not started: reading the hash works without watching, so no report can interfere.
    GitCommitWatcher watcher(repo, [] {});
    EXPECT_EQ(watcher.readHeadCommitHash(), head);

    // Packed references: the files give nothing, git rev-parse answers.
    runGitSync(repo, {QStringLiteral("pack-refs"), QStringLiteral("--all")});
    ASSERT_FALSE(QFileInfo::exists(repo + QStringLiteral("/.git/refs/heads/main")));
    EXPECT_FALSE(watcher.readHeadCommitHash());
    // Takes the asynchronous route, which falls back to git when the files give nothing.
    EXPECT_EQ(currentHash(watcher), head);

    // A detached HEAD is read from HEAD itself.
    runGitSync(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach"),
                      QStringLiteral("HEAD~1")});
    const QString parent = runGitSync(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")})->trimmed();
    // HEAD now holds the hash itself instead of the name of a branch, so the packed references do
    // not matter.
    EXPECT_EQ(watcher.readHeadCommitHash(), parent);
}

TEST(GitCommitWatcher, OnlyFortyHexDigitsAreAHash)
{
    const QString valid = QStringLiteral("0123456789abcdefABCDEF0123456789abcdef01");
    ASSERT_EQ(valid.size(), 40);
    EXPECT_TRUE(isValidCommitHash(valid));
    EXPECT_FALSE(isValidCommitHash(valid.left(39)));
    EXPECT_FALSE(isValidCommitHash(valid + QLatin1Char('a')));
    EXPECT_FALSE(isValidCommitHash(valid.left(39) + QLatin1Char('g')));
    EXPECT_TRUE(isValidCommitHash(valid.left(38) + QChar(0xFF41) + QChar(0xFF19))); // full-width a and 9
    // The full-width g directly follows the last full-width hex letter, and the full-width colon
    // below directly follows the full-width 9, so the two lines test the upper ends of the
    // accepted ranges.
    EXPECT_FALSE(isValidCommitHash(valid.left(39) + QChar(0xFF47)));                // full-width g
    EXPECT_FALSE(isValidCommitHash(valid.left(39) + QChar(0xFF1A)));                // full-width colon
    EXPECT_FALSE(isValidCommitHash(QString()));
}

TEST(GitCommitWatcher, RepositoryTestAndMissingReferenceFolder)
{
    const QString plain = TestEnvironment::makeTempDir();
    EXPECT_FALSE(isValidGitRepository(plain));
    EXPECT_FALSE(isValidGitRepository(plain + QStringLiteral("/missing")));
    EXPECT_FALSE(isValidGitRepository(QString()));
    QDir().mkpath(plain + QStringLiteral("/.git"));
    StdoutCapture out;
    GitCommitWatcher watcher(plain, [] {});
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    // The .git folder is there but has no refs/heads in it, so start() gives up, with exactly one
    // message.
    EXPECT_EQ(out.count(QStringLiteral("Git refs directory does not exist: ") + plain + QStringLiteral("/.git/refs/heads")), 1);
}

TEST(GitCommitWatcher, WithoutAGitProgramNoWatcherReports)
{
    const QString repo = makeGitRepository(1);
    ProcessGitRunner missing(QStringLiteral("/nonexistent/bin/git"));
    EXPECT_FALSE(missing.isAvailable());
    StdoutCapture out;
    Watch watch(repo, &missing);
    EXPECT_FALSE(watch.watcher->lastCommitHash());
    // At least one, as the number of attempts to run git is not fixed.
    EXPECT_GE(out.count(QStringLiteral("Git executable not found")), 1);
    commitFile(repo, QStringLiteral("b.txt"), QStringLiteral("Second"));
    watch.settle();
    EXPECT_EQ(watch.changes, 0);
    // No description from git either; the message file still gives one.
    QFile::remove(repo + QStringLiteral("/.git/COMMIT_EDITMSG"));
    // With the message file removed, every remaining source needs git, so there is no description
    // at all.
    EXPECT_FALSE(describe(repo, missing));
}

TEST(GitCommitWatcher, DescriptionSourcesInOrder)
{
    const QString repo = makeGitRepository(0);
    commitFile(repo, QStringLiteral("a.txt"), QStringLiteral("  Add the parser  \n\nA body line"));
    GitRunner& git = GitRunner::system();
    // The first line alone, with the spaces around it removed; the body is left out.
    EXPECT_EQ(describe(repo, git), QStringLiteral("Add the parser"));

    // A blank first line: the last commit's subject.
    writeFile(repo + QStringLiteral("/.git/COMMIT_EDITMSG"), "   \nSomething else\n");
    // "Something else" on the second line is not used: once the first line is blank, the search
    // moves on from the file to git.
    EXPECT_EQ(describe(repo, git), QStringLiteral("Add the parser"));

    // The message file wins even when it is older than the last commit.
    writeFile(repo + QStringLiteral("/.git/COMMIT_EDITMSG"), "Older message\n");
    EXPECT_EQ(describe(repo, git), QStringLiteral("Older message"));

    // A commit without a message: the abbreviated hash.
    QFile::remove(repo + QStringLiteral("/.git/COMMIT_EDITMSG"));
    runGitSync(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                      QStringLiteral("--allow-empty-message"), QStringLiteral("-m"), QString()});
    // Removed a second time because the commit just made may have written the file again.
    QFile::remove(repo + QStringLiteral("/.git/COMMIT_EDITMSG"));
    const QString shortHash =
        runGitSync(repo, {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")})->trimmed();
    EXPECT_EQ(describe(repo, git), shortHash);

    // No subject but a message: its first line that is not blank.
    const QString fake = writeFakeGit(QStringLiteral(
        "case \"$3\" in\n"
        "  --pretty=%s) printf '  \\n' ;;\n"
        "  --pretty=%B) printf '\\n   \\n  Body first  \\nsecond\\n' ;;\n"
        "  *) exit 1 ;;\n"
        "esac"));
    // The script answers by its third argument. The subject is blank, so the full message is asked
    // for, whose first two lines are blank too; the third gives "Body first" once trimmed. Any
    // other request fails, so the text cannot come from a later source.
    ProcessGitRunner scripted(fake);
    EXPECT_EQ(describe(repo, scripted), QStringLiteral("Body first"));
}

TEST(GitCommitWatcher, AHungGitIsKilledAtItsTimeLimitWithoutBlocking)
{
    const QString repo = makeGitRepository(1);
    runGitSync(repo, {QStringLiteral("pack-refs"), QStringLiteral("--all")}); // force git rev-parse
    QFile::remove(repo + QStringLiteral("/.git/COMMIT_EDITMSG"));
    // exec makes sleep the very process that the runner started, so killing it leaves no child
    // behind.
    ProcessGitRunner hung(writeFakeGit(QStringLiteral("exec sleep 30")));
    GitCommitWatcher watcher(repo, [] {}, &hung, 300);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // At 20 ms a tick, about 15 fit into the limit of 300 ms. A blocking wait would allow next to
    // none, and asking for 5 leaves room for a slow machine.
    ticker.start(20);
    StdoutCapture out;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(currentHash(watcher));
    EXPECT_LT(elapsed.elapsed(), budgetMs(5000));
    EXPECT_GE(ticks, 5); // the event loop kept running meanwhile
    EXPECT_EQ(out.count(QStringLiteral("Git command timed out")), 1);

    elapsed.restart();
    EXPECT_FALSE(describe(repo, hung, 300)); // three git sources, each cut off
    // Three runs of 300 ms make about 0.9 seconds, far below the 30 seconds of a single sleep.
    EXPECT_LT(elapsed.elapsed(), budgetMs(8000));
}

TEST(GitCommitWatcher, LongOutputOnBothPipesIsRead)
{
    const QString repo = makeGitRepository(1);
    QFile::remove(repo + QStringLiteral("/.git/COMMIT_EDITMSG"));
    // Two megabytes on standard error before a long subject on standard output.
    ProcessGitRunner chatty(writeFakeGit(QStringLiteral(
        "head -c 2000000 /dev/zero | tr '\\0' e >&2\n"
        "head -c 1000000 /dev/zero | tr '\\0' s\n"
        "echo")));
    // A pipe holds far less than two megabytes. If standard error were not read meanwhile, the
    // script would block there and never get to its subject, and the run would end at the time
    // limit.
    const std::optional<QString> text = describe(repo, chatty, 10000);
    ASSERT_TRUE(text);
    // The newline from the final echo is not counted, and no part of the subject is lost or mixed
    // with the error text.
    EXPECT_EQ(text->size(), 1000000);
}
