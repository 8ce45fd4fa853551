// label: cloud_history
#include "ui/cloud/CloudCardModel.h"

#include <gtest/gtest.h>

using namespace wisp;

// Feeds plain sync states to the card model and checks which blocks it shows when sync is off, on
// but idle, and running. Off wins over everything else: the date and error set on that state stay
// hidden.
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

    // Copied from the idle state, so the differences checked below come from the three fields
    // changed here.
    CloudSyncState syncing = on;
    syncing.isSyncing = true;
    syncing.status = CloudSyncStatus::syncing;
    // Just short of done: 0.999 is 99.9 percent, which is cut to 99 and not rounded up, so 100% is
    // not shown early.
    syncing.progress = 0.999f;
    const CloudCardModel syncingCard(syncing);
    EXPECT_TRUE(syncingCard.showsProgress());
    EXPECT_FALSE(syncingCard.syncNowEnabled());
    EXPECT_EQ(syncingCard.percentText(), "99%");
    EXPECT_EQ(syncingCard.headerTint(), Tint::Orange);
}
