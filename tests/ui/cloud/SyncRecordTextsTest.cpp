// label: cloud_history
#include "store/LanguageManager.h"
#include "ui/cloud/CloudCardModel.h"
#include "ui/cloud/SyncRecordDetailModel.h"
#include "ui/cloud/SyncRecordTexts.h"
#include "util/Clock.h"
#include "util/DateTextFormatter.h"

#include "support/CloudViewFixture.h"

#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;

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
        const CloudSyncRecord r = CloudViewFixture::record("Web App", "/b/a.zip", d.provider, true, 5, {}, {}, 1'500'000);
        EXPECT_EQ(SyncRecordTexts::summaryLine(r), "Web App  \u2022  " + d.drive + "  \u2022  1.5 MB");
    }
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
    EXPECT_NE(SyncRecordTexts::age(r, Clock::now()), fiveMinutes);
}

TEST(SyncRecordDetailModel, SectionsOfEachKindOfRecord)
{
    const struct {
        const char* name;
        CloudSyncRecord record;
        bool iCloudRows, cloudPath, errorSection;
    } cases[] = {
        {"iCloud success", CloudViewFixture::record("P", "/b/a.zip", CloudProvider::iCloud, true, 1, "W/P/a.zip"),
         true, true, false},
        {"success with an error text", CloudViewFixture::record("P", "/b/a.zip", CloudProvider::dropbox, true, 1,
                                                               "P/a.zip", QString("slow network, retried")),
         false, true, false},
        {"failure without error", CloudViewFixture::record("P", "/b/a.zip", CloudProvider::googleDrive, false, 1),
         false, false, false},
        {"failure with error", CloudViewFixture::record("P", "/b/a.zip", CloudProvider::oneDrive, false, 1, {},
                                                         QString("Upload to the cloud failed")),
         false, false, true},
        {"custom, empty cloud path", CloudViewFixture::record("P", "/b/a.zip", CloudProvider::custom, true, 1),
         false, false, false},
    };
    for (const auto& c : cases) {
        const SyncRecordDetailModel m(c.record);
        EXPECT_EQ(m.showsICloudRows(), c.iCloudRows) << c.name;
        EXPECT_EQ(m.showsCloudPath(), c.cloudPath) << c.name;
        EXPECT_EQ(m.showsErrorSection(), c.errorSection) << c.name;
        EXPECT_EQ(m.syncDate(), DateTextFormatter::mediumDate(c.record.syncTimestamp)) << c.name;
    }
}

TEST(SyncRecordDetailModel, OpenFolderStaysInsideTheICloudFolder)
{
    const QString container = "/home/me/iCloud";
    const struct {
        QString cloudPath;
        std::optional<QString> file;
    } cases[] = {
        {"WispBackup/Web App/a.zip", container + "/WispBackup/Web App/a.zip"},
        {"a.zip", container + "/a.zip"},
        {"/etc/passwd", std::nullopt},        // absolute
        {"WispBackup/../../x.zip", std::nullopt},
        {"WispBackup//a.zip", std::nullopt}, // an empty component
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = CloudViewFixture::record("P", "/b/a.zip", CloudProvider::iCloud, true, 1, c.cloudPath);
        const auto target = SyncRecordDetailModel(r).revealTarget(container);
        EXPECT_EQ(target.file, c.file) << c.cloudPath.toStdString();
        EXPECT_EQ(target.logLine.isEmpty(), c.file.has_value()) << c.cloudPath.toStdString();
    }
    const auto r = CloudViewFixture::record("P", "/b/a.zip", CloudProvider::iCloud, true, 1, "W/a.zip");
    EXPECT_EQ(SyncRecordDetailModel(r).revealTarget("").logLine, "iCloud Drive unavailable");
}

TEST(CloudCardModel, BlocksInItsThreeStates)
{
    CloudSyncState off;
    off.lastSyncDate = QDateTime::currentDateTimeUtc();
    off.errorMessage = "old";
    const CloudCardModel offCard(off);
    EXPECT_TRUE(offCard.showsDisabledNote());
    EXPECT_FALSE(offCard.showsConfigure() || offCard.showsStatus() || offCard.showsLastSync() ||
                 offCard.showsError() || offCard.showsProgress() || offCard.showsButtons());

    CloudSyncState on;
    on.isEnabled = true;
    on.status = CloudSyncStatus::paused;
    on.errorMessage = ""; // an empty message still shows its row
    const CloudCardModel onCard(on);
    EXPECT_FALSE(onCard.showsDisabledNote());
    EXPECT_TRUE(onCard.showsConfigure() && onCard.showsStatus() && onCard.showsButtons() && onCard.syncNowEnabled());
    EXPECT_TRUE(onCard.showsError());
    EXPECT_FALSE(onCard.showsLastSync()) << "no sync yet";
    EXPECT_FALSE(onCard.showsProgress());
    EXPECT_EQ(onCard.headerTint(), Tint::Yellow);

    CloudSyncState syncing = on;
    syncing.isSyncing = true;
    syncing.status = CloudSyncStatus::syncing;
    syncing.progress = 0.999f;
    const CloudCardModel syncingCard(syncing);
    EXPECT_TRUE(syncingCard.showsProgress());
    EXPECT_FALSE(syncingCard.syncNowEnabled());
    EXPECT_EQ(syncingCard.percentText(), "99%");
    EXPECT_EQ(syncingCard.headerTint(), Tint::Orange);
}
