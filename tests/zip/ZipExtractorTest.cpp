// label: zip
#include "zip/ZipTool.h"

#include "support/HostileZipCases.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// The result is a temporary, so the constData() pointer taken from it lives until the end of the
// calling statement; use it inside the call, as below, and don't store it.
QByteArray fs(const QString& p) { return QFile::encodeName(p); }

// Uses lstat, so for a symbolic link this gives the mode of the link itself and not of its target.
// The result still holds the file type bits, which callers mask off with 07777 to compare
// permissions.
mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that can't be read yields mode 0 and fails the comparisons instead
    // of returning garbage.
    struct stat st {};
    ::lstat(fs(path).constData(), &st);
    return st.st_mode;
}

} // namespace

// Builds a small tree with known modes and dates, archives it with a password, then extracts it
// twice: once restoring attributes and once without, to show that the flag makes the difference.
TEST(ZipExtractor, RoundTripRestoresNamesModesAndDates)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = dir + "/proj";
    writeFile(proj + "/a.txt", "alpha\n");
    writeFile(proj + "/src/b.c", "int b;\n");
    // The content has to go in before the chmod to 0400 below, which takes away the owner's right
    // to write.
    writeFile(proj + "/readonly.txt", "r");
    QDir().mkpath(proj + "/empty");
    ::chmod(fs(proj + "/src/b.c").constData(), 0750);
    ::chmod(fs(proj + "/readonly.txt").constData(), 0400);
    struct utimbuf fileTime {1600000000, 1600000000};
    // An older date than the file's, so a folder date can't pass by being mixed up with the file
    // date. Nothing may be created in the empty folder after this is set, since that would renew
    // its modification time.
    struct utimbuf folderTime {1500000000, 1500000000};
    ::utime(fs(proj + "/a.txt").constData(), &fileTime);
    ::utime(fs(proj + "/empty").constData(), &folderTime);
    // The archive lies beside proj and not in it, so it neither becomes an entry nor changes the
    // tree that is compared later.
    const QString zip = dir + "/proj.zip";
    // The true after proj keeps the folder name in the entries, which is why the checks look under
    // out/proj.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, true, 6, QStringLiteral("pw"), true, nullptr));

    ZipError error;
    ASSERT_TRUE(extractAsRestore(zip, dir + "/out", QStringLiteral("pw"), &error)) << qPrintable(error.description);
    EXPECT_TRUE(error.isNull());
    // readonly.txt is 0400 in proj but 0600 after extraction, so this comparison can't be the one
    // that covers modes; those are checked one by one below.
    EXPECT_EQ(treeFingerprint(dir + "/out/proj"), treeFingerprint(proj));
    EXPECT_EQ(modeOf(dir + "/out/proj/src/b.c") & 07777, 0750u);
    EXPECT_EQ(modeOf(dir + "/out/proj/readonly.txt") & 07777, 0600u); // owner read and write forced on
    EXPECT_EQ(QFileInfo(dir + "/out/proj/a.txt").lastModified().toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(QFileInfo(dir + "/out/proj/empty").lastModified().toSecsSinceEpoch(), 1500000000);

    // Without preserveAttributes: the modes and dates of creation.
    ASSERT_TRUE(ZipTool::unzipFileAtPath(zip, dir + "/plain", false, true, QStringLiteral("pw"), &error, nullptr));
    // Masked with 0700 because the group and other bits depend on the umask. The archived owner
    // bits are 7 and the expected ones 6, so a restored mode would show up here as 0700.
    EXPECT_EQ(modeOf(dir + "/plain/proj/src/b.c") & 0700, 0600u);
    // The archived date is exactly 1600000000, so a strictly later one shows that the file kept
    // the time at which it was extracted.
    EXPECT_GT(QFileInfo(dir + "/plain/proj/a.txt").lastModified().toSecsSinceEpoch(), 1600000000);
}

// Archives written by zip, 7z and bsdtar, encrypted ones too, extract with ours.
TEST(ZipExtractor, ArchivesFromOtherToolsExtract)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString src = dir + "/src";
    writeFile(src + "/a.txt", "alpha\n");
    writeFile(src + "/sub/b.c", QByteArray(50000, 'b'));
    writeFile(src + "/é ü.txt", "unicode\n");
    ::chmod(fs(src + "/sub/b.c").constData(), 0750);
    // Taken once, before any archive is made. The tools write to the parent folder, so src stays
    // as it is and one fingerprint serves for every case in the loop.
    const QStringList expected = treeFingerprint(src);

    struct Case {
        const char* label;
        QString program;
        QStringList arguments; // run inside src, writing ../<label>.zip
        QString password;
    };
    const Case cases[] = {
        {"zip", "zip", {"-qr", "../zip.zip", "."}, {}},
        {"zip-crypto", "zip", {"-qr", "-P", "pw1", "../zip-crypto.zip", "."}, "pw1"},
        {"7z-aes", "7z", {"a", "-tzip", "-ppw2", "-mem=AES256", "../7z-aes.zip", "."}, "pw2"},
        {"7z-crypto", "7z", {"a", "-tzip", "-ppw3", "-mem=ZipCrypto", "../7z-crypto.zip", "."}, "pw3"},
        {"bsdtar", "bsdtar", {"--format", "zip", "-cf", "../bsdtar.zip", "."}, {}},
        {"bsdtar-aes", "bsdtar",
         {"--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", "pw4", "-cf", "../bsdtar-aes.zip",
          "."},
         "pw4"},
    };
    for (const Case& c : cases) {
        // A missing tool fails the test but lets the remaining cases run, so one run shows the
        // state of them all.
        if (!hasTool(c.program)) {
            ADD_FAILURE() << "missing tool " << qPrintable(c.program);
            continue;
        }
        const ToolRun made = runTool(c.program, c.arguments, src);
        ASSERT_EQ(made.exitCode, 0) << c.label << ": " << made.output.constData();
        const QString out = dir + "/out-" + c.label;
        ZipError error;
        ASSERT_TRUE(extractAsRestore(dir + "/" + c.label + ".zip", out, c.password, &error))
            << c.label << ": " << qPrintable(error.description);
        EXPECT_EQ(treeFingerprint(out), expected) << c.label;
        // The mode is not checked for archives made by 7z; for the other tools the 0750 set above
        // has to survive.
        if (c.program != "7z") {
            EXPECT_EQ(modeOf(out + "/sub/b.c") & 07777, 0750u) << c.label;
        }
        if (!c.password.isEmpty()) {
            ZipError wrong;
            // Extracts into its own folder, so files from the successful run can't affect the
            // result. Only the failure is required here, not a certain error code, which
            // WrongOrMissingPassword checks for our own archives.
            EXPECT_FALSE(extractAsRestore(dir + "/" + c.label + ".zip", out + "-wrong", "wrong", &wrong)) << c.label;
        }
    }

    // Links stored by zip -y come back as links.
    ::symlink("a.txt", fs(src + "/lnk").constData());
    // The link is added after the loop, so it is in neither the expected fingerprint nor the
    // archives compared with it.
    ASSERT_EQ(runTool("zip", {"-qry", "../links.zip", "."}, src).exitCode, 0);
    ZipError error;
    ASSERT_TRUE(extractAsRestore(dir + "/links.zip", dir + "/out-links", QString(), &error));
    // The target is compared as text: the relative "a.txt" must come back unchanged, not resolved
    // to a full path.
    EXPECT_EQ(linkText(dir + "/out-links/lnk"), "a.txt");
}

// Hostile archives give the documented results and write nothing outside the destination.
TEST(ZipExtractor, HostileArchivesStayInsideTheDestination)
{
    for (const HostileCase& c : hostileCases()) {
        // Each case gets a sandbox of its own, so the state in box.before belongs to this case and
        // leftovers of an earlier one can't hide or cause a difference.
        const HostileSandbox box = HostileSandbox::make(c);
        ASSERT_FALSE(box.zip.isEmpty());

        ZipError error;
        // Keeps what the extraction prints out of the test log. GoogleTest allows one capture at a
        // time, so nothing between this and GetCapturedStdout may leave the loop body early.
        testing::internal::CaptureStdout();
        const bool ok = extractAsRestore(box.zip, box.destination, QString(), &error);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.label;
        EXPECT_EQ(error.code, c.code) << c.label << ": " << qPrintable(error.description);
        // An empty description in the table means that the text is not checked for that case.
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error.description, c.description) << c.label;
        }
        // Compared for failing cases too, so what an aborted extraction leaves behind is also part
        // of the expected result.
        EXPECT_EQ(listTree(box.destination), c.tree) << c.label;
        EXPECT_EQ(box.treeOutsideDestination(), box.before) << c.label;
    }
}

TEST(ZipExtractor, ModesNamesAndDatesFromTheArchive)
{
    const QString dir = TestEnvironment::makeTempDir();
    // Byte 0x82 is not valid UTF-8 on its own; in the DOS code page 437 it is é, which is the name
    // looked up below.
    FixtureEntry dosName{"caf\x82.txt", "dos", 0, false};
    // The modes carry the file type as well: 0104755 is a regular file (0100000) with set-user-ID
    // (04000) and 0755, and 0101777 is a regular file with the sticky bit (01000) and 0777.
    ASSERT_TRUE(writeZip(dir + "/a.zip", {FixtureEntry::file("suid", "s", 0104755),
                                          FixtureEntry::file("sticky", "s", 0101777),
                                          FixtureEntry::file("ro", "r", 0100400), dosName}));
    ZipError error;
    ASSERT_TRUE(extractAsRestore(dir + "/a.zip", dir + "/out", QString(), &error));
    // Less the umask, as tar restores for a normal user.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can be read only by setting it, hence the two calls above that put it straight
    // back. The set-user-ID and sticky bits must be gone; with a umask of 022, for example, both
    // this file and the next end up as 0755.
    EXPECT_EQ(modeOf(dir + "/out/suid") & 07777, 0755u & ~mask);
    EXPECT_EQ(modeOf(dir + "/out/sticky") & 07777, 0777u & ~mask);
    // 0400 with owner read and write forced on gives 0600, the same rule as in the round trip
    // test.
    EXPECT_EQ(modeOf(dir + "/out/ro") & 07777, 0600u);
    EXPECT_EQ(readFile(dir + "/out/café.txt"), QByteArray("dos"));
    // 2021-03-04 05:06:08 local time (UTC in tests).
    EXPECT_EQ(QFileInfo(dir + "/out/suid").lastModified().toUTC(),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::UTC));
}

// Links and files already in the destination are replaced, never written through.
TEST(ZipExtractor, ExistingLinksInTheDestinationAreNotFollowed)
{
    const QString sandbox = TestEnvironment::makeTempDir();
    writeFile(sandbox + "/outside/victim.txt", "original");
    QDir().mkpath(sandbox + "/dest");
    ::symlink(fs(sandbox + "/outside").constData(), fs(sandbox + "/dest/dirlink").constData());
    ::symlink(fs(sandbox + "/outside/victim.txt").constData(), fs(sandbox + "/dest/filelink").constData());
    ::link(fs(sandbox + "/outside/victim.txt").constData(), fs(sandbox + "/dest/hardlink").constData());

    // The hard link shares its data with victim.txt, so opening it and writing in place would
    // change the outside file. Extraction has to put a new file under that name, which the checks
    // of both contents below tell apart.
    ASSERT_TRUE(writeZip(sandbox + "/files.zip",
                         {FixtureEntry::file("filelink", "new"), FixtureEntry::file("hardlink", "new")}));
    ZipError error;
    ASSERT_TRUE(extractAsRestore(sandbox + "/files.zip", sandbox + "/dest", QString(), &error));
    EXPECT_FALSE(QFileInfo(sandbox + "/dest/filelink").isSymLink());
    EXPECT_EQ(readFile(sandbox + "/dest/filelink"), QByteArray("new"));
    EXPECT_EQ(readFile(sandbox + "/dest/hardlink"), QByteArray("new"));
    EXPECT_EQ(readFile(sandbox + "/outside/victim.txt"), QByteArray("original"));

    // Here the link is a parent folder of the entry and not the entry itself. It is not replaced:
    // the extraction fails with ELOOP, the system error for a symbolic link in the way.
    ASSERT_TRUE(writeZip(sandbox + "/through.zip", {FixtureEntry::file("dirlink/victim.txt", "pwned")}));
    EXPECT_FALSE(extractAsRestore(sandbox + "/through.zip", sandbox + "/dest", QString(), &error));
    EXPECT_EQ(error.domain, ZipPosixErrorDomain);
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_EQ(readFile(sandbox + "/outside/victim.txt"), QByteArray("original"));
}

TEST(ZipExtractor, WrongOrMissingPassword)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/src/a.txt", "secret contents");
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/aes.zip", dir + "/src", false, 6, QStringLiteral("right"), true,
                                             nullptr));
    // A wrong password and none at all must give the same error, and neither may leave a.txt
    // behind, not even as an empty file.
    for (const QString& password : {QStringLiteral("wrong"), QString()}) {
        ZipError error;
        EXPECT_FALSE(extractAsRestore(dir + "/aes.zip", dir + "/out", password, &error));
        EXPECT_EQ(error.domain, ZipToolErrorDomain);
        EXPECT_EQ(error.code, -2);
        EXPECT_EQ(error.description, "failed to open file in zip file");
        EXPECT_FALSE(QFileInfo::exists(dir + "/out/a.txt"));
    }
}

TEST(ZipExtractor, OverwriteNoKeepsExistingFiles)
{
    const QString dir = TestEnvironment::makeTempDir();
    ASSERT_TRUE(writeZip(dir + "/a.zip", {FixtureEntry::file("a.txt", "new"), FixtureEntry::file("b.txt", "new")}));
    writeFile(dir + "/out/a.txt", "mine");
    QStringList progressed;
    // The first false turns overwriting off. An entry whose file exists is skipped without an
    // error, so the call still succeeds.
    const bool ok = ZipTool::unzipFileAtPath(
        dir + "/a.zip", dir + "/out", false, QString(),
        [&](const QString& name, const ZipEntryInfo&, qint64, qint64) { progressed << name; }, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(dir + "/out/a.txt"), QByteArray("mine"));
    EXPECT_EQ(readFile(dir + "/out/b.txt"), QByteArray("new"));
    // The skipped a.txt is not reported: progress is called for entries that were written.
    EXPECT_EQ(progressed, QStringList{"b.txt"});
}

TEST(ZipExtractor, NestedArchivesOnlyWhenAsked)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QByteArray inner = buildZip({FixtureEntry::file("inner.txt", "deep")});
    // The capital extension is deliberate: the level 1 run below must recognise it as an archive
    // regardless of case.
    ASSERT_TRUE(writeZip(dir + "/outer.zip", {FixtureEntry::file("pkg/inner.ZIP", inner)}));
    ZipError error;
    // The last argument is the depth of nested extraction. With 0 the inner archive stays an
    // ordinary file; with 1 its content lands in the folder that held it, pkg/, and the archive
    // itself is gone.
    ASSERT_TRUE(extractAsRestore(dir + "/outer.zip", dir + "/level0", QString(), &error, 0));
    EXPECT_EQ(listTree(dir + "/level0"), (QStringList{"pkg/", "pkg/inner.ZIP"}));
    ASSERT_TRUE(extractAsRestore(dir + "/outer.zip", dir + "/level1", QString(), &error, 1));
    EXPECT_EQ(listTree(dir + "/level1"), (QStringList{"pkg/", "pkg/inner.txt"}));
}

TEST(ZipExtractor, EmptyArchiveAndInvalidArguments)
{
    const QString dir = TestEnvironment::makeTempDir();
    ASSERT_TRUE(writeZip(dir + "/empty.zip", {}));
    // Records what the completion handler receives. The call count runs on over both extractions,
    // so it must be 1 after the first and 2 after the second.
    struct Completion {
        int calls = 0;
        QString path;
        bool ok = false;
        ZipError error;
    } done;
    const UnzipCompletionHandler completion = [&](const QString& path, bool ok, const ZipError& error) {
        ++done.calls;
        done.path = path;
        done.ok = ok;
        done.error = error;
    };
    // An archive without entries is a success, not an error, and completion is still called once.
    EXPECT_TRUE(ZipTool::unzipFileAtPath(dir + "/empty.zip", dir + "/out", nullptr, completion));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.path, dir + "/empty.zip");
    EXPECT_TRUE(done.ok);
    EXPECT_TRUE(done.error.isNull());

    // Invalid arguments are reported through the handler as well as the return value, so a caller
    // that waits for completion is not left hanging.
    EXPECT_FALSE(ZipTool::unzipFileAtPath(QString(), dir + "/out", nullptr, completion));
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(done.path, QString());
    EXPECT_EQ(done.error.code, -6);
    EXPECT_EQ(done.error.description, "received invalid argument(s)");
}

TEST(ZipExtractor, ProgressAndDelegateOrder)
{
    const QString dir = TestEnvironment::makeTempDir();
    // Entry 1 is the macOS metadata file. It counts in the totals and is offered to
    // shouldUnzipFile, but it is not extracted, so it has no "did" or "progress" line in the
    // expected list.
    ASSERT_TRUE(writeZip(dir + "/a.zip", {FixtureEntry::file("a.txt", "a"), FixtureEntry::file("__MACOSX/._a", "m"),
                                          FixtureEntry::folder("b/"), FixtureEntry::file("b/c.txt", "c")}));
    QStringList calls;
    ZipToolUnzipDelegate delegate;
    delegate.willUnzipArchive = [&](const QString&, const ZipArchiveInfo& info) {
        calls << QStringLiteral("willArchive %1").arg(info.numberOfEntries);
    };
    delegate.shouldUnzipFile = [&](qint64 i, qint64, const QString&, const ZipEntryInfo&) {
        calls << QStringLiteral("should %1").arg(i);
        return true;
    };
    delegate.didUnzipFileAtPath = [&](qint64 i, qint64, const QString&, const QString& path) {
        // fileName() is empty for a path that ends in a slash, so the expected "did 2 b" also
        // requires that folder paths arrive without one.
        calls << QStringLiteral("did %1 %2").arg(i).arg(QFileInfo(path).fileName());
    };
    delegate.didUnzipArchive = [&](const QString&, const ZipArchiveInfo&, const QString&) { calls << "didArchive"; };
    const UnzipProgressHandler progress = [&](const QString& name, const ZipEntryInfo&, qint64 i, qint64 total) {
        calls << QStringLiteral("progress %1 %2/%3").arg(name).arg(i).arg(total);
    };
    ZipError error;
    ASSERT_TRUE(ZipTool::unzipFileAtPath(dir + "/a.zip", dir + "/out", true, true, QString(), &error, &delegate,
                                         progress, nullptr));
    // For each extracted entry the order is should, did, progress. Indexes start at 0 and the
    // total is the entry count, so the last progress reads 3/4 and never 4/4.
    const QStringList expected{"willArchive 4", "should 0",          "did 0 a.txt", "progress a.txt 0/4",
                               "should 1",      "should 2",          "did 2 b",     "progress b 2/4",
                               "should 3",      "did 3 c.txt",       "progress b/c.txt 3/4",
                               "didArchive"};
    EXPECT_EQ(calls, expected);

    // A delegate that refuses an entry stops the extraction.
    delegate.shouldUnzipFile = [&](qint64 i, qint64, const QString&, const ZipEntryInfo&) { return i < 2; };
    EXPECT_FALSE(ZipTool::unzipFileAtPath(dir + "/a.zip", dir + "/refused", true, true, QString(), &error,
                                          &delegate, nullptr, nullptr));
    EXPECT_FALSE(QFileInfo::exists(dir + "/refused/b/c.txt"));
}

// A full disk (simulated with the file-size limit) fails the extraction and
// leaves no partial file, also when the files before it are still being
// written out (the durable form a restore uses).
TEST(ZipExtractor, WriteFailureIsAnError)
{
    const QString dir = TestEnvironment::makeTempDir();
    // The archive has to be written before the limit is set, because the limit applies to every
    // file this process writes.
    ASSERT_TRUE(writeZip(dir + "/big.zip", {FixtureEntry::file("small.txt", "s"),
                                            FixtureEntry::file("big.bin", QByteArray(600000, 'x'))}));
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the extractor can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // 256 * 1024 is 262144 bytes: the one byte of small.txt fits, while the 600000 bytes of
    // big.bin fail partway through.
    struct rlimit limit {256 * 1024, 256 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const bool durably : {false, true}) {
        // Separate folders, so that the second listing can't be satisfied by the small.txt of the
        // first run.
        const QString out = dir + (durably ? "/durable" : "/out");
        ZipError error;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(durably ? ZipTool::unzipFileAtPathDurably(dir + "/big.zip", out, QString(), &error, nullptr)
                             : extractAsRestore(dir + "/big.zip", out, QString(), &error));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error.code, -5) << durably;
        EXPECT_EQ(error.description, "Failed to write file (check your free space)") << durably;
        // Files finished before the failure stay; the partly written big.bin must have been
        // removed.
        EXPECT_EQ(listTree(out), QStringList{"small.txt"}) << durably;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved); // later tests in this process write larger files
}

// Names come out right even when the process runs in the C locale.
TEST(ZipExtractor, UnicodeNamesWhateverTheLocale)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/src/é ü.txt", "u");
    // The archive is made before the locale changes, so the C locale affects the extraction alone.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/u.zip", dir + "/src"));
    std::setlocale(LC_CTYPE, "C");
    ZipError error;
    // The result is kept and asserted later, because a failing ASSERT here would return at once
    // and leave the C locale set for the tests that follow. The tree is also listed after the
    // switch to UTF-8, so reading the names back doesn't depend on the C locale.
    const bool ok = extractAsRestore(dir + "/u.zip", dir + "/out", QString(), &error);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(ok);
    EXPECT_EQ(listTree(dir + "/out"), QStringList{QString::fromUtf8("é ü.txt")});
}
