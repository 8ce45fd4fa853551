// label: projects_view
#include "ui/common/ArchiveNameInfo.h"
#include "ui/common/RelativeTime.h"

#include "store/LanguageManager.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// A fixed UTC instant handed to each call as the current time, so the expected texts depend
// neither on the clock nor on the machine's time zone.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());

// A negative age lands after kNow, which is how the cases below build a date in the future.
QDateTime secondsAgo(double seconds) { return kNow.addMSecs(qint64(-seconds * 1000)); }

TEST(RelativeTime, PastTextChangesUnitAtTheBoundariesAndNeverCombinesUnits)
{
    // The ages sit on both sides of a boundary: 3599 s is 59 min 59 s and still reads as minutes,
    // 3600 s turns to hours. Leftovers are dropped, not rounded: 47 h is 1 day 23 h and reads "1
    // day ago".
    const struct {
        double age;
        const char* text;
    } cases[] = {
        {59.9, "Just now"},       {60, "1 minute ago"},       {3599, "59 minutes ago"},
        {3600, "1 hour ago"},     {7199, "1 hour ago"},       {86399, "23 hours ago"},
        {86400, "1 day ago"},     {47 * 3600, "1 day ago"},   {30 * 86400, "30 days ago"},
        {-600, "Just now"}, // a date in the future
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeTime::pastText(secondsAgo(c.age), kNow), QString::fromUtf8(c.text)) << c.age;
    // A missing date has its own text, apart from the "Just now" that a future date gets.
    EXPECT_EQ(RelativeTime::pastText(std::nullopt, kNow), "Never");
}

TEST(RelativeTime, RelativeTextReadsBothWaysWithTheSmallerUnitLeftOver)
{
    // At most two neighbouring units appear: 9000 s gives "2 h 30 min", but 2 h 40 s gives "2
    // hours" because no whole minute is left over. Days stand alone, so 3 days 5 h loses its hours
    // in both directions.
    const struct {
        double ahead; // negative: behind
        const char* text;
    } cases[] = {
        {0, "in 0 seconds"},
        {1, "in 1 second"},
        {90, "in 1 min 30 s"},
        {120, "in 2 minutes"},
        {120.9, "in 2 minutes"}, // 0.9 s left over counts as none
        {2 * 3600 + 30 * 60, "in 2 h 30 min"},
        {2 * 3600 + 40, "in 2 hours"},
        {3 * 86400 + 5 * 3600, "in 3 days"},
        {-45, "45 seconds ago"},
        {-(3 * 86400 + 5 * 3600), "3 days ago"},
        {-(3600 + 60), "1 h 1 min ago"},
        {-60, "1 minute ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeTime::relativeText(kNow.addMSecs(qint64(c.ahead * 1000)), kNow), QString::fromUtf8(c.text))
            << c.ahead;
}

TEST(RelativeTime, ActivityAndTimelineFamiliesUseTheirOwnKeys)
{
    // Both read like the dashboard's texts in English; each is its own key.
    for (auto text : {&RelativeTime::activityText, &RelativeTime::timelineText}) {
        EXPECT_EQ(text(secondsAgo(59), kNow), "Just now");
        EXPECT_EQ(text(secondsAgo(61), kNow), "1 minute ago");
        EXPECT_EQ(text(secondsAgo(25 * 3600), kNow), "1 day ago");
        EXPECT_EQ(text(secondsAgo(-30), kNow), "Just now");
    }
    // The language belongs to the shared manager, so it outlasts this test unless it is set back.
    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(RelativeTime::activityText(secondsAgo(3 * 3600), kNow), "Vor 3 Stunden");
    EXPECT_EQ(RelativeTime::timelineText(secondsAgo(3600), kNow), "Vor 1 Stunde");
    // The checks above are EXPECTs, which carry on after a failure, so English is restored even
    // when a German text is wrong.
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

TEST(ArchiveNameInfo, ReadsTheFileNameOfThePath)
{
    // The name holds spaces, a dotted version and a copy number: the version comes back without
    // its "v", and the description without the trailing "(2)".
    const ArchiveNameInfo info = ArchiveNameInfo::fromPath("/home/u/WispBackup/Shop v2.1_2024-05-01_0930_Before refactor (2).zip");
    EXPECT_EQ(info.fileName, "Shop v2.1_2024-05-01_0930_Before refactor (2).zip");
    EXPECT_EQ(info.version, "2.1");
    EXPECT_EQ(info.description, "Before refactor");

    // A failed backup has no archive path.
    const ArchiveNameInfo failed = ArchiveNameInfo::fromPath(QString());
    EXPECT_EQ(failed.fileName, "");
    // With no name to read, these are absent values, not empty strings.
    EXPECT_EQ(failed.version, std::nullopt);
    EXPECT_EQ(failed.description, std::nullopt);
}

} // namespace
