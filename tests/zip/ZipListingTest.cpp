// label: zip
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

// Listing an archive gives the names extraction would write, without a password and without
// touching the disk. The result carries a success flag, the names and an error, so an archive with
// no entries can be told from one that cannot be read. The asynchronous form hands the same result
// to a callback tied to a context object, on the thread that asked, and drops it if that object is
// gone.
TEST(ZipListing, NamesAreCleanedAsExtractionWritesThem)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString zip = dir + "/hostile.zip";
    ASSERT_TRUE(writeZip(zip, {FixtureEntry::folder("./"),
                               FixtureEntry::file("top.txt", "t"),
                               FixtureEntry::file("__MACOSX/._top.txt", "fork"),
                               FixtureEntry::file(".DS_Store", "ds"),
                               FixtureEntry::file("../../escape.txt", "e"),
                               FixtureEntry::file("/abs/path.txt", "a"),
                               FixtureEntry::madeOn(0, "win\\style.txt", "w"),
                               FixtureEntry::file("unix\\style.txt", "u"),
                               FixtureEntry::folder("src/"),
                               FixtureEntry::file("src/./a//b.c", "b"),
                               FixtureEntry::file("..", "unnamed"),
                               FixtureEntry::file("inner.zip", "not expanded")}));

    const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
    ASSERT_TRUE(listing.ok);
    EXPECT_TRUE(listing.error.isNull());
    // Twelve entries give ten names, in archive order: "./" cleans to nothing and the __MACOSX
    // entry is left out, though .DS_Store stays. A backslash separates folders only in the entry
    // made on host 0; in the other it is part of the name. The entry called ".." becomes "__", and
    // a folder loses its closing slash.
    const QStringList expected = {"top.txt",       ".DS_Store", "escape.txt", "abs/path.txt", "win/style.txt",
                                  "unix\\style.txt", "src",       "src/a/b.c",  "__",           "inner.zip"};
    EXPECT_EQ(listing.names, expected);

    // Every listed name is where extraction puts that entry.
    const QString out = dir + "/out";
    ASSERT_TRUE(ZipTool::unzipFileAtPath(zip, out, false, true, 0, QString(), nullptr, nullptr, nullptr, nullptr));
    for (const QString& name : listing.names)
        EXPECT_TRUE(QFileInfo::exists(out + "/" + name)) << name.toStdString();
    // The reverse also holds: what the listing leaves out is not extracted either.
    EXPECT_FALSE(QFileInfo::exists(out + "/__MACOSX"));
}

TEST(ZipListing, EncryptedArchivesListWithoutAPasswordAndNothingIsWritten)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/proj/a.txt", "secret\n");
    writeFile(dir + "/proj/sub/b.txt", QByteArray(100000, 'b'));
    for (const bool aes : {true, false}) {
        const QString zip = dir + (aes ? "/aes.zip" : "/crypto.zip");
        ASSERT_TRUE(ZipTool::createZipFileAtPath(zip, dir + "/proj", true, 6, QStringLiteral("pw"), aes, nullptr));
        // Taken once the archive exists, and over the whole test root, so that a file left in
        // another temporary folder under it would show as well.
        const QStringList before = treeFingerprint(TestEnvironment::root());
        const ZipEntryNames listing = ZipTool::entryNamesAtPath(zip);
        ASSERT_TRUE(listing.ok) << aes;
        QStringList sorted = listing.names;
        // The order in which the project's files were packed is not part of the promise. The
        // folders get no entries of their own here.
        sorted.sort();
        EXPECT_EQ(sorted, QStringList({"proj/a.txt", "proj/sub/b.txt"})) << aes;
        EXPECT_EQ(treeFingerprint(TestEnvironment::root()), before) << aes;
    }
}

TEST(ZipListing, UnreadableArchivesFail)
{
    const QString dir = TestEnvironment::makeTempDir();
    writeFile(dir + "/text.zip", "this is not an archive\n");
    ASSERT_TRUE(writeZip(dir + "/nocd.zip", {FixtureEntry::file("a.txt", "a")}, false));
    ASSERT_TRUE(writeZip(dir + "/empty.zip", {}));
    // A folder with an archive's name: that the path exists is not enough.
    QDir().mkpath(dir + "/folder.zip");
    for (const QString& path : {QString(), dir + "/missing.zip", dir + "/text.zip", dir + "/nocd.zip",
                                dir + "/folder.zip"}) {
        const ZipEntryNames listing = ZipTool::entryNamesAtPath(path);
        EXPECT_FALSE(listing.ok) << path.toStdString();
        EXPECT_TRUE(listing.names.isEmpty());
        EXPECT_EQ(listing.error.code, ZipToolErrorFailedOpenZipFile) << path.toStdString();
    }
    // An archive without entries is a success, so a caller has to look at the flag and not at
    // whether the names are empty.
    const ZipEntryNames empty = ZipTool::entryNamesAtPath(dir + "/empty.zip");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.names.isEmpty());
}

TEST(ZipListing, AsynchronousListingReportsOnTheCallersThreadLater)
{
    const QString dir = TestEnvironment::makeTempDir();
    ASSERT_TRUE(writeZip(dir + "/a.zip", {FixtureEntry::file("a.txt", "a")}));
    QObject context;
    std::optional<ZipEntryNames> result;
    QThread* reportedOn = nullptr;
    // The callback writes to locals of this test, so the test must not end before it has run; the
    // wait below sees to that. A missing archive shows that failures are reported this way too.
    ZipTool::entryNamesAtPathAsync(dir + "/missing.zip", &context, [&](const ZipEntryNames& listing) {
        result = listing;
        reportedOn = QThread::currentThread();
    });
    // Even an immediate failure must not call back from inside the call, so a caller can finish
    // its own set-up first.
    EXPECT_FALSE(result) << "reported inside the call";
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(reportedOn, QThread::currentThread());

    // A context gone before the listing ends hears nothing.
    bool called = false;
    auto shortLived = std::make_unique<QObject>();
    ZipTool::entryNamesAtPathAsync(dir + "/a.zip", shortLived.get(), [&](const ZipEntryNames&) { called = true; });
    // Destroyed straight after the start, whether or not the listing has finished by then.
    shortLived.reset();
    // The listing is over and whatever it handed over has been delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(budgetMs(5000)));
    // An idle pool is not enough: a report could still be queued for this thread, and the check
    // below would then pass too early.
    processPendingEvents();
    EXPECT_FALSE(called);
}
