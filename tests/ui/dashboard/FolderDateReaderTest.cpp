// label: dashboard_view
#include "store/FolderDateReader.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Sets whole seconds, so the value read back can be compared exactly.
void setModificationTime(const QString& path, qint64 secondsSinceEpoch)
{
    struct utimbuf times {};
    times.actime = secondsSinceEpoch;
    times.modtime = secondsSinceEpoch;
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST(FolderDateReader, ReadsTheFoldersOwnTimesOffTheGuiThreadAndLeavesOutUnreadableOnes)
{
    const QString root = TestEnvironment::makeTempDir("folders");
    const QString a = root + "/a";
    const QString link = root + "/link";
    ASSERT_TRUE(QDir().mkpath(a + "/inner"));
    setModificationTime(a + "/inner", 1'800'000'000); // a newer entry inside does not count
    // Set after mkpath(), because creating "inner" moves the modification time of "a" itself to
    // the present.
    setModificationTime(a, 1'700'000'000);
    ASSERT_TRUE(QFile::link(a, link));

    FolderDateReader reader;
    QSignalSpy spy(&reader, &FolderDateReader::datesRead);
    // Four paths go in and two dates come out: the missing folder and the empty path are left out
    // without failing the read.
    ASSERT_TRUE(reader.read({a, link, root + "/missing", ""}));
    // The first read may already be over, and then a second would rightly be accepted; the refusal
    // is checked only while one is running.
    if (reader.isReading()) {
        EXPECT_FALSE(reader.read({a})) << "one read at a time";
    }
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 1; }));
    EXPECT_FALSE(reader.isReading());
    const auto expected = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    EXPECT_EQ(reader.dates().size(), 2);
    EXPECT_EQ(reader.dates().value(a), expected);
    EXPECT_EQ(reader.dates().value(link), expected) << "a link stands for the folder it names";
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(reader.read({a})) << "free again once the read finished";
    // Lets the second read end before the reader and the spy go out of scope.
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2; }));
}

TEST(FolderDateReader, ADestroyedReaderDropsItsResult)
{
    const QString root = TestEnvironment::makeTempDir("gone");
    auto* reader = new FolderDateReader;
    ASSERT_TRUE(reader->read({root}));
    // No events are processed between read() and here, so a result queued for this thread cannot
    // have been delivered yet. The test has no final check: touching the deleted reader would show
    // as a crash.
    delete reader;
    // Once the read is over and its hand-over delivered, the continuation
    // must not have touched the deleted reader.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(budgetMs(5000)));
    processPendingEvents();
}
