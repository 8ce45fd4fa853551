// label: cloud_history
#include "cloud/CloudSyncManager.h"
#include "cloud/SyncHistoryFile.h"
#include "ui/cloud/SyncHistoryListModel.h"

#include "support/CloudViewFixture.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using test::CloudViewFixture;
using test::waitUntil;

namespace {

// The display texts from top to bottom, so a single comparison covers both the names and their
// order.
QStringList names(const SyncHistoryListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i)).toString();
    return out;
}

} // namespace

TEST(SyncHistoryListModel, UploadsArriveAtTheTopAndTheSelectionStays)
{
    CloudViewFixture cloud;
    cloud.restartWithHistory({CloudViewFixture::record("P", "/b/two.zip", CloudProvider::dropbox, true, 2),
                              CloudViewFixture::record("P", "/b/one.zip", CloudProvider::dropbox, false, 5)});
    cloud.enable(CloudProvider::dropbox, true);
    SyncHistoryListModel model(cloud.manager());
    QItemSelectionModel selection(&model);
    // Selects one.zip in the lower row, below where new uploads go in. ClearAndSelect is needed
    // because the test looks at the selected indexes, not just at the current one.
    selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
    const QUuid selected = model.record(1).id;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    cloud.addBackup("P", "three.zip");
    cloud.addBackup("P", "four.zip");
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    // The backup added last goes up first, and each finished upload is put on top: four.zip
    // arrives, then three.zip above it.
    EXPECT_EQ(names(model), (QStringList{"three.zip", "four.zip", "two.zip", "one.zip"}));
    // One insert per upload and no reset, since a reset would drop the selection. Two rows go in
    // above the selected one, so it moves from row 1 to row 3.
    EXPECT_EQ(inserts.size(), 2);
    EXPECT_TRUE(resets.isEmpty());
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(model.data(selection.selectedIndexes().first(), SyncHistoryListModel::RecordIdRole).toUuid(), selected);
    EXPECT_EQ(model.rowOf(selected), 3);
}

TEST(SyncHistoryListModel, TheOldestGoAtTheCapAndClearingEmptiesTheFile)
{
    // Fills the history exactly to its limit, with 0.zip the newest and the highest number the
    // oldest. One more upload then has to push out one record: 99.zip goes, and 98.zip is last.
    CloudViewFixture cloud;
    QList<CloudSyncRecord> full;
    for (int i = 0; i < CloudSyncManager::maxHistoryRecords; ++i)
        full << CloudViewFixture::record("P", QString("/b/%1.zip").arg(i), CloudProvider::dropbox, true, i + 10);
    cloud.restartWithHistory(full);
    cloud.enable(CloudProvider::dropbox, true);
    SyncHistoryListModel model(cloud.manager());
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    cloud.addBackup("P", "new.zip");
    cloud.manager().syncAllBackups();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
    EXPECT_EQ(model.rowCount(), CloudSyncManager::maxHistoryRecords);
    EXPECT_EQ(model.data(model.index(0)).toString(), "new.zip");
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1)).toString(), "98.zip");
    EXPECT_EQ(removed.size(), 1);

    cloud.manager().clearSyncHistory();
    EXPECT_EQ(model.rowCount(), 0);
    const SyncHistoryFile::LoadResult onDisk = SyncHistoryFile(cloud.historyPath).load();
    // Checked first, so a failed load with an empty list cannot pass for a cleared history.
    ASSERT_TRUE(onDisk.ok);
    EXPECT_TRUE(onDisk.records.isEmpty());
}

TEST(SyncHistoryListModel, ThePreviewShowsTheThreeNewest)
{
    // Indexed by the number of records: the count follows it up to three and stays there, so a
    // total of 4 still gives 3.
    const int expected[] = {0, 1, 2, 3, 3};
    for (int total = 0; total <= 4; ++total)
        EXPECT_EQ(SyncHistoryListModel::previewCount(total), expected[total]) << total;
}
