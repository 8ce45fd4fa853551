// label: engine
#include "util/ProcessorCount.h"
#include "zip/ZipTool.h"

#include "support/HostileZipCases.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <thread>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

// The same archives with enough ordinary entries behind them to be extracted
// on several lanes: links are still refused, nothing outside is touched, and
// an archive that extracts gives the same tree. (Which error a lane meets
// first may differ when two entries are at odds, so only link refusals are
// checked by code.)
TEST(ZipExtractorLanes, HostileArchivesStayInsideTheDestination)
{
    for (HostileCase c : hostileCases()) {
        for (int i = 0; i < 40; ++i)
            c.entries.append(FixtureEntry::file("pad/" + QByteArray::number(i), QByteArray::number(i)));
        const HostileSandbox box = HostileSandbox::make(c);
        ASSERT_FALSE(box.zip.isEmpty());

        ZipError error;
        testing::internal::CaptureStdout();
        const bool ok = extractAsRestore(box.zip, box.destination, QString(), &error);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.label;
        EXPECT_EQ(error.code == -7, c.code == -7) << c.label << ": " << qPrintable(error.description);
        if (ok) {
            QStringList tree = listTree(box.destination);
            tree.removeIf([](const QString& row) { return row.startsWith("pad/"); });
            EXPECT_EQ(tree, c.tree) << c.label;
        }
        EXPECT_EQ(box.treeOutsideDestination(), box.before) << c.label;
    }
}

// A large archive: every entry arrives once, entries with the same name keep
// their archive order (the later one wins), progress counts up to the total
// one report at a time, and the work is spread over more than one thread.
TEST(ZipExtractorLanes, LargeArchivesAreSpreadOverThreadsAndComeOutWhole)
{
    const QString dir = TestEnvironment::makeTempDir();
    QList<FixtureEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append(FixtureEntry::file("src/" + QByteArray::number(i % 7) + "/f" + QByteArray::number(i) + ".txt",
                                          QByteArray(i * 37 % 5000, char('a' + i % 26))));
    entries.append(FixtureEntry::file("dup.txt", "first"));
    entries.append(FixtureEntry::link("src/link", "0"));
    entries.append(FixtureEntry::file("dup.txt", "second"));
    ASSERT_TRUE(writeZip(dir + "/big.zip", entries));

    std::mutex mutex;
    QList<qint64> reported;
    QSet<std::thread::id> threads;
    qint64 lastTotal = 0;
    const UnzipProgressHandler progress = [&](const QString&, const ZipEntryInfo&, qint64 i, qint64 total) {
        std::lock_guard lock(mutex);
        reported << i;
        threads.insert(std::this_thread::get_id());
        lastTotal = total;
    };
    ZipError error;
    ASSERT_TRUE(ZipTool::unzipFileAtPath(dir + "/big.zip", dir + "/out", true, true, 0, QString(), &error, nullptr,
                                         progress, nullptr));
    QList<qint64> expected(entries.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(lastTotal, entries.size());
    if (usableProcessorCount() > 1) {
        EXPECT_GT(threads.size(), 1);
    }
    for (int i = 0; i < 300; ++i) {
        QFile file(dir + QStringLiteral("/out/src/%1/f%2.txt").arg(i % 7).arg(i));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
        EXPECT_EQ(file.readAll(), QByteArray(i * 37 % 5000, char('a' + i % 26))) << i;
    }
    QFile dup(dir + "/out/dup.txt");
    ASSERT_TRUE(dup.open(QIODevice::ReadOnly));
    EXPECT_EQ(dup.readAll(), "second");
    EXPECT_EQ(linkText(dir + "/out/src/link"), "0");
}

// An encrypted archive on lanes: the right password extracts it, a wrong one
// fails and leaves no partial file behind.
TEST(ZipExtractorLanes, EncryptedArchives)
{
    const QString dir = TestEnvironment::makeTempDir();
    for (int i = 0; i < 64; ++i)
        writeFile(dir + QStringLiteral("/project/f%1.txt").arg(i), QByteArray(20000 + i, char('a' + i % 26)));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(dir + "/aes.zip", dir + "/project", false, QStringLiteral("pw")));

    ZipError error;
    ASSERT_TRUE(extractAsRestore(dir + "/aes.zip", dir + "/right", QStringLiteral("pw"), &error));
    EXPECT_EQ(treeFingerprint(dir + "/right"), treeFingerprint(dir + "/project"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(extractAsRestore(dir + "/aes.zip", dir + "/wrong", QStringLiteral("nope"), &error));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(error.code, 0);
    EXPECT_EQ(listTree(dir + "/wrong"), QStringList());
}
