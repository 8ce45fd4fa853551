// label: engine
// What the archives and the files restored from them promise about their
// modes, a file that vanishes during a backup, and crash leftovers.
#include "zip/ZipTool.h"

#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/ProcessorCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace wisp;
using namespace wisp::test;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList entryNames(const QString& zip)
{
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("list"));
    ZipError error;
    if (!ZipTool::unzipFileAtPath(zip, out, false, true, 0, QString(), &error, nullptr, nullptr, nullptr))
        return {QStringLiteral("<unreadable>")};
    QStringList names;
    for (const QString& row : treeFingerprint(out))
        names << row.section(' ', 0, 0);
    return names;
}

} // namespace

// Archives hold the project's content: nobody else may read them, whatever the
// project's modes and the umask.
TEST(ZipFileSafety, ArchivesAreOwnerOnly)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/proj/a.txt", "alpha");
    ::chmod(QFile::encodeName(dir + "/proj").constData(), 0755);
    ::chmod(QFile::encodeName(dir + "/proj/a.txt").constData(), 0644);
    const mode_t previous = ::umask(0);
    EXPECT_TRUE(ZipTool::createZipFileAtPath(dir + "/plain.zip", dir + "/proj", false));
    EXPECT_TRUE(ZipTool::createZipFileAtPath(dir + "/aes.zip", dir + "/proj", false, QStringLiteral("pw")));
    ::umask(previous);
    EXPECT_EQ(modeOf(dir + "/plain.zip"), 0600u);
    EXPECT_EQ(modeOf(dir + "/aes.zip"), 0600u);
}

// Build tools and editors delete their temporary files all the time: one that
// is gone when the writer comes to it is left out, and the backup succeeds.
TEST(ZipFileSafety, AFileDeletedDuringTheBackupIsLeftOut)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/proj/a.txt", "alpha");
    writeFile(dir + "/proj/build.tmp", "gone soon");
    writeFile(dir + "/proj/z.txt", "zulu");
    // The folder is listed once to count and once to write; the filter is asked
    // about every child while it is listed, so deleting the file the second time
    // it is asked about removes it after the listing and before it is read.
    int asked = 0;
    const ZipEntryFilter filter = [&](const QString& relative, bool) {
        if (relative == QLatin1String("build.tmp") && ++asked == 2)
            QFile::remove(dir + "/proj/build.tmp");
        return true;
    };
    testing::internal::CaptureStdout();
    const bool ok = ZipTool::createZipFileAtPath(dir + "/out.zip", dir + "/proj", false, 6, QString(), true,
                                                 nullptr, false, filter);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(asked, 2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(entryNames(dir + "/out.zip"), (QStringList{"a.txt", "z.txt"}));
    EXPECT_NE(out.find("build.tmp: it was deleted while the archive was written"), std::string::npos) << out;
}

// A backup killed while writing leaves its hidden temporary archive behind; the
// next archive written into that folder removes it, and nothing else.
TEST(ZipFileSafety, StaleTemporaryArchivesAreRemovedButNotOnesBeingWritten)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/proj/a.txt", "alpha");
    const QString dest = dir + "/dest";
    writeFile(dest + "/.Proj_2026-01-02.zip.Ab3xY9", "half an archive");
    writeFile(dest + "/.notes.txt.Ab3xY9", "the user's own");
    writeFile(dest + "/.hidden.zip", "the user's own");
    writeFile(dest + "/Proj_2026-01-01.zip", "an older backup");

    // While an archive is being written there, its own temporary file stays.
    ZipTool open(dest + "/Open.zip");
    ASSERT_TRUE(open.open());
    QStringList during = QDir(dest).entryList(QStringList{".Open.zip.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(during.size(), 1);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(ZipTool::createZipFileAtPath(dest + "/New.zip", dir + "/proj", false));
    testing::internal::GetCapturedStdout();
    const QStringList after = QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(after, (QStringList{".Open.zip." + during.first().section('.', -1), ".hidden.zip", ".notes.txt.Ab3xY9",
                                  "New.zip", "Proj_2026-01-01.zip"}));
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(QFileInfo::exists(dest + "/Open.zip"));
}

// Restored files take the entry's mode less the process's umask, as tar does
// for a normal user: a world-writable entry is not restored world-writable.
// Each case runs in a fresh process, since the umask is read once per process.
TEST(ZipFileSafety, RestoredModesFollowTheUmask)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        mode_t umask;
        mode_t file;
        mode_t folderlessExec;
    } cases[] = {{022, 0644, 0755}, {077, 0600, 0700}, {0, 0666, 0777}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                ::umask(c.umask);
                const QString dir = TestEnvironment::makeTempDir();
                writeZip(dir + "/a.zip", {FixtureEntry::file("open", "o", 0100666),
                                          FixtureEntry::file("tool", "t", 0100777)});
                ZipError error;
                const bool ok = ZipTool::unzipFileAtPath(dir + "/a.zip", dir + "/out", true, true, 0, QString(),
                                                         &error, nullptr, nullptr, nullptr);
                const bool right = ok && modeOf(dir + "/out/open") == c.file
                    && modeOf(dir + "/out/tool") == c.folderlessExec;
                std::exit(right ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "umask " << std::oct << c.umask;
    }
}

TEST(ProcessorCount, QuotaAndAffinity)
{
    const struct {
        const char* cpuMax;
        int processors;
    } cases[] = {{"max 100000", 0}, {"200000 100000", 2}, {"150000 100000\n", 2}, {"50000 100000", 1},
                 {"", 0},           {"garbage", 0},        {"-1 100000", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(processorsAllowedByCpuMax(c.cpuMax), c.processors) << c.cpuMax;

    // A process bound to one processor gets one lane's worth, whatever the machine has.
    ASSERT_TRUE(runOnOneProcessor([] { EXPECT_EQ(usableProcessorCount(), 1); }));
    EXPECT_GE(usableProcessorCount(), 1);
}

// At start the default backup folder is cleared of what a killed run left.
TEST(ZipFileSafety, StartingTheEngineClearsTheDefaultFolder)
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("backups"));
    writeFile(dir + "/.Proj_2026-01-02.zip.Qq7Zr1", "half an archive");
    writeFile(dir + "/Proj_2026-01-01.zip", "an older backup");
    FakeNotificationCenter notifications;
    testing::internal::CaptureStdout();
    BackupManagerDependencies deps;
    deps.backupDirectory = dir;
    deps.notifications = &notifications;
    BackupManager backups(std::move(deps));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(dir + "/.Proj_2026-01-02.zip.Qq7Zr1"); }));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QFileInfo::exists(dir + "/Proj_2026-01-01.zip"));
}
