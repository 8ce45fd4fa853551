// label: restore
#include "restore/RollbackSafetyManager.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/ByteCountFormatter.h"
#include "util/Clock.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/time.h>

using namespace wisp;
using namespace wisp::test;

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

// lutimes sets the times of the path itself, even if it is a symbolic link. A failed ASSERT_EQ
// returns only from this helper, so the calling test would carry on with the old time.
void setModificationTime(const QString& path, const QDateTime& when)
{
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

// Each test starts from a sound folder, archive and snapshot, changes one thing, and reads what
// check() returns.
class RollbackSafetyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = TestEnvironment::makeTempDir("safety");
        folder = base + "/App";
        makeTree(folder, {"main.c"});
        archive = base + "/App.zip";
        ASSERT_TRUE(writeZip(archive, {FixtureEntry::file("App/main.c", "int main;")}));
        snapshot.projectName = "App";
        snapshot.sourcePath = folder;
        snapshot.backupPath = archive;
        snapshot.fileSize = QFileInfo(archive).size();
        // Both stubs capture the fixture and read freeBytes and writable when called, so a test
        // can change them between checks. A path that doesn't exist has no known free space,
        // whatever freeBytes says.
        deps.availableSpace = [this](const QString& path) -> std::optional<qint64> {
            if (!QFileInfo(path).exists())
                return std::nullopt;
            return freeBytes;
        };
        deps.isWritable = [this](const QString&) { return writable; };
    }

    // Builds a new manager for each call, so no state carries over between checks, then waits for
    // the callback. Afterwards the manager must be back at rest: not checking, progress 0 and no
    // text.
    SafetyCheckResult check(const std::optional<QString>& password = std::nullopt)
    {
        RollbackSafetyManager manager(deps);
        std::optional<SafetyCheckResult> result;
        QList<float> progress;
        QStringList texts;
        // Connected before the check starts, since signals sent from within performSafetyCheck
        // would otherwise be lost.
        QObject::connect(&manager, &RollbackSafetyManager::checkProgressChanged, [&](float p) { progress << p; });
        QObject::connect(&manager, &RollbackSafetyManager::currentCheckChanged, [&](const QString& t) { texts << t; });
        manager.performSafetyCheck(snapshot, password, [&](const SafetyCheckResult& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_FALSE(manager.isChecking());
        EXPECT_EQ(manager.checkProgress(), 0.0f);
        EXPECT_EQ(manager.currentCheck(), QString());
        steps = progress;
        stepTexts = texts;
        // After a timeout the test has already failed; the default result avoids reading an empty
        // optional.
        return result.value_or(SafetyCheckResult{});
    }

    QString folder;
    QString archive;
    ProjectSnapshot snapshot;
    RollbackSafetyManager::Dependencies deps;
    // 1 TiB, so disk space is no issue unless a test lowers it.
    qint64 freeBytes = qint64(1) << 40;
    bool writable = true;
    QList<float> steps;
    QStringList stepTexts;
};

TEST_F(RollbackSafetyManagerTest, ASoundSnapshotPassesThroughEveryStep)
{
    const SafetyCheckResult result = check();
    EXPECT_TRUE(result.isSafe);
    EXPECT_TRUE(result.issues.isEmpty());
    // The eight values pair with the eight texts below. The closing 0.0 and empty text are the
    // reset after completion.
    EXPECT_EQ(steps, (QList<float>{0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f, 0.0f}));
    EXPECT_EQ(stepTexts, (QStringList{"正在检查安全性...", "验证备份文件...", "检查目标目录...", "检查未保存的更改...",
                                      "检查磁盘空间...", "检查运行中的进程...", "检查完成", ""}));
}

TEST_F(RollbackSafetyManagerTest, ArchiveProblemsGiveTheFixedIssues)
{
    snapshot.backupPath = folder + "/missing.zip";
    EXPECT_EQ(check().issues, QStringList{"备份文件无效或损坏"});

    const QString encrypted = TestEnvironment::makeTempDir("enc") + "/App.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(encrypted, folder, true, QStringLiteral("right")));
    snapshot.backupPath = encrypted;
    const SafetyCheckResult wrong = check(QStringLiteral("wrong"));
    EXPECT_FALSE(wrong.isSafe);
    EXPECT_EQ(wrong.issues, (QStringList{"备份文件无效或损坏", "损坏的文件: ZIP文件格式无效"}));
    // An empty password is no password.
    EXPECT_EQ(check(QString()).issues.size(), 2);
    // The same archive passes with the right password, so the issues above come from the password
    // alone.
    EXPECT_TRUE(check(QStringLiteral("right")).isSafe);
}

TEST_F(RollbackSafetyManagerTest, TargetFolderProblemsAndDiskSpace)
{
    // A missing folder gives two issues: the stub knows no free space for it, and unknown space
    // counts as too little.
    snapshot.sourcePath = folder + "/nowhere";
    EXPECT_EQ(check().issues, (QStringList{"目标目录不可访问: 目录不存在",
                                           "磁盘空间不足，需要至少 " + formatByteCountKBToGB(snapshot.fileSize * 2)}));
    // A regular file exists, so the space check passes and only the folder issue is left.
    snapshot.sourcePath = folder + "/main.c";
    EXPECT_EQ(check().issues, QStringList{"目标目录不可访问: 路径不是目录"});
    snapshot.sourcePath = folder;
    writable = false;
    EXPECT_EQ(check().issues, QStringList{"目标目录不可访问: 没有写入权限"});
    writable = true;

    // The check needs twice the backup size: 1,000,000,000 bytes need 2,000,000,000. Exactly that
    // much passes, and one byte less fails.
    snapshot.fileSize = 1'000'000'000;
    freeBytes = 2'000'000'000;
    EXPECT_TRUE(check().isSafe);
    freeBytes = 1'999'999'999;
    EXPECT_EQ(check().issues, QStringList{"磁盘空间不足，需要至少 2 GB"});
    snapshot.fileSize = 0;
    freeBytes = 0;
    EXPECT_TRUE(check().isSafe);
}

TEST_F(RollbackSafetyManagerTest, RecentMarkerChangesWarnWithoutBlocking)
{
    // The fixed clock makes the ages below exact: 299 seconds still warns, 300 no longer does.
    ScopedTestClock clock(kNow);
    makeTree(folder, {"package.json"});
    setModificationTime(folder + "/package.json", kNow.addSecs(-299));
    SafetyCheckResult result = check();
    EXPECT_TRUE(result.isSafe);
    EXPECT_EQ(result.warnings, QStringList{"检测到未保存的更改"});
    EXPECT_EQ(result.recommendations, QStringList{"建议在恢复前保存当前工作"});

    setModificationTime(folder + "/package.json", kNow.addSecs(-300));
    result = check();
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(result.recommendations.isEmpty());

    // Asked directly to see the detail for each marker. A time 60 seconds ahead counts as recent,
    // while package.json, still 300 seconds old, isn't listed.
    RollbackSafetyManager manager(deps);
    makeTree(folder, {".git/"});
    setModificationTime(folder + "/.git", kNow.addSecs(60)); // in the future
    EXPECT_EQ(manager.checkUnsavedChanges(folder).second, QStringList{".git 最近被修改"});
}

TEST_F(RollbackSafetyManagerTest, RestoredContentNeedsOneVisibleEntry)
{
    struct Case {
        QStringList tree;
        bool valid;
    };
    // Dot names don't count, but an empty visible folder does. __MACOSX counts only if it holds
    // something other than "._" files.
    const QList<Case> cases = {
        {{}, false},
        {{".DS_Store", ".env", ".hidden/", ".hidden/file"}, false},
        {{"a.txt"}, true},
        {{"dir/"}, true},
        {{"__MACOSX/", "__MACOSX/._a"}, false},
        {{"__MACOSX/", "__MACOSX/a"}, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString dir = TestEnvironment::makeTempDir("valid") + QString("/f%1").arg(i++);
        // Created explicitly so that the empty case tests an existing folder; a missing one also
        // gives false.
        QDir().mkpath(dir);
        makeTree(dir, c.tree);
        EXPECT_EQ(RollbackSafetyManager::holdsRestoredContent(dir), c.valid) << c.tree.join(',').toStdString();
    }
    EXPECT_FALSE(RollbackSafetyManager::holdsRestoredContent(folder + "/missing"));
}

TEST(ByteCountTest, KilobytesToGigabytesOnly)
{
    // Units are decimal. Zero has its own wording, 400 bytes show as 1 KB rather than 0, and GB is
    // the largest unit, so 5,000,000,000,000 bytes stay at 5,000 GB.
    EXPECT_EQ(formatByteCountKBToGB(0), "Zero KB");
    EXPECT_EQ(formatByteCountKBToGB(400), "1 KB");
    EXPECT_EQ(formatByteCountKBToGB(12'345), "12 KB");
    EXPECT_EQ(formatByteCountKBToGB(2'500'000), "2.5 MB");
    EXPECT_EQ(formatByteCountKBToGB(2'000'000'000), "2 GB");
    EXPECT_EQ(formatByteCountKBToGB(5'000'000'000'000), "5,000 GB");
}

} // namespace
