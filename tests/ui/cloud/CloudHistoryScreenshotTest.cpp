// label: cloud_history
#include "cloud/CloudSyncManager.h"
#include "ui/cloud/CloudSyncHistoryView.h"
#include "ui/cloud/CloudSyncStatusView.h"
#include "ui/cloud/CloudSyncView.h"
#include "ui/cloud/SyncHistoryListModel.h"
#include "util/Clock.h"

#include "support/CloudViewFixture.h"
#include "support/ScreenshotCheck.h"

#include <QListView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;
using test::grabInLooks;
using test::waitUntil;

namespace {

// Takes pictures of the cloud tab, the history window and the dashboard card in their main states:
// empty, filled, off, synced, uploading and failed. A fixed clock keeps times and ages in the
// pictures the same from run to run. Each picture is given a function that builds its widget, and
// the fixture's state is moved on between pictures, so their order matters.
QList<CloudSyncRecord> fourRecords()
{
    // The numbers 5, 40, 90 and 60 * 27 are minutes before the pinned noon and agree with the file
    // names: 40 minutes back is 11:20, and 27 hours back is 09:00 the day before. The second
    // record is the failed one.
    return {CloudViewFixture::record("Notes", "/home/me/Documents/WispBackup/Notes/Notes_2026-03-07_1155.zip",
                                     CloudProvider::iCloud, true, 5, "WispBackup/Notes/Notes_2026-03-07_1155.zip",
                                     std::nullopt, 3'400'000),
            CloudViewFixture::record("Web App", "/home/me/Documents/WispBackup/Web App/WebApp_2026-03-07_1120.zip",
                                     CloudProvider::dropbox, false, 40, {},
                                     QString("The upload was refused by the drive (507: storage full)")),
            CloudViewFixture::record("Web App", "/home/me/Documents/WispBackup/Web App/WebApp_2026-03-07_1030.zip",
                                     CloudProvider::dropbox, true, 90, "Web App/WebApp_2026-03-07_1030.zip"),
            CloudViewFixture::record("Game", "/home/me/Documents/WispBackup/Game/Game_2026-03-06_0900.zip",
                                     CloudProvider::googleDrive, true, 60 * 27, "WispBackup/Game/Game.zip",
                                     std::nullopt, 1'250'000'000)};
}

// The card in a frame as wide as the dashboard's column.
QWidget* cardInFrame(const ViewEnvironment& env)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(new CloudSyncStatusView(env, frame));
    // Takes up the spare height, so the card keeps its natural size at the top.
    layout->addStretch(1);
    return frame;
}

} // namespace

TEST(CloudHistoryScreenshots, TabPreviewAndHistoryWindow)
{
    // Pinned before the fixture is made, so the ages of the records are counted from this noon.
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc()));
    CloudViewFixture cloud;
    const test::ScreenshotSize tall{.height = 1250};
    grabInLooks("cloud-tab-history-empty", [&] { return new CloudSyncView(cloud.env); }, tall);
    const test::ScreenshotSize window{.width = 800, .germanWidth = 800, .height = 500};
    grabInLooks("cloud-history-empty", [&] { return new CloudSyncHistoryView(cloud.env); }, window);

    // Comes after the two empty pictures, which need a history without records.
    cloud.restartWithHistory(fourRecords());
    grabInLooks("cloud-tab-history-four", [&] { return new CloudSyncView(cloud.env); }, tall);
    auto history = [&](int row) {
        // Returns a builder that runs later, so `row` is copied in: the outer call has ended by
        // then. A row of -1 leaves the list without a selection.
        return [&cloud, row] {
            auto* view = new CloudSyncHistoryView(cloud.env);
            if (row >= 0)
                view->list()->setCurrentIndex(view->model()->index(row));
            return view;
        };
    };
    grabInLooks("cloud-history-none-selected", history(-1), window);
    grabInLooks("cloud-history-icloud-selected", history(0), window);
    grabInLooks("cloud-history-failed-selected", history(1), window);
}

TEST(CloudHistoryScreenshots, DashboardCard)
{
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc()));
    CloudViewFixture cloud;
    const test::ScreenshotSize frame{.height = 0};
    grabInLooks("cloud-card-off", [&] { return cardInFrame(cloud.env); }, frame);
    cloud.enable(CloudProvider::dropbox, true);
    cloud.addBackup("Web App", "WebApp_2026-03-07_1130.zip");
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    // Moves time on after the sync, so the card shows a last sync 25 minutes old.
    clock.advance(25 * 60);
    grabInLooks("cloud-card-on", [&] { return cardInFrame(cloud.env); }, frame);

    cloud.addBackup("Notes", "Notes_2026-03-07_1150.zip");
    cloud.addBackup("Game", "Game_2026-03-07_1155.zip");
    // Holding the uploads freezes the sync midway, which keeps the progress still while the
    // picture is taken.
    cloud.script->hold = true;
    cloud.script->results = {true, false}; // the second upload fails
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
    cloud.script->releaseNext();
    // The first upload has been let go and succeeds; this waits for the second to be held, so the
    // picture shows one of two done.
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }, 3000));
    grabInLooks("cloud-card-syncing", [&] { return cardInFrame(cloud.env); }, frame);
    // Switched off before the release, so nothing further is held and the sync can finish, with
    // the second upload failing for the last picture.
    cloud.script->hold = false;
    cloud.script->releaseNext();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    grabInLooks("cloud-card-error", [&] { return cardInFrame(cloud.env); }, frame);
}
