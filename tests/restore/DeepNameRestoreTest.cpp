// label: reading_edges
// A project holding a file whose name relative to the project folder is
// 4,094 bytes long (a path past the system's limit once the folder's own
// path is added) comes back whole along the restore's whole road: the
// backup reads it, the pre-restore check extracts and removes it, the
// safety archive reads it, the restore writes it and swaps it in, and the
// scratch folders go.
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "restore/RollbackManager.h"
#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/AppPaths.h"
#include "util/LongPaths.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

// Writes `contents` at `relative` (below `root`), making its folders level
// by level.
bool writeDeep(const QByteArray& root, const QByteArray& relative, const QByteArray& contents)
{
    int folder = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        ::mkdirat(folder, parts[i].constData(), 0755);
        const int next = ::openat(folder, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    const int fd = ::openat(folder, parts.last().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(folder);
    const bool ok = fd >= 0 && ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QByteArray readDeep(const QByteArray& path)
{
    const int fd = longpaths::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(cannot be opened: " + QByteArray(std::strerror(errno)) + ")";
    QByteArray contents(4096, '\0');
    const ssize_t n = ::read(fd, contents.data(), size_t(contents.size()));
    ::close(fd);
    contents.truncate(std::max<ssize_t>(n, 0));
    return contents;
}

class DeepNameRestore : public ::testing::Test, protected PermissionWorld {
protected:
    FakeNotificationCenter notifications;
    FakeRestoreEnvironment env;
};

} // namespace

TEST_F(DeepNameRestore, AFileDeeperThanThePathLimitComesBackWhole)
{
    const std::unique_ptr<BackupManager> engine = makeBackupEngine(env, notifications, permissions.get());
    RollbackManager manager(rollbackDependencies(env, notifications));
    const QString folder = TestEnvironment::makeTempDir("projects") + "/App";
    makeTree(folder, {"README.md", "src/", "src/main.c"});
    QByteArray deep;
    while (deep.size() + 201 < 4094 - 12)
        deep += QByteArray(200, 'n') + '/';
    deep += QByteArray(4094 - deep.size() - 4, 'f') + ".txt";
    ASSERT_EQ(deep.size(), 4094);
    ASSERT_GE(fs(folder).size() + 1 + deep.size(), PATH_MAX);
    ASSERT_TRUE(writeDeep(fs(folder), deep, "as backed up"));

    const std::pair<const char*, BackupConfiguration> layouts[] = {{"root layout", configurationWithoutExclusions()},
                                                                   {"relative layout", BackupConfiguration()}};
    for (const auto& [layout, config] : layouts) {
        SCOPED_TRACE(layout);
        const ProjectPtr project = makeProject("App", folder, config);
        env.projectList = {project};
        ASSERT_EQ(backUpAndWait(*engine, project, config, QString("deep")), true);
        manager.loadSnapshots();
        const ProjectSnapshot snapshot = manager.projectSnapshots().value("App").value(0);
        ASSERT_FALSE(snapshot.backupPath.isEmpty());

        ASSERT_TRUE(writeDeep(fs(folder), deep, "changed since"));
        writeFile(folder + "/added.txt", "added");
        testing::internal::CaptureStdout();
        const std::optional<bool> restored =
            restoreAndWait(manager, snapshot, /*createBackup=*/true, /*skipSafetyCheck=*/false);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(restored, true) << log;
        EXPECT_EQ(readDeep(fs(folder) + '/' + deep), "as backed up");
        EXPECT_FALSE(QFile::exists(folder + "/added.txt"));
        // The safety archive (through the engine: the project is registered)
        // holds the state before the restore, the deep file included.
        const BackupRecord safety = engine->backupHistory().first();
        ASSERT_TRUE(safety.backupPath.contains(QLatin1String("PreRestore_to_")));
        const QString opened = TestEnvironment::makeTempDir("safety");
        ZipError error;
        ASSERT_TRUE(extractAsRestore(safety.backupPath, opened, {}, &error)) << error.description.toStdString();
        const QByteArray top = QDir(opened).exists("App") ? fs(opened + "/App") : fs(opened);
        EXPECT_EQ(readDeep(top + '/' + deep), "changed since");
        // No scratch folder is left, in the project or in the data folder.
        EXPECT_EQ(QDir(folder).entryList({".restore_*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(AppPaths::dataDirectory()).entryList({"validate_zip_*"}, QDir::Dirs), QStringList());
    }
}
