// label: restore
#include "restore/RestoreJob.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>

using namespace wisp;
using namespace wisp::test;

namespace {

using Outcome = RestoreJobOutcome;

// An extractor that lays out `paths` (see makeTree) in the destination,
// without an archive.
RestoreExtractor laysOut(const QStringList& paths)
{
    // The list is captured by value because the extractor runs long after the call that made it.
    // The archive path, password and progress callback are ignored, and success is always
    // reported.
    return [paths](const QString&, const QString& destination, const std::optional<QString>&,
                   const RestoreArchiveAccess::Progress&) {
        makeTree(destination, paths);
        return RestoreArchiveAccess::Outcome{true, {}};
    };
}

class RestoreJobTest : public ::testing::Test {
protected:
    // The table tests also call this by hand at the start of each case, so it has to rebuild
    // everything a case can change.
    void SetUp() override
    {
        base = TestEnvironment::makeTempDir("restore-job");
        folder = base + "/App";
        // `old.txt` and `src/old.c` are there to be replaced, `node_modules` to be kept by a rule,
        // and the archive in `backups` to be kept by its path.
        makeTree(folder, {"old.txt", "src/", "src/old.c", "node_modules/", "node_modules/x.js", "backups/",
                          "backups/App_1.zip"});
        // Starting from a fresh request drops the password, layout, extractor and file operations
        // set by the case before.
        request = RestoreJobRequest();
        request.archive = base + "/App_1.zip";
        request.target = folder;
        // These names decide about unwrapping when the request has no layout.
        request.projectFolderNames = {"App"};
    }

    // The folder's entries a restore leaves behind only when it goes wrong.
    QStringList scratchLeft() const
    {
        // The scratch names start with a dot, so without the Hidden flag this list would be empty
        // even when something was left behind.
        return QDir(folder).entryList({".restore_*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QString base, folder;
    RestoreJobRequest request;
};

TEST_F(RestoreJobTest, ASnapshotReplacesTheContentsButWhatItCouldNotHoldStays)
{
    const QString source = TestEnvironment::makeTempDir("source") + "/App";
    makeTree(source, {"main.c", "src/", "src/new.c"});
    // Keeping the parent puts everything under `App/` in the archive. With the root layout that
    // folder is unwrapped, so `App/main.c` must land as `main.c`.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(request.archive, source, /*keepParentDirectory=*/true));
    request.layout = ArchiveLayout::root;
    // The rule is given paths relative to the project folder. Saying yes to `node_modules` keeps
    // the files in it too.
    request.keepExisting = [](const QString& relativePath) { return relativePath == "node_modules"; };
    // The rule above does not cover `backups`, so this full path is what saves the archive in it.
    request.protectedPaths = {folder + "/backups/App_1.zip"};
    // No entry has the number -1, so a value of 0 or more at the end proves that progress was
    // reported.
    qint64 lastReported = -1;
    request.progress = [&](qint64 entryNumber, qint64) { lastReported = entryNumber; };

    EXPECT_EQ(RestoreJob(request).run(), Outcome::Restored);

    EXPECT_EQ(readFile(folder + "/main.c"), readFile(source + "/main.c"));
    EXPECT_TRUE(QFile::exists(folder + "/src/new.c"));
    EXPECT_FALSE(QFile::exists(folder + "/old.txt"));
    // `src` exists on both sides. The old file in it must go, which shows that the folder is
    // replaced and not merged.
    EXPECT_FALSE(QFile::exists(folder + "/src/old.c"));
    EXPECT_TRUE(QFile::exists(folder + "/node_modules/x.js"));
    EXPECT_TRUE(QFile::exists(folder + "/backups/App_1.zip"));
    EXPECT_FALSE(QFile::exists(folder + "/App"));
    EXPECT_GE(lastReported, 0);
    EXPECT_EQ(scratchLeft(), QStringList());
}

TEST_F(RestoreJobTest, TheStoredPasswordIsTriedOnceAfterAFailureWhenNoneWasTyped)
{
    struct Case {
        const char* name;
        std::optional<QString> typed;
        std::optional<QString> stored;
        Outcome outcome;
        QStringList tried; // "-" for no password
    };
    // With nothing typed, the first try has no password and the stored one follows, giving "-" and
    // then "right". A typed password gets a single try: with "wrong" typed and "right" stored, the
    // job fails without turning to the stored one.
    const QList<Case> cases = {
        {"stored opens it", std::nullopt, QString("right"), Outcome::Restored, {"-", "right"}},
        {"typed one opens it", QString("right"), QString("wrong"), Outcome::Restored, {"right"}},
        {"typed one is wrong", QString("wrong"), QString("right"), Outcome::ExtractionFailed, {"wrong"}},
        {"stored one is wrong", std::nullopt, QString("wrong"), Outcome::ExtractionFailed, {"-", "wrong"}},
        {"none stored", std::nullopt, std::nullopt, Outcome::ExtractionFailed, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Each SetUp builds the tree anew, so the fingerprint belongs to this case and must be
        // taken after it.
        const QStringList before = treeFingerprint(folder, true);
        QStringList tried;
        request.password = c.typed;
        request.storedPassword = c.stored;
        // A failed try leaves a partial file behind, as a full disk would.
        request.extractor = [&tried](const QString&, const QString& destination,
                                     const std::optional<QString>& password, const RestoreArchiveAccess::Progress&) {
            tried << password.value_or("-");
            // An empty optional also differs from "right", so a try without a password fails here
            // just as a wrong one does.
            if (password != QString("right")) {
                writeFile(destination + "/partial.bin", "p");
                return RestoreArchiveAccess::Outcome{false, ZipError::posix(ENOSPC)};
            }
            makeTree(destination, {"restored.txt"});
            return RestoreArchiveAccess::Outcome{true, {}};
        };

        EXPECT_EQ(RestoreJob(request).run(), c.outcome);

        EXPECT_EQ(tried, c.tried);
        // Matters most in the first case, where a failed try is followed by a good one: the
        // leftovers of the first must not be moved in with the files of the second.
        EXPECT_FALSE(QFile::exists(folder + "/partial.bin"));
        if (c.outcome == Outcome::Restored)
            EXPECT_TRUE(QFile::exists(folder + "/restored.txt"));
        else
            EXPECT_EQ(treeFingerprint(folder, true), before);
        EXPECT_EQ(scratchLeft(), QStringList());
    }
}

TEST_F(RestoreJobTest, OnlyASingleTopFolderTheLayoutWrapsIsUnwrapped)
{
    const QString outside = TestEnvironment::makeTempDir("outside");
    makeTree(outside, {"secret.txt"});
    // Stands for an archive whose single top entry is a link named like the project and leading to
    // a folder elsewhere.
    const RestoreExtractor linkToOutside = [outside](const QString&, const QString& destination,
                                                     const std::optional<QString>&,
                                                     const RestoreArchiveAccess::Progress&) {
        QFile::link(outside, destination + "/App");
        return RestoreArchiveAccess::Outcome{true, {}};
    };
    struct Case {
        const char* name;
        std::optional<ArchiveLayout> layout;
        RestoreExtractor extractor;
        QString expected; // a path in the folder afterwards
    };
    // With the root layout a lone top folder is unwrapped whatever its name, and with the relative
    // layout it stays even when it is called `App`. Without a layout the name decides. `App` with
    // no slash is a file, so there is nothing to unwrap, and two top folders both stay.
    const QList<Case> cases = {
        {"root layout, any name", ArchiveLayout::root, laysOut({"Other/", "Other/a.txt"}), "a.txt"},
        {"root layout beside macOS leftovers", ArchiveLayout::root,
         laysOut({"Other/", "Other/a.txt", "__MACOSX/", "__MACOSX/._a", ".DS_Store"}), "a.txt"},
        {"relative layout keeps a project item", ArchiveLayout::relative, laysOut({"App/", "App/a.txt"}),
         "App/a.txt"},
        {"no layout, the project's name", std::nullopt, laysOut({"App/", "App/a.txt"}), "a.txt"},
        {"no layout, another name", std::nullopt, laysOut({"Other/", "Other/a.txt"}), "Other/a.txt"},
        {"a single file", ArchiveLayout::root, laysOut({"App"}), "App"},
        {"two top folders", ArchiveLayout::root, laysOut({"a/", "a/x", "b/", "b/y"}), "b/y"},
        // Unwrapping a link would empty the folder it leads to into the project.
        {"a link to a folder", ArchiveLayout::root, linkToOutside, "App/secret.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        request.layout = c.layout;
        request.extractor = c.extractor;

        EXPECT_EQ(RestoreJob(request).run(), Outcome::Restored);

        // This check follows links, so `App/secret.txt` is found through the restored link.
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + c.expected));
        EXPECT_FALSE(QFile::exists(folder + "/old.txt"));
        EXPECT_FALSE(QFile::exists(folder + "/__MACOSX"));
        EXPECT_EQ(scratchLeft(), QStringList());
    }
    // `folder` still belongs to the last case here, so the link case has to stay at the end of the
    // table.
    EXPECT_TRUE(QFileInfo(folder + "/App").isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/secret.txt"));
}

TEST_F(RestoreJobTest, AFailureLeavesTheFolderExactlyAsItWas)
{
    // The second rename into or out of `match` fails.
    auto failingSecondRename = [](const char* match) {
        // Failing at the second rename means that one entry has already moved when the error
        // comes. The job then has something to undo, which a failure at the first would not show.
        FailingSwapOperations ops;
        ops.renameMatch = match;
        ops.failRenameAt = 2;
        return ops;
    };
    // Here the old entries are being moved out of the way, and the one already moved must come
    // back.
    FailingSwapOperations setAside = failingSecondRename(".restore_previous_");
    // Here the old entries are already set aside and one new file is in place, so undoing has to
    // remove `a.txt` and bring the old contents back.
    FailingSwapOperations moveIn = failingSecondRename(".restore_extract_");
    FailingSwapOperations noScratch;
    noScratch.failMakeDirectory = true;
    struct Case {
        const char* name;
        QStringList extracted;
        FailingSwapOperations* ops;
        Outcome outcome;
    };
    // Hidden entries and macOS leftovers do not count as contents, and an empty `App/` leaves
    // nothing once unwrapped, so these cases are refused by validation. The two rename cases
    // extract two files so that there is a second one to fail on.
    const QList<Case> cases = {
        {"only hidden entries", {".env", ".git/", ".git/HEAD"}, nullptr, Outcome::ValidationFailed},
        {"only macOS leftovers", {"__MACOSX/", "__MACOSX/._a", ".DS_Store"}, nullptr, Outcome::ValidationFailed},
        {"an empty archive", {}, nullptr, Outcome::ValidationFailed},
        {"an empty wrapper", {"App/"}, nullptr, Outcome::ValidationFailed},
        {"no scratch folder", {"a.txt"}, &noScratch, Outcome::ExtractionFailed},
        {"cannot set aside", {"a.txt", "b.txt"}, &setAside, Outcome::PermissionDenied},
        {"cannot move in", {"a.txt", "b.txt"}, &moveIn, Outcome::ExtractionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QStringList before = treeFingerprint(folder, true);
        request.layout = ArchiveLayout::root;
        request.extractor = laysOut(c.extracted);
        request.fileOperations = c.ops;

        EXPECT_EQ(RestoreJob(request).run(), c.outcome);

        EXPECT_EQ(treeFingerprint(folder, true), before);
        EXPECT_EQ(scratchLeft(), QStringList());
    }

    // The failing operations of the last case are dropped here, so the missing folder is the one
    // thing wrong. The job must report it and not create the folder.
    SetUp();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    request.extractor = laysOut({"a.txt"});
    EXPECT_EQ(RestoreJob(request).run(), Outcome::FolderMissing);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
