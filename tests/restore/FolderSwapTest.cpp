// label: restore
#include "restore/FolderSwap.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs swapFolderContents on a small project folder and an incoming folder, and checks what ends
// up where, both when the swap works and when a step of it fails. The swap sets the old top-level
// items aside, moves the incoming ones in, carries kept entries from inside replaced folders over,
// and then removes what was set aside. Each test changes the two trees first and calls request()
// afterwards, because the request lists the incoming names at that moment. Failures come from
// replacement file operations handed to the swap.
class FolderSwapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = TestEnvironment::makeTempDir("swap");
        target = base + "/App";
        incoming = base + "/incoming";
        makeTree(target, {"old.txt", "src/", "src/main.c", "src/node_modules/", "src/node_modules/dep.js",
                          "node_modules/", "node_modules/lib.js", ".git/", ".git/HEAD", "backups/", "backups/a.zip"});
        makeTree(incoming, {"new.txt", "src/", "src/main.c", "src/util.c"});
        writeFile(incoming + "/src/main.c", "restored");
    }

    FolderSwapRequest request() const
    {
        FolderSwapRequest r;
        r.target = target;
        r.incoming = incoming;
        r.incomingNames = QDir(incoming).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Only the last part of the path is compared, so src/node_modules is kept just as the
        // top-level node_modules is.
        r.keepExisting = [](const QString& relative) {
            const QString name = relative.section('/', -1);
            return name == "node_modules" || name == ".git";
        };
        // Only the zip is named, yet the whole backups folder holding it has to stay in place.
        r.protectedPaths = {target + "/backups/a.zip"};
        return r;
    }

    QString target;
    QString incoming;
};

TEST_F(FolderSwapTest, ReplacesContentsKeepingExcludedAndProtectedEntries)
{
    const FolderSwapResult result = swapFolderContents(request());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The old items are set aside under a name with this prefix, and none of it may remain after a
    // clean swap.
    EXPECT_EQ(treeFingerprint(target).join('\n').count(".restore_previous_"), 0);
    const QStringList names = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(names, QStringList({".git", "backups", "new.txt", "node_modules", "src"}));
    EXPECT_EQ(readFile(target + "/src/main.c"), QByteArray("restored"));
    EXPECT_TRUE(QFile::exists(target + "/src/util.c"));
    // Second level: kept entries are carried into the incoming folder.
    EXPECT_TRUE(QFile::exists(target + "/src/node_modules/dep.js"));
    EXPECT_TRUE(QFile::exists(target + "/node_modules/lib.js"));
    EXPECT_TRUE(QFile::exists(target + "/backups/a.zip"));
    EXPECT_FALSE(QFile::exists(target + "/old.txt"));
}

TEST_F(FolderSwapTest, AnIncomingEntryReplacesAKeptOneOfTheSameName)
{
    // The incoming folder wins over the keep rule and replaces the old one whole. The two are not
    // merged, so lib.js goes.
    makeTree(incoming, {"node_modules/", "node_modules/other.js"});
    ASSERT_TRUE(swapFolderContents(request()).ok());
    EXPECT_TRUE(QFile::exists(target + "/node_modules/other.js"));
    EXPECT_FALSE(QFile::exists(target + "/node_modules/lib.js"));
}

TEST_F(FolderSwapTest, AKeptEntryWhoseFolderBecameAFileIsLeftAsideNotRemoved)
{
    // With src now a file, the kept src/node_modules has no folder to be carried into. The swap
    // still succeeds and reports through leftover where the entry was left.
    QDir(incoming + "/src").removeRecursively();
    writeFile(incoming + "/src", "now a file");
    const FolderSwapResult result = swapFolderContents(request());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readFile(target + "/src"), QByteArray("now a file"));
    ASSERT_FALSE(result.leftover.isEmpty());
    EXPECT_TRUE(QFile::exists(result.leftover + "/src/node_modules/dep.js"));
}

TEST_F(FolderSwapTest, AProtectedEntryStaysAndTheIncomingOneOfItsNameIsSkipped)
{
    // Protection is stronger than the keep rule: here the incoming folder gives way, is not merged
    // in, and is named in skippedNames.
    makeTree(incoming, {"backups/", "backups/old.zip"});
    const FolderSwapResult result = swapFolderContents(request());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.skippedNames, QStringList{"backups"});
    EXPECT_TRUE(QFile::exists(target + "/backups/a.zip"));
    EXPECT_FALSE(QFile::exists(target + "/backups/old.zip"));
}

TEST_F(FolderSwapTest, AnyFailedMoveLeavesBothFoldersAsTheyWere)
{
    const QStringList before = treeFingerprint(target, true);
    const QStringList incomingBefore = treeFingerprint(incoming, true);
    // Every rename of the swap in turn: setting aside (1-2), moving in (3-4),
    // carrying the kept second-level entry over (5).
    for (int at = 1; at <= 5; ++at) {
        // A new object for each round, so that the counting of renames starts again from one.
        FailingSwapOperations ops;
        ops.failRenameAt = at;
        const FolderSwapResult result = swapFolderContents(request(), ops);
        EXPECT_FALSE(result.ok()) << at;
        EXPECT_TRUE(result.restored) << at;
        EXPECT_EQ(result.status, at <= 2 ? FolderSwapResult::Status::SetAsideFailed
                                         : FolderSwapResult::Status::MoveInFailed)
            << at;
        // These checks also guard the next round, which starts from the same two folders and
        // relies on the failed swap having been undone.
        EXPECT_EQ(treeFingerprint(target, true), before) << at;
        EXPECT_EQ(treeFingerprint(incoming, true), incomingBefore) << at;
    }
    FailingSwapOperations noFolder;
    // Failing to make a folder counts as a failure to set aside, and the target must be unchanged.
    noFolder.failMakeDirectory = true;
    EXPECT_EQ(swapFolderContents(request(), noFolder).status, FolderSwapResult::Status::SetAsideFailed);
    EXPECT_EQ(treeFingerprint(target, true), before);
}

TEST_F(FolderSwapTest, OldContentsThatCannotBeRemovedAreReportedNotLost)
{
    class NoRemoval : public SwapFileOperations {
    public:
        // Only the removal is replaced; the other operations are the inherited ones, so the swap
        // gets as far as its final cleanup.
        bool removeRecursively(const QString&, QString* error) override
        {
            *error = "busy";
            return false;
        }
    } ops;
    const FolderSwapResult result = swapFolderContents(request(), ops);
    // The new contents are already in place by then, so a failed cleanup does not make the swap a
    // failure.
    EXPECT_TRUE(result.ok());
    ASSERT_FALSE(result.leftover.isEmpty());
    EXPECT_TRUE(QFile::exists(result.leftover + "/old.txt"));
    // The mask covers the group and other permission bits, so only the owner may have access to
    // the old contents left behind.
    EXPECT_EQ(QFileInfo(result.leftover).permissions() & 0x0077, QFileDevice::Permissions());
}

} // namespace
