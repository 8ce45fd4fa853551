// label: cloud_history
#include "cloud/CloudSyncManager.h"
#include "cloud/SyncHistoryFile.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudSyncHistoryView.h"
#include "ui/cloud/CloudSyncRecordDetailView.h"
#include "ui/cloud/CloudSyncStatusView.h"
#include "ui/cloud/CloudSyncView.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/cloud/SyncHistoryListModel.h"
#include "ui/cloud/SyncHistoryPreviewSection.h"
#include "ui/cloud/SyncHistoryRow.h"
#include "ui/common/Ticker.h"
#include "util/BackgroundFileWriter.h"
#include "util/Clock.h"

#include "fakes/RegistryFakes.h"
#include "support/CloudViewFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;
using test::waitUntil;

namespace {

// Rows are addressed by position in the tests below, so the order matters: row 0 is a finished
// iCloud upload, row 1 a Dropbox failure with a message and no cloud path, row 2 a finished
// Dropbox upload, row 3 a Google Drive one that falls outside a list of three. The number in each
// record grows down the list (3, 40, 90, 1560), in step with newest first. Only the cloud path of
// row 0 can be replaced, which lets a test feed in paths that point elsewhere.
QList<CloudSyncRecord> fourRecords(const QString& iCloudPath = "WispBackup/Notes/Notes_2.zip")
{
    return {CloudViewFixture::record("Notes", "/home/me/Backups/Notes/Notes_2.zip", CloudProvider::iCloud, true, 3,
                                     iCloudPath),
            CloudViewFixture::record("Web App", "/home/me/Backups/Web App/WebApp_3.zip", CloudProvider::dropbox,
                                     false, 40, {}, QString("Upload to the cloud failed")),
            CloudViewFixture::record("Web App", "/home/me/Backups/Web App/WebApp_2.zip", CloudProvider::dropbox, true,
                                     90, "Web App/WebApp_2.zip"),
            CloudViewFixture::record("Game", "/home/me/Backups/Game/Game_1.zip", CloudProvider::googleDrive, true,
                                     60 * 26, "WispBackup/Game/Game_1.zip")};
}

// Moves the list's current index, so the view has to react to the selection change itself, as it
// would when a user picks a row.
void select(CloudSyncHistoryView& view, int row)
{
    view.list()->setCurrentIndex(view.model()->index(row));
}

// Asks whether the child would be visible if root were, so it also works on a root that was never
// shown, as in the preview test. Null stands for both a missing child and a hidden one.
QWidget* shownChild(QWidget* root, const char* name)
{
    auto* w = root->findChild<QWidget*>(name);
    return w && w->isVisibleTo(root) ? w : nullptr;
}

} // namespace

TEST(SyncHistoryPreviewSection, ShowsTheThreeNewestOrTheEmptyNote)
{
    CloudViewFixture cloud;
    SyncHistoryPreviewSection empty(cloud.manager());
    EXPECT_TRUE(shownChild(&empty, "previewEmptyState"));
    EXPECT_TRUE(empty.visibleRows().isEmpty());

    // The first section is checked before there are any records. The second is built after the
    // load, from a fresh call to manager().
    cloud.restartWithHistory(fourRecords());
    SyncHistoryPreviewSection preview(cloud.manager());
    const auto rows = preview.visibleRows();
    // An assertion that stops the test, because the lines below index into the rows. Four records
    // go in and the Game one, the oldest, must be left out.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(shownChild(&preview, "previewEmptyState"));
    EXPECT_EQ(rows[0]->fileNameText(), "Notes_2.zip");
    // A failed upload takes a place among the newest three just as a finished one does.
    EXPECT_EQ(rows[1]->outcomeText(), localized("failed"));
    EXPECT_EQ(rows[2]->fileNameText(), "WebApp_2.zip");
}

TEST(CloudSyncHistoryView, ListDetailAndClear)
{
    CloudViewFixture cloud;
    cloud.restartWithHistory(fourRecords());
    CloudSyncHistoryView view(cloud.env);
    view.resize(800, 500);
    view.show();
    EXPECT_EQ(view.model()->rowCount(), 4);
    EXPECT_TRUE(shownChild(&view, "detailPlaceholder")) << "opens with nothing selected";

    select(view, 1); // the failure with a message
    auto* detail = view.findChild<CloudSyncRecordDetailView*>();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(shownChild(detail, "detailErrorSection"));
    // The failed record has no cloud path, so neither the path row nor the button that opens its
    // folder has anything to show.
    EXPECT_FALSE(shownChild(detail, "openFolderButton"));
    EXPECT_FALSE(shownChild(detail, "detailCloudPath"));
    EXPECT_EQ(detail->findChild<QLabel*>("detailOutcome")->text(), localized("failed"));

    select(view, 0); // the iCloud upload
    // No events are processed between the two selections, so a detail view merely waiting for
    // deleteLater would still be counted here. Exactly one must remain, and the pointer is fetched
    // again because the earlier one may belong to a view that was replaced.
    ASSERT_EQ(view.findChildren<CloudSyncRecordDetailView*>().size(), 1);
    detail = view.findChild<CloudSyncRecordDetailView*>();
    EXPECT_TRUE(shownChild(detail, "openFolderButton"));
    EXPECT_FALSE(shownChild(detail, "detailErrorSection"));
    // Row 0 of the view must be the first record of the manager's history: both keep the same
    // order.
    EXPECT_EQ(view.selectedRecordId(), cloud.manager().syncHistory().first().id);

    auto* clear = view.findChild<QPushButton*>("clearHistoryButton");
    EXPECT_TRUE(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(cloud.manager().syncHistory().isEmpty());
    EXPECT_TRUE(shownChild(&view, "historyEmptyState"));
    EXPECT_FALSE(clear->isEnabled());
    // The file is written in the background, after the click has already emptied the list in
    // memory. Reading it before the writer is idle could still find the old records.
    BackgroundFileWriter::shared().waitForIdle();
    EXPECT_TRUE(SyncHistoryFile::decode(test::readFile(cloud.historyPath))->isEmpty());
}

TEST(CloudSyncHistoryView, OpenFolderRevealsTheUploadInsideTheICloudFolderOnly)
{
    // One path that lies inside the chosen folder, one that climbs out of it with parent steps,
    // one that is absolute, and a good path with no folder chosen. Only the first may reach the
    // file revealer; the others must leave the given text in the output.
    const struct {
        QString cloudPath;
        bool folderSet;
        bool revealed;
        const char* log;
    } cases[] = {
        {"WispBackup/Notes/Notes_2.zip", true, true, ""},
        {"../../../etc/passwd", true, false, "iCloud Drive path refused: ../../../etc/passwd"},
        {"/etc/passwd", true, false, "iCloud Drive path refused: /etc/passwd"},
        {"WispBackup/Notes/Notes_2.zip", false, false, "iCloud Drive unavailable"},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case, so the recorded calls of the fake revealer start empty
        // and one case cannot satisfy the next.
        CloudViewFixture cloud;
        QString folder;
        if (c.folderSet) {
            folder = cloud.useICloudFolder();
            // The file is there in the refused cases too, so the only difference from the first
            // case is the path in the record.
            test::writeFile(folder + "/WispBackup/Notes/Notes_2.zip", "zip");
        }
        cloud.restartWithHistory(fourRecords(c.cloudPath));
        CloudSyncHistoryView view(cloud.env);
        view.show();
        select(view, 0);
        const test::FakeFileRevealer& revealer = cloud.services.revealer;
        // Capturing has to begin before the click and end after the pending events have run,
        // because the message is printed in that later turn. Each capture must be ended by
        // GetCapturedStdout before another can begin, which the loop relies on.
        testing::internal::CaptureStdout();
        QTest::mouseClick(view.findChild<QPushButton*>("openFolderButton"), Qt::LeftButton);
        test::processPendingEvents(); // the folder opens a turn after the click
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.revealed) {
            EXPECT_EQ(revealer.revealed, QStringList{folder + "/WispBackup/Notes/Notes_2.zip"});
        } else {
            // Neither revealing a file nor opening a folder as a fallback is allowed for a refused
            // path.
            EXPECT_TRUE(revealer.revealed.isEmpty() && revealer.openedFolders.isEmpty()) << c.log;
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        }
    }
}

TEST(CloudSyncStatusView, ButtonsOpenTheirWindowsOneAtATime)
{
    CloudViewFixture cloud;
    CloudSyncStatusView off(cloud.env); // sync off
    off.show();
    EXPECT_FALSE(shownChild(&off, "cardSyncNowButton"));
    EXPECT_FALSE(shownChild(&off, "cardConfigureButton"));
    EXPECT_FALSE(shownChild(&off, "cardHistoryButton"));

    // Signed in but with no run yet, so the card has its buttons while the last sync row stays
    // hidden.
    cloud.enable(CloudProvider::dropbox, true);
    CloudSyncStatusView card(cloud.env);
    card.show();
    EXPECT_FALSE(shownChild(&card, "cardLastSync"));
    // The second press comes while the history window is already open, and must leave a history
    // window in place.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(card.findChild<QPushButton*>("cardHistoryButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncHistoryView>() != nullptr; }));
    }
    EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), localized("cloud_sync_sync_history"));
    QTest::mouseClick(card.findChild<QPushButton*>("cardConfigureButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncConfigurationView>() != nullptr; }));
    // Kept in a variable because topLevelWidgets returns a new list on each call, and begin and
    // end must come from the same one. Hidden windows are skipped in the count, so one that is
    // closed but not yet deleted does not matter.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->isVisible() && w->findChild<CloudSyncHistoryView*>(); }),
              0) << "the settings window took the history window's place";

    // Sync now follows the run; the last sync row appears after it.
    cloud.addBackup("P", "P_1.zip");
    // Set before the press, so the upload stops halfway and the card can be examined during the
    // run. Without it the run could be over before the checks.
    cloud.script->hold = true;
    QTest::mouseClick(card.findChild<QPushButton*>("cardSyncNowButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
    EXPECT_TRUE(shownChild(&card, "cardProgress"));
    EXPECT_FALSE(card.findChild<QPushButton*>("cardSyncNowButton")->isEnabled());
    cloud.script->releaseNext();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }));
    EXPECT_FALSE(shownChild(&card, "cardProgress"));
    EXPECT_TRUE(shownChild(&card, "cardLastSync"));
}

TEST(CloudSyncStatusView, AgesKeepCountingWhileShownAndRestWhileHidden)
{
    // Declared before the fixture, so the records and the sync below are made under the fixed
    // time, and the clock outlives everything that reads it.
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc()));
    CloudViewFixture cloud;
    cloud.restartWithHistory(fourRecords());
    cloud.enable(CloudProvider::dropbox, true);
    cloud.addBackup("P", "P_1.zip");
    // A finished run gives the card a last sync time and puts a new record at the top of the
    // preview, both dated by the test clock.
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }));

    CloudSyncStatusView card(cloud.env);
    SyncHistoryPreviewSection preview(cloud.manager());
    card.show();
    preview.show();
    auto* lastSync = card.findChild<QLabel*>("cardLastSync");
    const QString justNow = lastSync->text();
    const QString rowAge = preview.visibleRows().first()->ageText();
    // The casts give the braces a single element type; two different widget pointer types would
    // not let the loop deduce one.
    for (QWidget* w : {static_cast<QWidget*>(&card), static_cast<QWidget*>(&preview)}) {
        auto* ticker = w->findChild<Ticker*>();
        ASSERT_TRUE(ticker);
        EXPECT_TRUE(ticker->isRunning());
        w->hide();
        EXPECT_FALSE(ticker->isRunning());
    }
    // Time passes while both widgets are hidden and their tickers rest. No events run between the
    // show calls and the checks, so the new texts must come from showing, not from a tick. The
    // preview's rows are asked for again rather than kept from before.
    clock.advance(2 * 3600);
    card.show(); // showing again counts at once; the ticker keeps it current from then on
    preview.show();
    EXPECT_NE(lastSync->text(), justNow);
    EXPECT_NE(preview.visibleRows().first()->ageText(), rowAge);
}

TEST(CloudSyncHistoryView, FollowsALanguageSwitchKeepingTheSelection)
{
    CloudViewFixture cloud;
    cloud.restartWithHistory(fourRecords());
    CloudWindows::showHistory(cloud.env);
    ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncHistoryView>() != nullptr; }));
    // A QPointer turns null if the language switch destroys the view. After the switch the test
    // asks for the open window again and no longer uses this one.
    const QPointer<CloudSyncHistoryView> first = cloud.openWindow<CloudSyncHistoryView>();
    select(*first, 2);
    const QUuid chosen = first->selectedRecordId();
    LanguageManager::shared().setLanguage("Deutsch");
    // A window being open is not enough, since the old one would do. localized() is looked up on
    // every poll and already answers in the new language, so the title only matches once the
    // window has followed.
    ASSERT_TRUE(waitUntil([&] {
        const auto now = cloud.openWindow<CloudSyncHistoryView>();
        return now && ModalWindowController::shared().window()->windowTitle() == localized("cloud_sync_sync_history");
    }));
    // A literal German title, because comparing with localized() would also hold if both sides had
    // stayed untranslated.
    EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), "Sync-Verlauf");
    EXPECT_EQ(cloud.openWindow<CloudSyncHistoryView>()->selectedRecordId(), chosen);
    // The language belongs to the whole process, so it is put back for the tests that run after
    // this one.
    LanguageManager::shared().setLanguage("English");
}

TEST(CloudSyncView, ViewAllOpensTheHistoryWithNothingSelected)
{
    CloudViewFixture cloud;
    cloud.restartWithHistory(fourRecords());
    CloudSyncView tab(cloud.env);
    tab.show();
    QTest::mouseClick(tab.findChild<QPushButton*>("viewAllButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.openWindow<CloudSyncHistoryView>() != nullptr; }));
    // A null id is how the view reports that no record is selected.
    EXPECT_TRUE(cloud.openWindow<CloudSyncHistoryView>()->selectedRecordId().isNull());
}
