// label: every_name
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "restore/RestoreArchiveAccess.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "util/ProcessorCount.h"
#include "util/SafeFormatter.h"
#include "zip/ZipTool.h"

#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

// Every item under `folder`, one row each, sorted: its path, then "folder"
// and its mode, "file", its mode and a digest of its contents, or "link" and
// the link's text.
QStringList treeOf(const QString& folder, bool followLinks = false)
{
    QStringList rows;
    walkTree(fs(folder), followLinks, [&](const TreeItem& item) {
        const QString name = shownName(item.relative);
        const QString mode = QString::number(item.status.st_mode & 07777, 8);
        if (S_ISLNK(item.status.st_mode))
            rows << name + " link " + shownName(item.linkText);
        else if (S_ISDIR(item.status.st_mode))
            rows << name + " folder " + mode;
        else
            rows << name + " file " + mode + " "
                    + QCryptographicHash::hash(readBytes(item.path), QCryptographicHash::Sha256).toHex();
    });
    rows.sort();
    return rows;
}

// A name of exactly 255 bytes: `unit` repeated, then ASCII to fill.
QByteArray longName(const QByteArray& unit, const QByteArray& end)
{
    QByteArray name;
    while (name.size() + unit.size() + end.size() <= 255)
        name += unit;
    name += end;
    while (name.size() < 255)
        name.insert(0, 'a');
    return name;
}

void file(const QString& root, const QByteArray& relative, mode_t mode = 0)
{
    const QByteArray path = fs(root) + "/" + relative;
    std::filesystem::create_directories(path.left(path.lastIndexOf('/')).toStdString());
    ASSERT_TRUE(writeBytes(path, "contents of " + relative)) << shownName(relative).toStdString();
    if (mode != 0) {
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
    }
}

void makeFolder(const QString& root, const QByteArray& relative)
{
    ASSERT_EQ(::mkdir((fs(root) + "/" + relative).constData(), 0755), 0) << shownName(relative).toStdString();
}

// A tree with every kind of name Linux allows and other systems read
// otherwise: backslashes (inside, at the end, alone, as "..", in link
// texts), colons, newlines and tabs, leading dashes and dots, trailing
// spaces, names of 255 bytes in several scripts, names that are not UTF-8
// (Latin-1 ones that read alike once their bytes are replaced, beside the
// name they would be replaced by; in folders, link names and link texts),
// empty folders and links.
void makeEveryNameTree(const QString& root)
{
    ASSERT_TRUE(QDir().mkpath(root));
    for (const QByteArray& name :
         {QByteArray("x\\y.txt"), QByteArray("tail\\"), QByteArray("\\"), QByteArray("a\\..\\..\\x"),
          QByteArray("C:\\Windows\\win.ini"), QByteArray("colon:a:b.txt"), QByteArray("new\nline.txt"),
          QByteArray("tab\tname"), QByteArray("-rf"), QByteArray("--help"), QByteArray("-"), QByteArray(".hidden"),
          QByteArray("..double"), QByteArray("..."), QByteArray("trailing "), QByteArray("quote\"s'|*?<>"),
          longName("a", ".txt"), longName("\xD0\xB6", ".txt"), longName("\xE6\xBC\xA2", ".txt"),
          longName("\xCE\xBB", ".md"), longName("\xE0\xA4\x95\xE0\xA5\x8D", ""),
          longName("\xF0\x9F\x98\x80", "!"), longName("b\\", "c"), QByteArray("caf\xE9.txt"),
          QByteArray("caf\xE8.txt"), QByteArray("caf\xEF\xBF\xBD.txt"), QByteArray("\xC3\xA9\xE9 mixed"),
          QByteArray("\xFF\xFE"), QByteArray("\xED\xA0\x80 surrogate"), longName("\xE9", ".txt")})
        file(root, name);
    ASSERT_EQ(::chmod(fs(root + "/-rf").constData(), 0755), 0);
    ASSERT_EQ(::chmod(fs(root + "/tail\\").constData(), 0600), 0);
    ASSERT_EQ(::chmod(fs(root + "/colon:a:b.txt").constData(), 0640), 0);
    for (const char* folder : {"dir\\with\\backslashes", "ends\\", "sub folder ", "-dashed", ".dotted"}) {
        ASSERT_TRUE(QDir().mkpath(root + "/" + QString::fromUtf8(folder)));
    }
    file(root, "dir\\with\\backslashes/inner\\file", 0700);
    file(root, "dir\\with\\backslashes/..\\..\\up");
    file(root, "ends\\/f\\");
    file(root, "sub folder /deep .txt");
    file(root, "-dashed/--");
    file(root, ".dotted/.x\\");
    file(root, longName("\xE6\xBC\xA2", "") + "/" + longName("\xD8\xB9", ".txt"));
    makeFolder(root, "d\xFCr");
    file(root, "d\xFCr/inner\xE9.txt", 0600);
    file(root, "d\xFCr/plain.txt");
    for (const char* empty : {"empty", "empty\\folder\\", "\\\\", "vide\xE9"})
        makeFolder(root, empty);
    const QList<std::pair<QByteArray, QByteArray>> links = {
        {"link to x", "x\\y.txt"},
        {"dir\\with\\backslashes/up\\link", "../tail\\"},
        {"link\\dir", "dir\\with\\backslashes"},
        {"lien \xE9", "caf\xE9.txt"},
        {"d\xFCr/up", "../caf\xE8.txt"},
        {"to d\xFCr", "d\xFCr"},
    };
    for (const auto& [name, text] : links) {
        ASSERT_EQ(::symlink(text.constData(), (fs(root) + "/" + name).constData()), 0);
    }
}

// Changes a tree restores must undo.
void changeTree(const QString& root)
{
    ASSERT_TRUE(QFile::remove(root + "/C:\\Windows\\win.ini"));
    ASSERT_TRUE(writeFile(root + "/tail\\", "changed"));
    ASSERT_TRUE(writeFile(root + "/added\\file", "added"));
    ASSERT_TRUE(QDir(root + "/sub folder ").removeRecursively());
    ASSERT_TRUE(writeBytes(fs(root) + "/caf\xE8.txt", "changed"));
    ASSERT_EQ(::unlink((fs(root) + "/d\xFCr/inner\xE9.txt").constData()), 0);
    ASSERT_TRUE(writeBytes(fs(root) + "/added \xE9", "added"));
}

// What `program` extracts of `archive` into a new folder.
QString extractWith(const QString& program, const QString& archive, const QString& password = {})
{
    const QString out = TestEnvironment::makeTempDir(program);
    const ToolRun run = extractWithTool(program, archive, out, password);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return out;
}

class EveryNameRoundTrip : public ::testing::Test, protected PermissionWorld {
protected:
    void SetUp() override
    {
        engine = makeBackupEngine(env, notifications, permissions.get());
        RollbackManager::Dependencies restoreDeps = rollbackDependencies(env, notifications);
        // The restore's extraction on one lane when asked.
        restoreDeps.extractor = [this](const QString& archive, const QString& destination,
                                       const std::optional<QString>& password,
                                       const RestoreArchiveAccess::Progress& progress) {
            RestoreArchiveAccess::Outcome outcome;
            if (!oneLane)
                return RestoreArchiveAccess::extract(archive, destination, password, progress);
            EXPECT_TRUE(runOnOneProcessor(
                [&] { outcome = RestoreArchiveAccess::extract(archive, destination, password, progress); }));
            return outcome;
        };
        manager = std::make_unique<RollbackManager>(restoreDeps);
        folder = TestEnvironment::makeTempDir("projects") + "/back\\slash";
    }

    FakeNotificationCenter notifications;
    FakeRestoreEnvironment env;
    std::unique_ptr<BackupManager> engine;
    std::unique_ptr<RollbackManager> manager;
    QString folder;
    bool oneLane = false;
};

} // namespace

// A project folder named with a backslash, holding every kind of name, backed
// up (plain and WinZip AES-256; under its own name, and relative to it when an
// exclusion matches) and restored on one lane and on many, comes back as it
// was: names, contents, modes (links come back as what they lead to, since a
// backup follows them), as unzip and 7z extract it. The safety archive the
// restore makes of the changed folder brings that back in turn.
TEST_F(EveryNameRoundTrip, BackupAndRestoreGiveBackEveryName)
{
    makeEveryNameTree(folder);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(writeFile(folder + "/scratch.tmp", "left out"));
    const QStringList original = treeOf(folder);
    const QStringList followed = treeOf(folder, true);
    QStringList archived = followed;
    archived.removeIf([](const QString& row) { return row.startsWith("scratch.tmp "); });
    const bool lanes = usableProcessorCount() > 1;
    const ProjectPtr project = makeProject("back\\slash", folder);

    for (const bool relative : {false, true}) {
        for (const QString& password : {QString(), QStringLiteral("every-name-pw")}) {
            SCOPED_TRACE(std::string(relative ? "relative" : "under its folder") + (password.isEmpty() ? "" : ", AES"));
            BackupConfiguration config = configurationWithoutExclusions();
            config.includeHiddenFiles = true;
            config.compressionLevel = relative ? CompressionLevel::fastest : CompressionLevel::best;
            if (relative)
                config.customExclusions = {"scratch.tmp"}; // the archive then holds the folder's items
            if (!password.isEmpty()) {
                config.usePassword = true;
                config.password = password;
            }
            ASSERT_EQ(backUpAndWait(*engine, project, config, QString("every name")), true);
            manager->loadSnapshots();
            const ProjectSnapshot snapshot = manager->projectSnapshots().value("back\\slash").value(0);
            ASSERT_EQ(snapshot.archiveLayout, relative ? ArchiveLayout::relative : ArchiveLayout::root);
            const QString top = relative ? QString() : QStringLiteral("/back\\slash");
            const QStringList expected = relative ? archived : followed;

            // What the usual tools make of the archive.
            if (password.isEmpty() && hasTool("unzip")) {
                EXPECT_EQ(treeOf(extractWith("unzip", snapshot.backupPath) + top), expected);
            }
            if (!password.isEmpty() && hasTool("7z")) {
                EXPECT_EQ(treeOf(extractWith("7z", snapshot.backupPath, password) + top), expected);
            }

            for (const bool one : {true, false}) {
                if (!one && !lanes)
                    continue;
                SCOPED_TRACE(one ? "one lane" : "many lanes");
                oneLane = one;
                // The restore puts every name back; the safety archive made of
                // the changed folder brings the change back.
                changeTree(folder);
                const QStringList changed = treeOf(folder, true);
                const QStringList safetyBefore = QDir(manager->safetyArchiveFolder()).entryList(QDir::Files);
                ASSERT_EQ(restoreAndWait(*manager, snapshot, /*createBackup=*/true, /*skipSafetyCheck=*/one,
                                         password.isEmpty() ? std::nullopt : std::optional(password)),
                          true);
                EXPECT_EQ(treeOf(folder), followed);

                QStringList safety = QDir(manager->safetyArchiveFolder()).entryList(QDir::Files);
                safety.removeIf([&](const QString& name) { return safetyBefore.contains(name); });
                ASSERT_EQ(safety.size(), 1);
                const QString safetyArchive = manager->safetyArchiveFolder() + "/" + safety.first();
                if (hasTool("unzip")) {
                    EXPECT_EQ(treeOf(extractWith("unzip", safetyArchive) + "/back\\slash"), changed);
                }
                ASSERT_EQ(restoreAndWait(*manager, snapshotOf("back\\slash", folder, safetyArchive)), true);
                EXPECT_EQ(treeOf(folder), changed);
                QFile::remove(safetyArchive);

                // Back to the original tree, links and all, for the next round.
                std::filesystem::remove_all(std::filesystem::path(fs(folder).toStdString()));
                makeEveryNameTree(folder);
                ASSERT_TRUE(writeFile(folder + "/scratch.tmp", "left out"));
                ASSERT_EQ(treeOf(folder), original);
            }
        }
    }
}

// The folder form that keeps links as links gives back their texts too, as
// unzip does.
TEST_F(EveryNameRoundTrip, LinksKeepTheirTextsWhenKeptAsLinks)
{
    makeEveryNameTree(folder);
    ASSERT_FALSE(HasFatalFailure());
    const QString zip = TestEnvironment::makeTempDir() + "/links.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, folder, true, -1, QString(), false, {}, /*keepSymlinks=*/true));
    const QStringList original = treeOf(folder);
    for (const bool one : {true, false}) {
        const QString out = TestEnvironment::makeTempDir();
        ZipError error;
        bool ok = false;
        const auto run = [&] { ok = ZipTool::unzipFileAtPathDurably(zip, out, QString(), &error, {}); };
        if (one) {
            ASSERT_TRUE(runOnOneProcessor(run));
        }
        else
            run();
        EXPECT_TRUE(ok) << qPrintable(error.description);
        EXPECT_EQ(treeOf(out + "/back\\slash"), original) << (one ? "one lane" : "many lanes");
    }
    if (hasTool("unzip")) {
        EXPECT_EQ(treeOf(extractWith("unzip", zip) + "/back\\slash"), original);
    }
}

// A restore from a damaged archive fails with a text that says so and names
// the entry, in the restore history and the notification; the folder stays as
// it was.
TEST_F(EveryNameRoundTrip, ADamagedArchiveSaysWhereInTheRestoreHistory)
{
    ASSERT_TRUE(writeFile(folder + "/kept.txt", "kept"));
    QList<FixtureEntry> entries = {FixtureEntry::folder("back\\slash/"), FixtureEntry::file("back\\slash/a.txt", "a"),
                                   FixtureEntry::file("back\\slash/b\\c.txt", "bc")};
    entries[2].badCrc = true;
    const QString archive = TestEnvironment::makeTempDir() + "/damaged.zip";
    ASSERT_TRUE(writeZip(archive, entries));
    const QStringList before = treeOf(folder);
    ASSERT_EQ(restoreAndWait(*manager, snapshotOf("back\\slash", folder, archive)), false);
    EXPECT_EQ(treeOf(folder), before);
    const QString text = format(localized("restore_archive_damaged_entry"), QStringLiteral("back\\slash/b\\c.txt"));
    EXPECT_EQ(manager->restoreError(), text);
    ASSERT_FALSE(manager->restoreHistory().isEmpty());
    EXPECT_EQ(manager->restoreHistory().first().errorMessage, text);
    ASSERT_TRUE(waitUntil([&] { return !notifications.requests.isEmpty(); }));
    EXPECT_TRUE(notifications.requests.last().body.contains(text));
}
