// label: cloud_history
#include "store/LanguageManager.h"
#include "ui/cloud/SyncRecordTexts.h"
#include "util/Clock.h"

#include "support/CloudViewFixture.h"

#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;

// Pins the wording that sync history rows use for a record: file name, summary line, outcome and
// age. The texts are computed from the record's fields, and the age also takes the current time as
// an argument. The drive and outcome words partly come from the localized strings, so those
// expectations are looked up rather than spelled out.
TEST(SyncRecordTexts, FileNamesOfOddLocalPaths)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/me/Backups/Web App/WebApp_2026-03-07.zip", "WebApp_2026-03-07.zip"},
        {"WebApp.zip", "WebApp.zip"},                   // no folder
        {"/home/me/Backups/WebApp.zip/", "WebApp.zip"}, // a trailing separator
        {"/home/me//Backups//", "Backups"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncRecordTexts::fileName(c.path), c.name) << c.path;
}

TEST(SyncRecordTexts, SummaryOutcomeAndAgeForEveryDrive)
{
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc()));
    const struct {
        CloudProvider provider;
        QString drive;
    } drives[] = {{CloudProvider::iCloud, "iCloud Drive"},
                  {CloudProvider::dropbox, "Dropbox"},
                  {CloudProvider::googleDrive, "Google Drive"},
                  {CloudProvider::oneDrive, "OneDrive"},
                  {CloudProvider::custom, localized("cloud_provider_custom")}};
    for (const auto& d : drives) {
        // 1'500'000 bytes must read as 1.5 MB, which holds only with decimal units of 1000. The
        // empty cloud path and error text leave no trace in the line.
        const CloudSyncRecord r = CloudViewFixture::record("Web App", "/b/a.zip", d.provider, true, 5, {}, {}, 1'500'000);
        EXPECT_EQ(SyncRecordTexts::summaryLine(r), "Web App  \u2022  " + d.drive + "  \u2022  1.5 MB");
    }
    // Zero has a wording of its own, and 999 bytes round to 1 KB instead of showing as bytes or as
    // zero.
    EXPECT_EQ(SyncRecordTexts::sizeText(0), "Zero KB");
    EXPECT_EQ(SyncRecordTexts::sizeText(999), "1 KB");
    EXPECT_EQ(SyncRecordTexts::outcomeWord(true), localized("success"));
    EXPECT_EQ(SyncRecordTexts::outcomeWord(false), localized("failed"));
    EXPECT_EQ(SyncRecordTexts::outcomeTint(false), Tint::Red);
    EXPECT_EQ(SyncRecordTexts::outcomeSymbol(false), "xmark.circle.fill");

    // The age keeps counting with the clock.
    const CloudSyncRecord r = CloudViewFixture::record("P", "/b/a.zip", CloudProvider::iCloud, true, 5);
    const QString fiveMinutes = SyncRecordTexts::age(r, Clock::now());
    clock.advance(3600);
    // The record is the same object in both calls, so a different text can only come from the
    // later time passed in.
    EXPECT_NE(SyncRecordTexts::age(r, Clock::now()), fiveMinutes);
}
