// label: restore_view
#include "support/RestoreTestSupport.h"
#include "ui/timeline/RestoreConfirmationModel.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks the rules of the restore window without any widget or real restore. The helper builds one
// fixed snapshot and lets the caller choose the description, and the tests drive a model through
// restoreStarted and restoreFinished and compare what it would show. The cases cover the look of
// each state, when a password is required, and which detail lines appear.
ProjectSnapshot snapshotWith(std::optional<QString> description)
{
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 1), QTimeZone::utc());
    ProjectSnapshot s = ProjectSnapshot::fromRecord(
        successRecord("Alpha", "/p/Alpha", "/b/Alpha_2026-03-14_1_x.zip", when));
    s.fileSize = 2'500'000;
    s.description = std::move(description);
    return s;
}

// Takes one model through ready, restoring, failed, restoring again and succeeded. The order
// matters, because the second start has to clear the failure before it.
TEST(RestoreConfirmationModel, StatesDecideStatusButtonsAndCancel)
{
    using State = RestoreConfirmationModel::State;
    RestoreConfirmationModel model(snapshotWith("x"), /*encrypted=*/false);
    const std::optional<QString> managerStatus = QStringLiteral("Extracting backup…");

    // One row is everything the window shows in a state. The status is asked for twice, with and
    // without a text from the manager, to cover the fallback.
    struct Row {
        State state;
        QString statusWithManager, statusWithout;
        float progress;
        QString button;
        Tint tint;
        bool enabled, cancel, statusBlock;
    };
    // Always offers the model 0.4 as the manager's progress. Only the restoring state passes it
    // on; ready gives 0 and both outcomes give 1.
    const auto row = [&]() {
        return Row{model.state(),          model.statusText(managerStatus), model.statusText(std::nullopt),
                   model.progress(0.4f),   model.mainButtonTitle(),         model.mainButtonTint(),
                   model.mainButtonEnabled(), model.showsCancel(),           model.showsStatusBlock()};
    };
    const auto expectRow = [](const Row& r, const Row& e) {
        EXPECT_EQ(r.state, e.state);
        EXPECT_EQ(r.statusWithManager, e.statusWithManager);
        EXPECT_EQ(r.statusWithout, e.statusWithout);
        EXPECT_FLOAT_EQ(r.progress, e.progress);
        EXPECT_EQ(r.button, e.button);
        EXPECT_EQ(r.tint, e.tint);
        EXPECT_EQ(r.enabled, e.enabled);
        EXPECT_EQ(r.cancel, e.cancel);
        EXPECT_EQ(r.statusBlock, e.statusBlock);
    };

    expectRow(row(), {State::Ready, "", "", 0.0f, "Restore", Tint::Orange, true, true, false});
    model.restoreStarted();
    expectRow(row(), {State::Restoring, "Extracting backup…", "Starting restore…", 0.4f, "Restore", Tint::Orange,
                      false, false, true});
    // After a failure the button is enabled for another try, but Cancel does not come back.
    model.restoreFinished(false);
    expectRow(row(),
              {State::Failed, "Restore failed", "Restore failed", 1.0f, "Retry", Tint::Red, true, false, true});
    EXPECT_FALSE(model.mainButtonCloses());
    model.restoreStarted(); // retry: the earlier outcome is gone
    expectRow(row(), {State::Restoring, "Extracting backup…", "Starting restore…", 0.4f, "Restore", Tint::Orange,
                      false, false, true});
    model.restoreFinished(true);
    expectRow(row(), {State::Succeeded, "Restore completed", "Restore completed", 1.0f, "Close", Tint::Green, true,
                      false, true});
    EXPECT_TRUE(model.mainButtonCloses());
}

// Before the first attempt an empty password disables the button. Once an attempt has failed the
// field may be empty, and then no password is passed at all instead of an empty one.
TEST(RestoreConfirmationModel, AnEncryptedSnapshotNeedsAPasswordOnlyForTheFirstAttempt)
{
    RestoreConfirmationModel model(snapshotWith(std::nullopt), /*encrypted=*/true);
    EXPECT_TRUE(model.createBackup());
    EXPECT_FALSE(model.mainButtonEnabled());
    EXPECT_EQ(model.passwordToPass(), std::nullopt);
    model.setPassword("s");
    EXPECT_TRUE(model.mainButtonEnabled());
    EXPECT_EQ(model.passwordToPass(), QString("s"));
    model.restoreStarted();
    model.restoreFinished(false);
    model.setPassword("");
    EXPECT_TRUE(model.mainButtonEnabled()); // a retry may count on the stored password
    EXPECT_EQ(model.passwordToPass(), std::nullopt);
}

TEST(RestoreConfirmationModel, DetailsHaveADescriptionLineOnlyWhenThereIsOne)
{
    Clock::setTimeZoneForTesting(QTimeZone::utc());
    const QStringList three = RestoreConfirmationModel(snapshotWith(std::nullopt), false).detailLines();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], "Project: Alpha");
    EXPECT_TRUE(three[1].startsWith("Backed up: ")) << three[1].toStdString();
    // Sizes use decimal units: 2,500,000 bytes divided by 1,000,000 is 2.5.
    EXPECT_EQ(three[2], "Size: 2.5 MB");
    // An empty description still counts as present and gets its line; only a missing optional
    // leaves it out.
    const QStringList four = RestoreConfirmationModel(snapshotWith(""), false).detailLines();
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[3], "Description: ");
    Clock::resetForTesting();
}

} // namespace
