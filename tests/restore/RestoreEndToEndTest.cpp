// label: restore
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "restore/RollbackManager.h"
#include "support/BackupTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Modification times of every file and folder (not links), to the second.
QMap<QString, qint64> modificationTimes(const QString& root)
{
    // Keys are relative to `root`, so a map taken before a restore can be looked up against one
    // taken after it.
    QMap<QString, qint64> times;
    // Hidden and System entries have to be asked for, or `.env` and `.git` would be skipped.
    // Without the FollowSymlinks flag the iterator does not descend into linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        // `lstat` describes the link itself, where `stat` would report its target and S_ISLNK
        // could not match. An entry that cannot be examined is left out of the map.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode))
            times.insert(QDir(root).relativeFilePath(path), qint64(st.st_mtime));
    }
    return times;
}

class RestoreEndToEndTest : public ::testing::Test, protected PermissionWorld {
protected:
    void SetUp() override
    {
        engine = makeBackupEngine(env, notifications, permissions.get());

        folder = TestEnvironment::makeTempDir("projects") + "/App";
        // Names ending in a slash become folders. The tree mixes ordinary sources with hidden
        // entries, dependencies and folders that hold nothing, so that the tests can tell apart
        // what is archived, replaced and left in place.
        makeTree(folder, {"README.md", "src/", "src/main.c", "src/util/", "src/util/str.c", "docs/", "empty/",
                          ".env", ".git/", ".git/HEAD", ".git/objects/", ".git/objects/ab", "node_modules/",
                          "node_modules/dep/", "node_modules/dep/index.js", "assets/"});
        // `bundle.zip` has just the name of an archive, while `inner.zip` below is a real one.
        // Both must pass through a backup and restore as plain files.
        writeFile(folder + "/assets/bundle.zip", QByteArray("PK not really a zip"));
        ASSERT_TRUE(writeZip(folder + "/assets/inner.zip", {FixtureEntry::file("x.txt", "inside")}));
        // `changeTheTree` takes these execute bits away again, which gives a restore a file mode
        // to bring back as well as contents.
        QFile::setPermissions(folder + "/src/main.c", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup);

        manager = std::make_unique<RollbackManager>(rollbackDependencies(env, notifications));
    }

    // Backs the project up and returns the snapshot of the new archive.
    ProjectSnapshot backUp(const BackupConfiguration& config)
    {
        project = makeProject("App", folder, config);
        env.projectList = {project};
        // EXPECT is used because an ASSERT cannot return from a function that has a result. A
        // failed backup therefore carries on to the lines below.
        EXPECT_EQ(backUpAndWait(*engine, project, config, QString("e2e")), true);
        // The snapshots are loaded after the backup so that the new archive is among them. If
        // there is none, the two `value` calls give a default snapshot instead of reading out of
        // range, and the test has to check its path.
        manager->loadSnapshots();
        return manager->projectSnapshots().value("App").value(0);
    }

    // Makes one difference of each kind a restore must undo: an edited file, a deleted one,
    // additions at the top, in an old folder and in a new one, and a changed mode. `.git`,
    // `node_modules` and `.env` are not touched, so a test can set those itself.
    void changeTheTree()
    {
        writeFile(folder + "/README.md", "changed");
        QFile::remove(folder + "/src/util/str.c");
        makeTree(folder, {"added.txt", "src/new.c", "newdir/", "newdir/x"});
        QFile::setPermissions(folder + "/src/main.c", QFile::ReadOwner | QFile::WriteOwner);
    }

    // The fakes are declared before the engine and the manager built from them, so they are
    // destroyed after them. Keep that order.
    FakeNotificationCenter notifications;
    FakeRestoreEnvironment env;
    std::unique_ptr<BackupManager> engine;
    std::unique_ptr<RollbackManager> manager;
    ProjectPtr project;
    QString folder;
};

TEST_F(RestoreEndToEndTest, RoundTripWithoutExclusionsGivesTheSameTree)
{
    // The fingerprint and the times are both taken before the backup, while the tree is still as
    // SetUp built it.
    const QStringList before = treeFingerprint(folder, true);
    const QMap<QString, qint64> times = modificationTimes(folder);
    const ProjectSnapshot snapshot = backUp(configurationWithoutExclusions());
    ASSERT_FALSE(snapshot.backupPath.isEmpty());
    EXPECT_EQ(snapshot.archiveLayout, ArchiveLayout::root);
    changeTheTree();
    ASSERT_EQ(restoreAndWait(*manager, snapshot), true);
    EXPECT_EQ(treeFingerprint(folder, true), before);
    // Nested archives are project files: they come back as they were.
    EXPECT_FALSE(QFile::exists(folder + "/assets/inner/x.txt"));
    const QMap<QString, qint64> after = modificationTimes(folder);
    // The loop runs over the old times, so a file missing afterwards reads as 0 and fails by a
    // huge difference. Two seconds of slack are allowed because the classic ZIP time field counts
    // in steps of two: 101 may come back as 100, but 104 would fail.
    for (auto it = times.begin(); it != times.end(); ++it) {
        if (QFileInfo(folder + "/" + it.key()).isDir())
            continue; // folders change when their contents do
        EXPECT_LE(qAbs(after.value(it.key()) - it.value()), 2) << it.key().toStdString();
    }
}

TEST_F(RestoreEndToEndTest, DefaultExclusionsLeaveGitAndNodeModulesUntouched)
{
    const ProjectSnapshot snapshot = backUp(BackupConfiguration());
    const QStringList names = zipNames(snapshot.backupPath);
    // If `.git` were in the archive, the checks below would say nothing about exclusions, so the
    // test stops here.
    ASSERT_FALSE(names.contains(".git/HEAD"));
    writeFile(folder + "/.git/HEAD", "ref: refs/heads/feature");
    writeFile(folder + "/node_modules/dep/index.js", "changed dependency");
    writeFile(folder + "/.env", "SECRET=new");
    // Taken after the edits above, not before them. The restore has to keep these newer contents,
    // and going back to the state at backup time would fail.
    const QStringList git = treeFingerprint(folder + "/.git", true);
    const QStringList modules = treeFingerprint(folder + "/node_modules", true);
    changeTheTree();
    ASSERT_EQ(restoreAndWait(*manager, snapshot), true);
    EXPECT_EQ(treeFingerprint(folder + "/.git", true), git);
    EXPECT_EQ(treeFingerprint(folder + "/node_modules", true), modules);
    EXPECT_EQ(readFile(folder + "/.env"), QByteArray("SECRET=new"));
    // The archived part must still be rolled back; otherwise a restore that did nothing would pass
    // the checks above.
    EXPECT_NE(readFile(folder + "/README.md"), QByteArray("changed"));
    EXPECT_TRUE(QFile::exists(folder + "/src/util/str.c"));
    EXPECT_FALSE(QFile::exists(folder + "/added.txt"));
}

TEST_F(RestoreEndToEndTest, LayoutsUnwrapOnlyAFolderNamedLikeTheProject)
{
    const QString base = TestEnvironment::makeTempDir("layouts");
    struct Case {
        const char* name;
        QList<FixtureEntry> entries;
        QString expectFile;
    };
    // `App/` matches the project's name and is stripped, so `App/a.txt` lands as `a.txt`. `src/`
    // is also a lone top folder but has another name, so `src/a.c` keeps its path. The `__MACOSX`
    // folder must neither count as a second top folder nor be restored.
    const QList<Case> cases = {
        {"wrapped", {FixtureEntry::folder("App/"), FixtureEntry::file("App/a.txt", "1")}, "a.txt"},
        {"root", {FixtureEntry::file("a.txt", "1"), FixtureEntry::folder("lib/")}, "a.txt"},
        {"only src", {FixtureEntry::folder("src/"), FixtureEntry::file("src/a.c", "1")}, "src/a.c"},
        {"macosx beside",
         {FixtureEntry::folder("App/"), FixtureEntry::file("App/a.txt", "1"), FixtureEntry::folder("__MACOSX/"),
          FixtureEntry::file("__MACOSX/._a", "m")},
         "a.txt"},
        {"single file", {FixtureEntry::file("one.txt", "1")}, "one.txt"},
    };
    // The cases run one after another on the same folder, with no reset between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = base + "/" + QString(c.name).replace(' ', '_') + ".zip";
        ASSERT_TRUE(writeZip(archive, c.entries));
        ASSERT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, archive)), true);
        EXPECT_TRUE(QFile::exists(folder + "/" + c.expectFile));
        EXPECT_FALSE(QFile::exists(folder + "/__MACOSX"));
        EXPECT_FALSE(QFile::exists(folder + "/App"));
    }
}

TEST_F(RestoreEndToEndTest, AKeptFolderNamedLikeTheProjectIsNotMistakenForTheWrapper)
{
    // The exclusions match node_modules, so the entries are relative to the
    // folder, and the one item kept is a folder named like the project.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    makeTree(folder, {"App/", "App/main.c", "App/lib/", "App/lib/util.c", "node_modules/", "node_modules/x.js"});
    const QStringList before = treeFingerprint(folder, true);
    const ProjectSnapshot snapshot = backUp(BackupConfiguration());
    ASSERT_EQ(snapshot.archiveLayout, ArchiveLayout::relative);
    // Going by names alone, this archive looks just like one wrapped in the project's folder. The
    // recorded layout is what tells them apart.
    for (const QString& name : zipNames(snapshot.backupPath))
        ASSERT_TRUE(name.startsWith("App/")) << name.toStdString();

    writeFile(folder + "/App/main.c", "changed");
    makeTree(folder, {"App/added.c", "top.txt"});
    ASSERT_EQ(restoreAndWait(*manager, snapshot), true);
    // This covers both directions: `App/added.c` and `top.txt` are gone, and `node_modules/x.js`,
    // which the archive does not hold, is still there.
    EXPECT_EQ(treeFingerprint(folder, true), before);
}

TEST_F(RestoreEndToEndTest, ArchivesInsideTheProjectFolderSurvive)
{
    BackupConfiguration config = configurationWithoutExclusions();
    // The archives now lie inside the very folder whose contents a restore replaces.
    config.destinationPath = folder + "/backups";
    const ProjectSnapshot first = backUp(config);
    ASSERT_TRUE(first.backupPath.startsWith(folder + "/backups/"));
    // A copy of the snapshot at the top of the folder, restored from there.
    const QString topCopy = folder + "/snapshot.zip";
    ASSERT_TRUE(QFile::copy(first.backupPath, topCopy));
    // The last argument asks for a safety archive before the restore.
    ASSERT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, topCopy), true), true);
    // The copy was made after the backup, so the archive does not contain it. It can survive just
    // by being left in place while the rest is replaced.
    EXPECT_TRUE(QFile::exists(topCopy));
    EXPECT_TRUE(QFile::exists(first.backupPath));
    // The safety archive went into the destination too, and stays.
    EXPECT_EQ(QDir(folder + "/backups").entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(QFile::exists(folder + "/src/main.c"));
}

} // namespace
