// label: cloud_history
#include "ui/cloud/SyncRecordDetailModel.h"
#include "util/DateTextFormatter.h"

#include "support/CloudViewFixture.h"

#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;

// Runs tables of sync records through the detail model. The first table checks which sections a
// record gets: the iCloud rows follow the provider, the cloud path needs a non-empty path, and the
// error section needs both a failure and an error text. The second checks how a stored cloud path
// is resolved against the iCloud container, giving either a file to reveal or a log line.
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

// A stored path is taken only as a plain relative path below the container. For example,
// "WispBackup/../../x.zip" would resolve to /home/me/x.zip, outside /home/me/iCloud, so it yields
// no file.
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
        // File and log line exclude each other: a target with a file has an empty log line, and a
        // refused path must leave a text that says so.
        EXPECT_EQ(target.logLine.isEmpty(), c.file.has_value()) << c.cloudPath.toStdString();
    }
    // The path is acceptable here, so the empty container alone has to produce the message.
    const auto r = CloudViewFixture::record("P", "/b/a.zip", CloudProvider::iCloud, true, 1, "W/a.zip");
    EXPECT_EQ(SyncRecordDetailModel(r).revealTarget("").logLine, "iCloud Drive unavailable");
}
