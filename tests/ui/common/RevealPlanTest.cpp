// label: projects_view
#include "ui/common/RevealPlan.h"

#include "fakes/RegistryFakes.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

using namespace wisp;
using Step = RevealPlan::Step;

namespace {

// A small tree: /b (folder) holding /b/a.zip (file); nothing else exists.
RevealPlan::Probe fixture()
{
    // Static, because the lambdas returned below capture nothing and still read these sets after
    // the function has ended.
    static const QSet<QString> folders = {"/", "/b", QDir::homePath(), QDir::homePath() + "/Backups"};
    static const QSet<QString> files = {"/b/a.zip", QDir::homePath() + "/Backups/x.zip"};
    // The first function answers whether a path exists, as file or folder; the second only whether
    // it is a folder.
    return {[](const QString& p) { return folders.contains(p) || files.contains(p); },
            [](const QString& p) { return folders.contains(p); }};
}

TEST(RevealPlan, SelectsOpensOrFallsBackToTheEnclosingFolder)
{
    const QString home = QDir::homePath();
    // The plan falls back step by step: /b/gone.zip is missing but /b is a folder, so /b opens;
    // /gone/x.zip has no folder either, so the path itself is passed on unchanged. A leading "~"
    // has to be expanded before the probe is asked, since the sets hold only full paths.
    const struct {
        const char* label;
        QString path;
        bool isFile;
        RevealPlan expected;
    } cases[] = {
        {"an archive", "/b/a.zip", true, {Step::SelectFile, "/b/a.zip"}},
        {"a file shown as its folder", "/b/a.zip", false, {Step::OpenFolder, "/b"}},
        {"a folder", "/b", false, {Step::OpenFolder, "/b"}},
        {"a folder asked as a file", "/b", true, {Step::OpenFolder, "/b"}},
        {"a deleted archive", "/b/gone.zip", true, {Step::OpenFolder, "/b"}},
        {"nothing there at all", "/gone/x.zip", true, {Step::OpenPath, "/gone/x.zip"}},
        {"a home path", "~/Backups/x.zip", true, {Step::SelectFile, home + "/Backups/x.zip"}},
        {"a deleted archive at home", "~/Backups/y.zip", true, {Step::OpenFolder, home + "/Backups"}},
        {"the home folder", "~", false, {Step::OpenFolder, home}},
        {"no path", "", true, {}},
    };
    for (const auto& c : cases) {
        const RevealPlan plan = RevealPlan::make(c.path, c.isFile, fixture());
        // Compared as ints so that a mismatch prints as plain numbers.
        EXPECT_EQ(int(plan.step), int(c.expected.step)) << c.label;
        EXPECT_EQ(plan.path, c.expected.path) << c.label;
    }
}

TEST(RevealPlan, RevealInFileManagerActsAfterTheClickReturns)
{
    test::FakeFileRevealer revealer;
    const QString folder = test::TestEnvironment::makeTempDir("reveal");
    // No probe is passed to revealInFileManager, so the archive is really written to disk, while
    // missing.zip is not.
    ASSERT_TRUE(test::writeFile(folder + "/a.zip", "zip"));

    revealInFileManager(revealer, folder + "/a.zip", true);
    revealInFileManager(revealer, folder + "/missing.zip", true);
    revealInFileManager(revealer, folder + "/a.zip", false);
    EXPECT_TRUE(revealer.revealed.isEmpty()); // nothing inside the click
    // Two of the three calls end in an opened folder: the missing archive, and the archive asked
    // for as its folder. Waiting lets the event loop run the postponed work.
    ASSERT_TRUE(test::waitUntil([&] { return revealer.openedFolders.size() == 2; }));
    // Only the first call selects a file, because its archive exists and was asked for as a file.
    EXPECT_EQ(revealer.revealed, QStringList{folder + "/a.zip"});
    EXPECT_EQ(revealer.openedFolders, (QStringList{folder, folder}));
    EXPECT_TRUE(revealer.openedPaths.isEmpty());
}

} // namespace
