// label: zip
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "zip/ZipSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Gives the bytes that POSIX calls expect for a file name. The result is a temporary, so
// constData() on it is valid only until the end of the full expression; code that needs the bytes
// longer keeps the QByteArray itself, as sockPath and refused do.
QByteArray fs(const QString& p) { return QFile::encodeName(p); }

// proj/{a.txt, src/b.c, empty/} with fixed modes and dates.
QString makeProject(const QString& parent)
{
    const QString proj = parent + "/proj";
    // Six bytes with the newline. SkipsSpecialFilesAndDanglingLinksButFollowsFolderLinks relies on
    // this size to tell a followed link from a stored one.
    writeFile(proj + "/a.txt", "alpha\n");
    writeFile(proj + "/src/b.c", "int main() { return 0; }\n");
    // A folder with nothing in it needs an entry of its own in the archive, whereas src is implied
    // by the name of its file.
    QDir().mkpath(proj + "/empty");
    ::chmod(fs(proj + "/src/b.c").constData(), 0750);
    // Set after the file is written, since a write would move the date again. The value is even,
    // so the two-second steps of the classic zip time field do not round it.
    struct utimbuf times {1600000000, 1600000000};
    ::utime(fs(proj + "/a.txt").constData(), &times);
    return proj;
}

// Files directly in `folder` (no hidden temporary archives left behind).
QStringList filesIn(const QString& folder)
{
    // Hidden brings in dot files, and System brings in sockets, pipes and dangling links, which
    // QDir otherwise leaves out. The list comes back sorted by name, so callers can compare it
    // with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Collects the (done, total) pairs in the order they arrive. The handler captures this, so the log
// has to outlive the archive call and stay where it is. It takes no lock, which is enough because
// progress is reported on the calling thread, as ManyEntriesKeepTheirOrderAndContent checks.
struct ProgressLog {
    std::vector<std::pair<quint64, quint64>> calls;
    ZipProgressHandler handler()
    {
        return [this](quint64 n, quint64 total) { calls.emplace_back(n, total); };
    }
};

} // namespace

// Archives the same project in both layouts. Keeping the parent changes the prefix of the names
// but not the progress: proj itself is not counted as an item in either case.
TEST(ZipWriter, LayoutsNameEntriesWithOrWithoutTheFolderName)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    struct Case {
        bool keepParent;
        QStringList names;
    };
    const Case cases[] = {
        {true, {"proj/a.txt", "proj/empty/", "proj/src/b.c"}},
        {false, {"a.txt", "empty/", "src/b.c"}},
    };
    for (const Case& c : cases) {
        const QString zip = dir + QStringLiteral("/out-%1.zip").arg(c.keepParent);
        ProgressLog progress;
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, c.keepParent, 6, QString(), true, progress.handler()));
        // zipNames returns sorted names, so this checks which entries exist and not their order in
        // the archive. src/ is absent because src/b.c already implies it.
        EXPECT_EQ(zipNames(zip), c.names);
        // a.txt, empty, src, src/b.c: folders count as items, in order.
        const std::vector<std::pair<quint64, quint64>> expected{{1, 4}, {2, 4}, {3, 4}, {4, 4}};
        // Four steps for three entries: src is counted as an item although no entry is written for
        // it.
        EXPECT_EQ(progress.calls, expected);
    }
}

// Separates an empty folder, which is a valid source, from a source that is missing or is not a
// folder, which has to fail.
TEST(ZipWriter, EmptyAndMissingFolders)
{
    const QString dir = TestEnvironment::makeTempDir();
    QDir().mkpath(dir + "/hollow");
    writeFile(dir + "/plain.txt", "x");

    // With the parent kept, an empty root is stored as hollow/ and counts as the one item, so
    // progress is a single {1, 1}. A root with contents is not counted.
    ProgressLog kept;
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/kept.zip", dir + "/hollow", true, -1, QString(), true,
                                             kept.handler()));
    EXPECT_EQ(zipNames(dir + "/kept.zip"), QStringList{"hollow/"});
    EXPECT_EQ(kept.calls, (std::vector<std::pair<quint64, quint64>>{{1, 1}}));

    // Without the parent name there is nothing to store, yet the call still succeeds and leaves an
    // archive with no entries.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/bare.zip", dir + "/hollow", false));
    EXPECT_TRUE(QFileInfo::exists(dir + "/bare.zip"));
    EXPECT_TRUE(zipNames(dir + "/bare.zip").isEmpty());

    // A missing folder or a plain file: NO, and nothing is left at the path.
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/missing.zip", dir + "/nope"));
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/file.zip", dir + "/plain.txt"));
    // The same missing folder with symbolic links kept, so that this option reports the failure as
    // well.
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/kept-missing.zip", dir + "/nope", true, 6, QString(), true,
                                              nullptr, /*keepSymlinks*/ true));
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing.zip"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/file.zip"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/kept-missing.zip"));
    // Listing the whole folder also catches a temporary archive left under another name, which the
    // three checks above would miss. plain.txt is the input written at the start.
    EXPECT_EQ(filesIn(dir), (QStringList{"bare.zip", "kept.zip", "plain.txt"}));
}

// The archive never reads itself, however its path is spelled: a different
// spelling, through a link, or replacing an older archive of the same name.
TEST(ZipWriter, NeverArchivesItself)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    ::symlink(fs(proj).constData(), fs(dir + "/alias").constData());
    // Both spellings lead to proj/backup.zip: the first through . and .. parts, the second through
    // the alias link to proj. Comparing the path strings alone would not show that the archive
    // lies inside the folder being read.
    const QString spellings[] = {proj + "/./src/../backup.zip", dir + "/alias/backup.zip"};
    for (const QString& zip : spellings) {
        for (int round = 0; round < 2; ++round) { // the second round replaces the first archive
            ProgressLog progress;
            // The skip is reported on standard output, so the text is captured as proof that the
            // archive was met and left out. Googletest allows one capture at a time, so it is
            // ended before the next round starts.
            testing::internal::CaptureStdout();
            ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, false, 6, QString(), true, progress.handler()));
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("are the same, which is forbidden."), std::string::npos);
            EXPECT_EQ(zipNames(zip), (QStringList{"a.txt", "empty/", "src/b.c"})) << qPrintable(zip);
            ASSERT_FALSE(progress.calls.empty());
            // The count stops short of the total because a skipped item had been included in it.
            // Reaching the total is therefore not a dependable sign that the archive is finished;
            // the return value is.
            EXPECT_LT(progress.calls.back().first, progress.calls.back().second);
        }
        // Removed so that the next spelling also starts with no older archive and covers both the
        // first write and the replacement.
        QFile::remove(zip);
    }
    // Only a.txt lies directly in proj, so anything else here would be a leftover archive or
    // temporary file.
    EXPECT_EQ(filesIn(proj), QStringList{"a.txt"});
}

TEST(ZipWriter, SkipsSpecialFilesAndDanglingLinksButFollowsFolderLinks)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    // Opening a pipe for reading can block until a writer appears, so the archiver has to
    // recognise it by its type before opening it.
    ASSERT_EQ(::mkfifo(fs(proj + "/pipe").constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = fs(proj + "/sock");
    // sun_path is a short fixed array. When the temporary path is too long, the socket is simply
    // not created and the pipe alone stands for special files. The strict comparison keeps one
    // byte for the terminating zero, which comes from the zeroed addr.
    if (sockPath.size() < qsizetype(sizeof(addr.sun_path))) {
        std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
        ::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
    }
    // This folder will hold nothing but a dangling link. Once that is skipped, the folder counts
    // as empty and gets an entry, which the expected names include.
    QDir().mkpath(proj + "/node_modules/.bin");
    ::symlink("does-not-exist", fs(proj + "/node_modules/.bin/broken").constData());
    ::symlink("a.txt", fs(proj + "/alink").constData());
    ::symlink("src", fs(proj + "/srclink").constData());
    ::symlink("..", fs(proj + "/src/up").constData()); // a cycle back to proj
    ::symlink("..", fs(proj + "/outer").constData());    // the folder holding proj (and the archive)

    testing::internal::CaptureStdout();
    const QString zip = dir + "/out.zip";
    // Skipped items are not errors: the call still returns true, and the messages checked below
    // are the only trace of them.
    EXPECT_TRUE(ZipTool::createZipFileAtPath(zip, proj));
    const std::string out = testing::internal::GetCapturedStdout();
    ::close(sock);
    EXPECT_NE(out.find("[ZipTool] Skipping dangling symbolic link: " + proj.toStdString()
                       + "/node_modules/.bin/broken"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[ZipTool] Skipping " + proj.toStdString() + "/pipe: not a regular file"), std::string::npos);
    // src/up resolves to proj, which is already being walked. Following it would repeat the same
    // tree without end.
    EXPECT_NE(out.find("the link leads back into a folder being archived"), std::string::npos);
    EXPECT_NE(out.find("[ZipTool] Skipping " + proj.toStdString()
                       + "/outer: the link leads to a folder that holds the folder being archived"),
              std::string::npos)
        << out;
    // Links are followed: the file link holds the file's contents, the folder
    // link its folder; the cycle and the special files are left out.
    EXPECT_EQ(zipNames(zip), (QStringList{"a.txt", "alink", "empty/", "node_modules/.bin/", "src/b.c",
                                          "srclink/b.c"}));
    // The size shows that the link was followed: "alpha\n" has 6 bytes, while the link text
    // "a.txt" would have 5.
    for (const ListedEntry& e : listZip(zip)) {
        if (e.name == "alink") {
            EXPECT_EQ(e.size, 6);
        }
    }
}

// With keepSymlinks as the last argument, links are stored by their target text. The target need
// not exist, so the dangling link is kept here, where the default mode skips it.
TEST(ZipWriter, KeepSymlinksStoresLinksAsLinks)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    ::symlink("a.txt", fs(proj + "/alink").constData());
    ::symlink("gone", fs(proj + "/dangling").constData());
    const QString zip = dir + "/links.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, false, 6, QString(), true, nullptr, true));
    QMap<QString, QString> links;
    // The mask 0170000 picks the file type bits out of the Unix mode, and 0120000 marks a symbolic
    // link. Regular files and folders are filtered out, so the comparison below also fails if one
    // of them was stored as a link.
    for (const ListedEntry& e : listZip(zip))
        if ((e.mode & 0170000) == 0120000)
            links[e.name] = e.symlink;
    EXPECT_EQ(links, (QMap<QString, QString>{{"alink", "a.txt"}, {"dangling", "gone"}}));
}

// Covers a folder that was accepted by the filter but is gone when the walk opens it. That has to
// fail the archive, not yield one that silently lacks the folder.
TEST(ZipWriter, FolderVanishingBeforeItIsListedFailsTheArchive)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    writeFile(proj + "/vanishing/file.txt", "v");
    // Counts the questions about this folder alone, since the name is compared before the
    // increment. The first question leaves the folder in place and the second removes it, so an
    // earlier pass has seen it whole.
    int asked = 0;
    // The filter runs while the parent is listed, before the folder is opened.
    const ZipEntryFilter filter = [&](const QString& relative, bool) {
        if (relative == "vanishing" && ++asked == 2)
            QDir(proj + "/vanishing").removeRecursively();
        // The vanished folder is still accepted, so the failure has to come from listing it and
        // cannot come from the filter.
        return true;
    };
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/out.zip", proj, false, 6, QString(), true, nullptr, false,
                                              filter));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ZipTool] Failed to list folder " + proj.toStdString() + "/vanishing"), std::string::npos)
        << out;
    EXPECT_FALSE(QFileInfo::exists(dir + "/out.zip"));
}

// A folder that cannot be listed fails the archive instead of being stored as
// an empty folder. File modes do not stop root, so the listing is refused by
// putting a failing opendir in place for that one folder.
TEST(ZipWriter, UnlistableFolderFailsTheArchive)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    writeFile(proj + "/locked/secret.txt", "s");
    // Sorts after locked, so there is still something left to archive once the listing has failed.
    writeFile(proj + "/zzz/after.txt", "z");
    // Static so that the lambda below can use it without a capture, which a lambda must not have
    // if it is to convert to a plain function pointer. It is assigned separately because a static
    // initializer runs once, while a repeated test gets a new folder.
    static QByteArray refused;
    refused = fs(proj + "/locked");
    // Puts the previous function back however the test is left. The hook is shared by the whole
    // process, so later tests would otherwise go on listing folders through this lambda.
    struct Restore {
        zipsupport::OpenFolderFunction previous = zipsupport::openFolderForListing;
        ~Restore() { zipsupport::openFolderForListing = previous; }
    } restore;
    zipsupport::openFolderForListing = [](const char* path) -> DIR* {
        // QByteArray compares its contents with the C string here, so the path has to be spelled
        // exactly as the archiver builds it: the source folder, a slash and the name.
        if (refused == path) {
            // The expected message ends in the text for EACCES, so errno has to be set just as a
            // real opendir would set it.
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
    // Both layouts are run because the parent prefix must not change how a failed listing is
    // handled.
    for (const bool keepParent : {false, true}) {
        const QString zip = dir + QStringLiteral("/out-%1.zip").arg(keepParent);
        ProgressLog progress;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ZipTool::createZipFileAtPath(zip, proj, keepParent, 6, QString(), true, progress.handler()));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[ZipTool] Failed to list folder " + proj.toStdString() + "/locked: "
                           + std::strerror(EACCES)),
                  std::string::npos)
            << out;
        EXPECT_FALSE(QFileInfo::exists(zip));
    }
    // The root itself.
    refused = fs(proj);
    testing::internal::CaptureStdout();
    // The parent is kept here because an unreadable root could then be mistaken for an empty one
    // and stored as proj/, as EmptyAndMissingFolders shows for a folder that really is empty.
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/root.zip", proj, true));
    testing::internal::GetCapturedStdout();
    // Covers all three failed runs at once: neither an archive nor a temporary file may be left
    // next to proj.
    EXPECT_EQ(filesIn(dir), QStringList{});
}

TEST(ZipWriter, FilterIsConsultedAtEveryDepth)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    writeFile(proj + "/.git/HEAD", "ref");
    writeFile(proj + "/src/.DS_Store", "x");
    writeFile(proj + "/build/out.o", "o");
    // Records the paths put to the filter. They are relative to the source folder, so they have no
    // proj/ prefix although the entries in the archive do.
    QStringList asked;
    const ZipEntryFilter filter = [&](const QString& relative, bool isDir) {
        asked << relative + (isDir ? "/" : "");
        // Takes the last path component, so src/.DS_Store gives .DS_Store and a name without a
        // slash gives itself. That lets one rule apply at every depth.
        const QString name = relative.section('/', -1);
        return name != ".git" && name != ".DS_Store" && name != "out.o";
    };
    const QString zip = dir + "/filtered.zip";
    ProgressLog progress;
    ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, true, 6, QString(), true, progress.handler(), false, filter));
    // build/ kept only an excluded file: it stays as an empty folder.
    EXPECT_EQ(zipNames(zip), (QStringList{"proj/a.txt", "proj/build/", "proj/empty/", "proj/src/b.c"}));
    EXPECT_TRUE(asked.contains(".git/"));
    EXPECT_FALSE(asked.contains(".git/HEAD")); // an excluded folder is not descended into
    EXPECT_TRUE(asked.contains("src/.DS_Store"));
    // Excluded items are not part of the total either: a.txt, build, empty, src and src/b.c make
    // five.
    EXPECT_EQ(progress.calls.back(), (std::pair<quint64, quint64>{5, 5}));
}

// Archives we write open in the usual tools with the right names, contents,
// modes and dates, encrypted ones with the password.
TEST(ZipWriter, ArchivesOpenInOtherTools)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    // A name outside ASCII shows whether the archive marks its names so that other tools decode
    // them correctly.
    writeFile(proj + "/ünïcode.txt", "utf-8 name\n");
    // About 1.1 MB of numbered lines. Since the number changes from line to line, a lost, repeated
    // or swapped block changes the contents and so the fingerprint.
    QByteArray big;
    for (int i = 0; i < 40000; ++i)
        big += QByteArray::number(i) + " line of a larger file\n";
    writeFile(proj + "/src/big.txt", big);
    const QStringList expected = treeFingerprint(proj);

    // One kind of encryption and the tools that can read it. Info-ZIP unzip does not support AES
    // entries, so it is left out of that case. In the plain case the password is empty and nothing
    // is encrypted, whatever aes says.
    struct Case {
        const char* label;
        QString password;
        bool aes;
        QStringList tools;
    };
    const Case cases[] = {
        {"plain", QString(), true, {"7z", "bsdtar", "unzip"}},
        {"aes", QStringLiteral("s3cret pass"), true, {"7z", "bsdtar"}},
        {"zipcrypto", QStringLiteral("s3cret pass"), false, {"7z", "bsdtar", "unzip"}},
    };
    for (const Case& c : cases) {
        const QString zip = dir + "/" + c.label + ".zip";
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, false, 9, c.password, c.aes, nullptr)) << c.label;
        // Only files are expected to be encrypted. A name ending in a slash is a folder entry,
        // which has no data to protect.
        for (const ListedEntry& e : listZip(zip))
            EXPECT_EQ(e.encrypted, !c.password.isEmpty() && !e.name.endsWith('/')) << c.label << " " << qPrintable(e.name);
        for (const QString& tool : c.tools) {
            // A missing tool counts as a failure here, so a machine without it cannot pass by
            // checking less. The loop still goes on to the remaining tools.
            if (!hasTool(tool)) {
                ADD_FAILURE() << "missing tool " << qPrintable(tool);
                continue;
            }
            // A separate folder for each case and tool, so files from an earlier extraction cannot
            // hide a missing one.
            const QString out = dir + "/x-" + c.label + "-" + tool;
            QDir().mkpath(out);
            // 7z wants the password and the output folder joined to their switches, while the
            // other two take them as separate arguments. Those two get no password option at all
            // when the archive is not encrypted.
            ToolRun run;
            if (tool == "7z")
                run = runTool("7z", {"x", "-y", "-p" + c.password, "-o" + out, zip});
            else if (tool == "bsdtar")
                run = runTool("bsdtar", QStringList{"-x", "-f", zip, "-C", out}
                                            + (c.password.isEmpty() ? QStringList{}
                                                                    : QStringList{"--passphrase", c.password}));
            else
                run = runTool("unzip", QStringList{"-q"}
                                           + (c.password.isEmpty() ? QStringList{} : QStringList{"-P", c.password})
                                           + QStringList{zip, "-d", out});
            // Stops the test at once, because comparing the tree of a failed extraction would only
            // add misleading errors.
            ASSERT_EQ(run.exitCode, 0) << c.label << " " << qPrintable(tool) << ": " << run.output.constData();
            EXPECT_EQ(treeFingerprint(out), expected) << c.label << " " << qPrintable(tool);
            if (tool != "7z") {
                // Qt holds permissions as one hexadecimal digit each for owner, user, group and
                // other, so 0x7777 covers them all. For the mode 0750 set in makeProject the owner
                // digit is 7, the group digit 5 and the other digit 0.
                EXPECT_EQ(QFileInfo(out + "/src/b.c").permissions() & 0x7777,
                          QFileInfo(proj + "/src/b.c").permissions() & 0x7777)
                    << c.label << " " << qPrintable(tool);
                EXPECT_EQ(QFileInfo(out + "/a.txt").lastModified().toSecsSinceEpoch(), 1600000000)
                    << c.label << " " << qPrintable(tool);
            }
        }
    }
}

TEST(ZipWriter, CompressionLevelZeroStores)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    // A long run of one byte makes the two methods easy to tell apart by size: stored it takes
    // 100000 bytes, deflated a tiny part of that.
    writeFile(proj + "/repeat.txt", QByteArray(100000, 'a'));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/stored.zip", proj, false, 0, QString(), true, nullptr));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/deflated.zip", proj, false, 9, QString(), true, nullptr));
    // The repeated file alone accounts for 100000 bytes when stored, and headers and the other
    // entries come on top. The bound of 5000 below leaves ample room for those when it is
    // deflated.
    EXPECT_GT(QFileInfo(dir + "/stored.zip").size(), 100000);
    EXPECT_LT(QFileInfo(dir + "/deflated.zip").size(), 5000);

    // An empty first entry is stored without making the later ones stored.
    ZipTool zip(dir + "/mixed.zip");
    ASSERT_TRUE(zip.open());
    // The literal "" makes a QByteArray that is empty but not null, and such an entry is accepted.
    // A null array is refused, as InstanceInterface checks.
    EXPECT_TRUE(zip.writeData("", "empty.txt", 9, QString(), true));
    EXPECT_TRUE(zip.writeData(QByteArray(100000, 'a'), "big.txt", 9, QString(), true));
    ASSERT_TRUE(zip.close());
    EXPECT_LT(QFileInfo(dir + "/mixed.zip").size(), 5000);
}

// A file whose size changes while it is read (here a /proc file that reports
// size 0) fails the archive instead of storing a truncated entry.
TEST(ZipWriter, FileChangingSizeFailsAndLeavesNothing)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    ::symlink("/proc/self/status", fs(proj + "/status").constData());
    testing::internal::CaptureStdout();
    // The link is followed by default, so the /proc file is read as a regular one: its reported
    // size is 0, but reading it yields bytes.
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/out.zip", proj));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("changed size while it was read"), std::string::npos) << out;
    EXPECT_EQ(filesIn(dir), QStringList{});

    // An older archive at the path survives a failed run.
    writeFile(dir + "/keep.zip", "old archive");
    ZipTool zip(dir + "/keep.zip");
    ASSERT_TRUE(zip.open());
    // A good entry comes first, so the failure hits an archive that already has contents.
    EXPECT_TRUE(zip.writeData("hello", "hello.txt", QString()));
    EXPECT_FALSE(zip.writeFileAtPath("/proc/self/status", "status", QString()));
    // The failed entry stays with the instance: close reports false as well, so a caller who looks
    // only at the result of close still learns of it.
    EXPECT_FALSE(zip.close());
    // New entries go to a temporary file, and the path itself is replaced only by a successful
    // close.
    EXPECT_EQ(readFile(dir + "/keep.zip"), QByteArray("old archive"));
    EXPECT_EQ(filesIn(dir), QStringList{"keep.zip"});
}

// A full disk (simulated with the file-size limit) fails the archive.
TEST(ZipWriter, WriteFailureFailsAndLeavesNothing)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    QByteArray noise;
    quint32 x = 1;
    for (int i = 0; i < 600000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run. The top
        // byte is used because the low bits of such a generator repeat after short cycles. The
        // first step gives 1103527590, whose top byte is 65.
        x = x * 1103515245u + 12345u;
        noise.append(char(x >> 24));
    }
    // Written before the limit is lowered, because at 600000 bytes this file is itself larger than
    // the limit.
    writeFile(proj + "/noise.bin", noise);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // an error that the archiver can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered, to 262144 bytes. The hard limit stays as it was, so the old
    // value can be set again without special rights. The noise hardly compresses, so its archive
    // is sure to pass this size.
    struct rlimit limit {256 * 1024, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStdout();
    // The result is kept and checked later, so that the limit is restored before an assertion can
    // leave the test.
    const bool ok = ZipTool::createZipFileAtPath(dir + "/out.zip", proj);
    testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &saved); // later tests in this process write larger files
    EXPECT_FALSE(ok);
    EXPECT_EQ(filesIn(dir), QStringList{});
}

// A failed archive is dropped, never completed: nothing after the bytes that
// reached its temporary file before the failure (no later header, no central
// directory) is written into it, so a run killed before the file is removed
// leaves nothing a reader takes for a whole archive.
TEST(ZipWriter, AFailedArchiveIsNeverCompleted)
{
    const QString dir = TestEnvironment::makeTempDir();
    QByteArray noise;
    quint32 x = 7;
    for (int i = 0; i < 600000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.append(char(x >> 24));
    }
    ZipTool zip(dir + "/out.zip");
    ASSERT_TRUE(zip.open());
    // Before close the folder holds just the temporary file, which is how its name is found.
    const QStringList temporary = filesIn(dir);
    ASSERT_EQ(temporary.size(), 1);
    // Holds the temporary file open from outside. On POSIX systems the data stays readable through
    // this descriptor after the name is removed, so the test can look at what had been written.
    // The descriptor has its own read position, still at the start.
    const int kept = ::open(fs(dir + "/" + temporary.first()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    testing::internal::CaptureStdout();
    // Large and hardly compressible, so that bytes reach the file before the next entry fails.
    EXPECT_TRUE(zip.writeData(noise, "noise.bin", QString()));
    EXPECT_FALSE(zip.writeFileAtPath("/proc/self/status", "status", QString()));
    EXPECT_FALSE(zip.close());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(filesIn(dir), QStringList{});

    QFile left;
    ASSERT_TRUE(left.open(kept, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes = left.readAll();
    EXPECT_GT(bytes.size(), 0) << "nothing reached the file before the failure";
    // An entry's name stands in its local header and again in the central directory. One match
    // means that just the header was written; two would mean that the archive was being completed.
    EXPECT_EQ(bytes.count("noise.bin"), 1) << "a central record was written";
    EXPECT_FALSE(bytes.contains("status"));
    // These four bytes open the end of central directory record, which readers look for to
    // recognise a complete archive.
    EXPECT_FALSE(bytes.contains(QByteArray("PK\x05\x06", 4))) << "an end record was written";
}

TEST(ZipWriter, FileListForm)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    ::symlink("a.txt", fs(proj + "/alink").constData());
    ProgressLog progress;
    // Entries are named by the last path component alone, so a.txt carries no proj/ prefix. The
    // listed folder is not walked: src/b.c is missing and the total is 2.
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/list.zip", QStringList{proj + "/a.txt", proj + "/src"},
                                             QStringLiteral("pw"), progress.handler()));
    EXPECT_EQ(zipNames(dir + "/list.zip"), (QStringList{"a.txt", "src/"})); // a folder: its entry only
    EXPECT_EQ(progress.calls, (std::vector<std::pair<quint64, quint64>>{{1, 2}, {2, 2}}));

    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/links.zip", QStringList{proj + "/alink", proj + "/a.txt"},
                                             QString(), true));
    // listZip keeps the order of the archive, unlike zipNames, so the first entry is the first
    // path in the list.
    const QList<ListedEntry> entries = listZip(dir + "/links.zip");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].symlink, "a.txt");

    // One missing path fails the whole archive, even after a good file came before it.
    EXPECT_FALSE(ZipTool::createZipFileAtPath(dir + "/bad.zip", QStringList{proj + "/a.txt", proj + "/nope"}));
    EXPECT_FALSE(QFileInfo::exists(dir + "/bad.zip"));
}

TEST(ZipWriter, InstanceInterface)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = makeProject(dir);
    const QString path = dir + "/inst.zip";

    testing::internal::CaptureStdout();
    // Without open, both writing and closing return false and print a message instead of touching
    // the path.
    ZipTool unopened(path);
    EXPECT_FALSE(unopened.writeFile(proj + "/a.txt", QString()));
    EXPECT_FALSE(unopened.close());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Attempting to write to an archive which was never opened"), std::string::npos);
    EXPECT_NE(out.find("[ZipTool] Attempting to close an archive which was never opened"), std::string::npos);

    ZipTool zip(path);
    ASSERT_TRUE(zip.open());
    testing::internal::CaptureStdout();
    // The second open is refused but does no harm to the first: the writes that follow still
    // succeed.
    EXPECT_FALSE(zip.open());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Attempting to open an archive which is already open"), std::string::npos);

    // A leading folder entry does not fix the options; the first file does.
    EXPECT_TRUE(zip.writeFolderAtPath(proj + "/empty", "empty", QStringLiteral("pw")));
    // This file fixes the password pw and the non-AES method for the rest of the archive. Entries
    // that differ in either are refused below.
    EXPECT_TRUE(zip.writeFileAtPath(proj + "/a.txt", "docs/a.txt", 9, QStringLiteral("pw"), false));
    EXPECT_TRUE(zip.writeData("in memory", "mem.txt", 6, QStringLiteral("pw"), false));
    // A refused entry does not spoil the archive: close succeeds further down. That differs from a
    // file that fails while being read, after which close fails too.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(zip.writeData("other", "other.txt", 6, QStringLiteral("other"), false)); // another password
    EXPECT_FALSE(zip.writeData("aes", "aes.txt", 6, QStringLiteral("pw"), true));         // another method
    EXPECT_FALSE(zip.writeData("clear", "clear.txt", QString()));                        // no password
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ZipTool] Refusing entry other.txt"), std::string::npos);
    EXPECT_FALSE(zip.writeData(QByteArray(), "null.txt", QStringLiteral("pw")));
    ::symlink("docs/a.txt", fs(dir + "/lnk").constData());
    // The empty name makes the entry take its name from the path, so it appears as lnk. Its target
    // does not exist in this folder, which does not matter when the link itself is stored.
    EXPECT_TRUE(zip.writeSymlinkFileAtPath(dir + "/lnk", QString(), 6, QStringLiteral("pw"), false));
    EXPECT_FALSE(QFileInfo::exists(path)); // nothing at the path until closed
    ASSERT_TRUE(zip.close());

    const QList<ListedEntry> entries = listZip(path);
    // Four entries in the order of writing: empty/, docs/a.txt, mem.txt and lnk. The refused ones
    // left nothing behind.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].name, "empty/");
    EXPECT_FALSE(entries[0].encrypted); // folders are never encrypted
    EXPECT_TRUE(entries[1].encrypted);
    // mem.txt was written from memory, so there is no file to take a mode from, and it gets 0600.
    // The mask 07777 drops the file type bits.
    EXPECT_EQ(entries[2].mode & 07777, 0600u);
    EXPECT_EQ(entries[3].symlink, "docs/a.txt");
    if (hasTool("unzip")) {
        // With -p unzip prints the contents to its output and creates no file, so the output can
        // be compared directly.
        const ToolRun run = runTool("unzip", {"-p", "-P", "pw", path, "mem.txt"});
        EXPECT_EQ(run.output, QByteArray("in memory"));
    }

    // Appending copies the entries and adds new ones.
    ZipTool more(path);
    ASSERT_TRUE(more.openForAppending());
    EXPECT_TRUE(more.writeData("appended", "added.txt", -1, QStringLiteral("pw"), false));
    ASSERT_TRUE(more.close());
    // The sorted list puts added.txt first although it was written last. The entries copied from
    // the old archive are still there.
    EXPECT_EQ(zipNames(path), (QStringList{"added.txt", "docs/a.txt", "empty/", "lnk", "mem.txt"}));
    ZipError error;
    EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(path, QStringLiteral("pw"), &error));
    // Appending needs an existing archive; it does not create one.
    EXPECT_FALSE(ZipTool(dir + "/missing.zip").openForAppending());

    // An archive dropped without close leaves nothing.
    {
        // The inner block ends the object's life without close, so the destructor has to remove
        // the temporary file.
        ZipTool dropped(dir + "/dropped.zip");
        ASSERT_TRUE(dropped.open());
        EXPECT_TRUE(dropped.writeData("x", "x.txt", QString()));
    }
    // lnk is dangling, and is listed because filesIn asks for System entries.
    EXPECT_EQ(filesIn(dir), (QStringList{"inst.zip", "lnk"}));
}

// A folder archive is written on several threads: the entries still appear in
// walk order, progress still counts up one item at a time on the calling
// thread, and a file too large to wait in memory (incompressible, past the
// in-memory limit) streams into its place between the others.
TEST(ZipWriter, ManyEntriesKeepTheirOrderAndContent)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString proj = dir + "/proj";
    QStringList expectedNames;
    for (int d = 0; d < 12; ++d) {
        for (int f = 0; f < 25; ++f) {
            // Both numbers are padded to two digits, so name order matches number order and d02
            // comes before d10.
            const QString name = QStringLiteral("d%1/f%2.txt").arg(d, 2, 10, QChar('0')).arg(f, 2, 10, QChar('0'));
            // Contents and lengths vary, so swapped entries would show. For d = 3 and f = 4 the
            // text "304" is repeated 198 times, which makes 594 bytes.
            writeFile(proj + "/" + name, QByteArray::number(d * 100 + f).repeated(50 + 37 * f));
            expectedNames << name;
        }
    }
    QByteArray noise;
    quint32 x = 7;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        x = x * 1103515245u + 12345u;
        noise.append(char(x >> 24));
    }
    // Placed in the middle folders, so that small files come both before and after the one that
    // has to be streamed.
    writeFile(proj + "/d05/big.bin", noise);
    writeFile(proj + "/d07/empty.txt", QByteArray());
    QDir().mkpath(proj + "/d09/nothing");
    expectedNames << "d05/big.bin" << "d07/empty.txt" << "d09/nothing/";
    // Sorting gives the expected walk order: big.bin goes before f00.txt in d05, and nothing/ goes
    // after f24.txt in d09.
    std::sort(expectedNames.begin(), expectedNames.end());
    const QStringList fingerprint = treeFingerprint(proj);

    for (const QString& password : {QString(), QStringLiteral("pw")}) {
        const QString zip = dir + "/out" + password + ".zip";
        std::vector<quint64> steps;
        // Combined with &= in the handler, so a single call from another thread leaves it false
        // for good. The handler fills steps without a lock and depends on the same rule.
        bool onCallingThread = true;
        const auto caller = std::this_thread::get_id();
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, proj, false, 6, password, true,
                                                 [&](quint64 n, quint64 total) {
                                                     steps.push_back(n);
                                                     EXPECT_EQ(total, 315u);
                                                     onCallingThread &= std::this_thread::get_id() == caller;
                                                 }));
        // Read through listZip, because zipNames would sort the names and hide entries written out
        // of order.
        QStringList names;
        for (const ListedEntry& e : listZip(zip))
            names << e.name;
        EXPECT_EQ(names, expectedNames);
        ASSERT_EQ(steps.size(), 315u); // 302 files, 13 folders
        // Comparing with i + 1 rules out gaps, repeats and steps that arrive out of order.
        for (size_t i = 0; i < steps.size(); ++i)
            ASSERT_EQ(steps[i], i + 1);
        EXPECT_TRUE(onCallingThread);

        const QString out = dir + "/x" + password;
        ZipError error;
        // Reads the archive back with the extractor of the same class, so contents are checked
        // even where 7z is not installed.
        ASSERT_TRUE(ZipTool::unzipFileAtPath(zip, out, true, password, &error)) << qPrintable(error.description);
        EXPECT_EQ(treeFingerprint(out), fingerprint);
        // Optional here, unlike in ArchivesOpenInOtherTools: t makes 7z test the entries without
        // extracting them.
        if (hasTool("7z")) {
            const ToolRun run = runTool("7z", {"t", "-p" + password, zip});
            EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        }
    }
}
