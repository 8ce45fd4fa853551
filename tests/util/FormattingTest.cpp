// label: store
#include "util/ByteCountFormatter.h"
#include "util/SafeFormatter.h"
#include "util/AtomicFileWriter.h"
#include "util/DateTextFormatter.h"
#include "util/Clock.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wisp;

// Checks small helpers for text and files: format strings filled from a list of values, byte
// counts, dates in the clock's time zone, and files that are replaced whole or moved aside. The
// text tests compare results with fixed strings, while the file tests write to a new temporary
// directory and look at what is left there. No test depends on another; the date test swaps the
// clock for its own scope.
TEST(SafeFormatter, FillsTheSpecifiersTranslationsUse)
{
    struct Case { const char* pattern; QVariantList args; const char* expected; };
    // Positions count from 1, so "%2$@" takes "b". Numbers are rounded to the precision asked for,
    // 2.26 becoming 2.3, and "%%" yields one percent sign.
    const Case cases[] = {
        {"%@ projects", {QStringLiteral("3")}, "3 projects"},
        {"%d of %ld", {2, qint64(5)}, "2 of 5"},
        {"%lld bytes", {qint64(1) << 40}, "1099511627776 bytes"},
        {"%.1f h", {2.26}, "2.3 h"},
        {"%.0f%%", {99.6}, "100%"},
        {"%2$@ then %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b then a"},
        {"%@ and %@", {QStringLiteral("only")}, "only and "},         // missing argument becomes empty
        {"%s stays %x", {QStringLiteral("x")}, "%s stays %x"},         // unknown specifiers stay literal
        {"100%", {}, "100%"},                                          // lone percent at the end
        {"%5$@", {QStringLiteral("a")}, ""},                           // position past the arguments
        {"%d", {QStringLiteral("12")}, "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatString(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST(ByteCountFormatter, UsesDecimalUnits)
{
    struct Case { qint64 bytes; const char* expected; };
    // Rounding can carry into the next unit: 999,499 stays at 999 KB, but 999,999 would round to
    // 1000 KB and reads 1 MB. KB shows no decimals, MB up to one and GB up to two, as in 1.23 GB.
    const Case cases[] = {
        {0, "Zero KB"},        {1, "1 byte"},          {999, "999 bytes"},
        {1000, "1 KB"},        {1499, "1 KB"},         {1500, "2 KB"},
        {999'499, "999 KB"},   {999'999, "1 MB"},      {1'000'000, "1 MB"},
        {1'240'000, "1.2 MB"}, {12'345'678, "12.3 MB"}, {1'234'567'890, "1.23 GB"},
        {5'000'000'000'000, "5 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatByteCount(c.bytes), QString::fromLatin1(c.expected)) << c.bytes;
}

TEST(DateTextFormatter, UsesTheClockTimeZone)
{
    // Berlin is one hour ahead of UTC on this day, so 23:30 becomes 00:30 and the date moves on to
    // March 2.
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 1), QTime(23, 30), QTimeZone::utc()),
                          QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const QDateTime when(QDate(2026, 3, 1), QTime(23, 30), QTimeZone::utc());
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DateTextFormatter::mediumDate(when, us), QStringLiteral("Mar 2, 2026"));
    // simplified() turns whatever space the locale puts before AM into a plain one.
    EXPECT_EQ(DateTextFormatter::shortTime(when, us).simplified(), QStringLiteral("12:30 AM"));
    EXPECT_EQ(DateTextFormatter::shortDateShortTime(when, us).simplified(), QStringLiteral("3/2/26, 12:30 AM"));
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DateTextFormatter::shortDateShortTime(when, de), QStringLiteral("02.03.26 00:30"));
}

TEST(AtomicFileWriter, ReplacesWholeFilesWithTheGivenMode)
{
    const QString dir = test::TestEnvironment::makeTempDir();
    // The test doesn't create "nested", so the first write has to.
    const QString path = dir + "/nested/history.json";
    ASSERT_TRUE(AtomicFileWriter::write(path, "first", 0600));
    ASSERT_TRUE(AtomicFileWriter::write(path, "second", 0600));
    EXPECT_EQ(test::readFile(path), QByteArray("second"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir + "/nested").entryList(QDir::Files | QDir::Hidden).size(), 1);

    QString error;
    // /proc takes no new directories, not even from root, so this write fails for any user.
    EXPECT_FALSE(AtomicFileWriter::write("/proc/forbidden/file", "x", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicFileWriter, MovesUnreadableFilesAsideWithoutLosingThem)
{
    const QString dir = test::TestEnvironment::makeTempDir();
    const QString path = dir + "/settings.json";
    test::writeFile(path, "garbage");
    // Returns the file's new path, which is how the contents can be found again.
    const QString aside = AtomicFileWriter::moveAside(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(test::readFile(aside), QByteArray("garbage"));
    test::writeFile(path, "garbage again");
    EXPECT_NE(AtomicFileWriter::moveAside(path), aside); // a second one never overwrites the first
}
