// label: restore_view
#include "app/ModalWindowController.h"
#include "ui/common/Pill.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "ui/timeline/RollbackView.h"
#include "ui/timeline/SnapshotRowView.h"
#include "ui/timeline/RestoreViewFixture.h"
#include "support/ViewTestEnvironment.h"
#include "util/Clock.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives the rollback view through its picker, row buttons and refresh button, and reads the
// outcome from child widgets found by object name. Each test builds a fixture from a history and
// registered names, shows a view over it and lets its content arrive before checking it. A fixed
// clock keeps the age texts the same on every run. Restore windows are opened through a shared
// controller, so tests look there for the confirmation view and the controller is reset
// afterwards.
class RollbackViewTest : public ::testing::Test {
protected:
    // Runs after the test body, when the view is already destroyed; without it an open window
    // would carry over to the next test through the shared controller.
    void TearDown() override { ModalWindowController::resetForTesting(); }

    // findChildren() follows the object tree, not the screen, so the rows are sorted by y to read
    // from top to bottom. y() is relative to the parent, which works while the rows share one.
    // Hidden rows are included.
    static QList<SnapshotRowView*> rows(const RollbackView& view)
    {
        QList<SnapshotRowView*> visible;
        for (SnapshotRowView* row : view.findChildren<SnapshotRowView*>())
            visible.append(row);
        std::sort(visible.begin(), visible.end(),
                  [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return visible;
    }

    // Gives one text per row, with "-" where the part is absent or is neither a label nor a pill.
    // The dash keeps index i of each list on the same row.
    static QStringList rowTexts(const RollbackView& view, const char* labelName)
    {
        QStringList texts;
        for (SnapshotRowView* row : rows(view)) {
            // A null result is fine here: qobject_cast passes null through, and the row ends up
            // with the dash.
            const QWidget* part = row->findChild<QWidget*>(QString::fromLatin1(labelName));
            if (const auto* label = qobject_cast<const QLabel*>(part))
                texts << label->text();
            else if (const auto* pill = qobject_cast<const Pill*>(part))
                texts << pill->text();
            else
                texts << QStringLiteral("-");
        }
        return texts;
    }

    static QStringList pickerTexts(const RollbackView& view)
    {
        const auto* picker = view.findChild<QComboBox*>("projectPicker");
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }

    // As a member it is in place before the test body builds its view, so ages are counted from
    // this instant.
    ScopedTestClock clock{restoreViewNow()};
};

TEST_F(RollbackViewTest, ShowsEverySnapshotNewestFirstAndFiltersByThePicker)
{
    RestoreViewFixture data(twoProjectsHistory(), {"Alpha", "Beta"});
    RollbackView view(data.viewEnv);
    view.resize(730, 600);
    view.show();
    // The rows are waited for, not expected right after show().
    ASSERT_TRUE(waitUntil([&] { return rows(view).size() == 4; }));
    EXPECT_EQ(pickerTexts(view),
              (QStringList{"All Projects (4 backups)", "Alpha (2 backups)", "Beta (2 backups)"}));
    EXPECT_EQ(rowTexts(view, "snapshotProject"), (QStringList{"Alpha", "Beta", "Alpha", "Beta"}));
    // The lists line up by index: entry 2 is Alpha, v 1.2, "first fix", encrypted, 2.4 MB, 2 days
    // old.
    EXPECT_EQ(rowTexts(view, "snapshotVersion"), (QStringList{"v 1.3", "-", "v 1.2", "-"}));
    EXPECT_EQ(rowTexts(view, "snapshotDescription"), (QStringList{"release build", "-", "first fix", "nightly"}));
    EXPECT_EQ(rowTexts(view, "snapshotEncrypted"), (QStringList{"-", "-", "Encrypted", "-"}));
    EXPECT_EQ(rowTexts(view, "snapshotSize"), (QStringList{"48.2 MB", "1 KB", "2.4 MB", "1.25 GB"}));
    EXPECT_EQ(rowTexts(view, "snapshotAge"), (QStringList{"3 hours ago", "18 hours ago", "2 days ago", "3 days ago"}));
    // isVisibleTo() asks whether the bar would show if the view did, so the answer doesn't depend
    // on the window being on screen.
    EXPECT_FALSE(view.findChild<QWidget*>("snapshotActionBar")->isVisibleTo(&view));

    auto* picker = view.findChild<QComboBox*>("projectPicker");
    // Setting the index in code doesn't emit activated(), which Qt keeps for a user's pick, so the
    // test emits it itself. Index 2 is Beta.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    // Read without waiting, so the filter has to be applied before the signal returns.
    EXPECT_EQ(rowTexts(view, "snapshotDescription"), (QStringList{"-", "nightly"}));
    EXPECT_EQ(rowTexts(view, "snapshotProject"), (QStringList{"Beta", "Beta"}));
}

TEST_F(RollbackViewTest, SelectingOffersTheActionBarAndRestoreOpensTheWindowForThatSnapshot)
{
    RestoreViewFixture data(twoProjectsHistory(), {"Alpha", "Beta"});
    RollbackView view(data.viewEnv);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return rows(view).size() == 4; }));
    // These pointers are used again after each click, so the view must keep the row widgets when
    // the selection moves; rebuilding the rows would leave them dangling.
    const QList<SnapshotRowView*> list = rows(view);
    QTest::mouseClick(list[2]->findChild<QToolButton*>("selectSnapshotButton"), Qt::LeftButton);
    EXPECT_TRUE(list[2]->isSelected());
    EXPECT_FALSE(list[0]->isSelected());
    ASSERT_TRUE(view.findChild<QWidget*>("snapshotActionBar")->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QLabel*>("selectedSnapshotText")->text().startsWith("Selected: "));

    QTest::mouseClick(view.findChild<QPushButton*>("restoreSelectedButton"), Qt::LeftButton);
    // Looks the view up anew on each call, since the window may be replaced between calls; null
    // when no window is open.
    auto openView = [] {
        QWidget* window = ModalWindowController::shared().window();
        return window ? window->findChild<RestoreConfirmationView*>() : nullptr;
    };
    ASSERT_NE(openView(), nullptr);
    // Row 2 is the encrypted Alpha backup, which is why the window must report encryption, while
    // Beta's row 1 further down must not.
    EXPECT_EQ(openView()->model().snapshot().backupPath, list[2]->snapshot().backupPath);
    EXPECT_TRUE(openView()->model().isEncrypted());

    // Another row's restore button replaces the window with one for that row.
    QTest::mouseClick(list[1]->findChild<QPushButton*>("restoreSnapshotButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return openView() && openView()->model().snapshot().backupPath == list[1]->snapshot().backupPath;
    }));
    EXPECT_FALSE(openView()->model().isEncrypted());
    // A row's own restore button also moves the selection to that row.
    EXPECT_TRUE(list[1]->isSelected());
    EXPECT_FALSE(list[2]->isSelected());
}

TEST_F(RollbackViewTest, AChosenProjectThatIsGoneFallsBackToAllProjectsOnRefresh)
{
    RestoreViewFixture data(twoProjectsHistory(), {"Alpha", "Beta"});
    RollbackView view(data.viewEnv);
    view.show();
    auto* picker = view.findChild<QComboBox*>("projectPicker");
    // Three entries are all projects, Alpha and Beta.
    ASSERT_TRUE(waitUntil([&] { return picker->count() == 3; }));
    // The picker's index stays as it was, so the view has to take the 2 from the signal's
    // argument.
    emit picker->activated(2);
    ASSERT_EQ(view.model().choice(), ProjectChoice::project("Beta"));

    // Beta was registered last, so this removes it. Its backups go too, which brings the total
    // from 4 down to 2.
    data.env.projectList.removeLast();
    // A copy: each deletion changes the manager's list.
    for (const BackupRecord& r : QList<BackupRecord>(data.backups->backupHistory())) {
        if (r.projectName == "Beta")
            data.backups->deleteBackup(r);
    }
    QTest::mouseClick(view.findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
    EXPECT_EQ(view.model().choice(), ProjectChoice::all());
    EXPECT_EQ(pickerTexts(view), (QStringList{"All Projects (2 backups)", "Alpha (2 backups)"}));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(rows(view).size(), 2);
}

TEST_F(RollbackViewTest, AChosenProjectRemovedFromTheStoreFallsBackWhenTheProjectsPublish)
{
    // Declared before the view, which uses its data manager, so that it outlives the view.
    ViewTestEnvironment store;
    RestoreViewFixture data({snapshotRecord("Alpha", "Alpha_2026-03-16_0900.zip", 3, 1000)}, {"Alpha", "Fresh"});
    // Has to be set before the view is constructed from this environment.
    data.viewEnv.dataManager = &store.data();
    RollbackView view(data.viewEnv);
    view.show();
    auto* picker = view.findChild<QComboBox*>("projectPicker");
    ASSERT_TRUE(waitUntil([&] { return picker->count() == 3; }));
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    ASSERT_EQ(view.model().choice(), ProjectChoice::project("Fresh"));
    // Fresh is registered but has no backups, so choosing it empties the list.
    EXPECT_TRUE(rows(view).isEmpty());

    data.env.projectList.removeLast(); // the registry no longer has it
    // The new project goes into the store and not into the fixture's project list. Adding it is
    // what makes the view check its choice again, as refresh is not clicked here.
    ViewTestEnvironment::NewProject unrelated;
    unrelated.name = "Unrelated";
    store.addProject(unrelated);
    EXPECT_EQ(view.model().choice(), ProjectChoice::all());
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(rows(view).size(), 1);
}

TEST_F(RollbackViewTest, EveryControlHasANameForScreenReaders)
{
    RestoreViewFixture data(twoProjectsHistory(), {"Alpha", "Beta"});
    RollbackView view(data.viewEnv);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return rows(view).size() == 4; }));
    // Opens the restore window so that its controls are checked along with the view's.
    QTest::mouseClick(rows(view)[3]->findChild<QPushButton*>("restoreSnapshotButton"), Qt::LeftButton);
    QWidget* window = ModalWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    // The cast gives both list entries the same type, which the braced list needs.
    for (QWidget* root : {static_cast<QWidget*>(&view), window}) {
        for (QWidget* control : root->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QLineEdit*>(control) && !qobject_cast<QProgressBar*>(control))
                continue;
            // Buttons whose direct parent is a scroll bar are left out of the check.
            if (qobject_cast<QAbstractButton*>(control) && control->parent() &&
                control->parent()->inherits("QScrollBar"))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
}

TEST_F(RollbackViewTest, NoProjectsAndNoBackupsOfferOnlyAllProjectsWithNoRows)
{
    RestoreViewFixture data({}, {});
    RollbackView view(data.viewEnv);
    view.show();
    // There is no row to wait for, and an empty list looks the same before and after loading, so
    // pending events are run first.
    processPendingEvents();
    EXPECT_EQ(pickerTexts(view), QStringList{"All Projects (0 backups)"});
    EXPECT_TRUE(rows(view).isEmpty());
    EXPECT_FALSE(view.findChild<QWidget*>("noProjectState")->isVisible());
}

} // namespace
