// label: dashboard_view
#include "ui/dashboard/RecentActivitiesView.h"
#include "ui/dashboard/RecentActivityRowView.h"

#include "DashboardFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives the recent activities list through its real widgets. The tests hand backup and restore
// records to startManagers, build a view on the fixture's environment, pick a row by type and
// outcome, and then click it or trigger its menu. The effect is read back from the fixture's
// revealer, which keeps separate lists for revealed files, opened folders and opened paths, or
// from the clipboard. Reveals and folder openings arrive after the click, so the tests wait for
// them before checking.
class RecentActivities : public DashboardFixture {
protected:
    // An empty path stands for a failed backup: success is false and the size 0. Any other path
    // gives a success of 1234 bytes, whatever the file on disk holds. A larger minutesAgo is an
    // older record: 5 puts it 300 seconds before now.
    BackupRecord backup(const QString& path, int minutesAgo)
    {
        BackupRecord r;
        r.id = QUuid::createUuid();
        r.projectName = "Shop";
        r.sourcePath = "/home/me/Shop";
        r.backupPath = path;
        r.timestamp = Clock::now().addSecs(-60 * minutesAgo);
        r.success = !path.isEmpty();
        r.fileSize = path.isEmpty() ? 0 : 1234;
        return r;
    }

    // Returns the first match in display order, or null when there is none. The tests use the
    // result unchecked, so their records must include such a row.
    RecentActivityRowView* row(RecentActivitiesView& view, RecentActivity::Type type, bool success = true)
    {
        for (RecentActivityRowView* r : view.rows()) {
            if (r->activity().type == type && r->activity().success == success)
                return r;
        }
        return nullptr;
    }

    // Finds the action by object name, so the lookup does not depend on the language of the menu.
    QAction* item(QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); }
};

} // namespace

TEST_F(RecentActivities, ClickRevealsTheArchiveOrTheRestoredFolderAndNeverRunsAFile)
{
    const QString archive = backupDirectory + "/Shop_2025-03-07_0900.zip";
    ASSERT_TRUE(writeFile(archive, "zip"));
    // Where the restored folder was, a file now stands: it must only be selected.
    const QString restoredPath = TestEnvironment::makeTempDir("restored") + "/Shop";
    ASSERT_TRUE(writeFile(restoredPath, "#!/bin/sh\n"));
    RestoreRecord restored;
    restored.id = QUuid::createUuid();
    restored.projectName = "Shop";
    restored.sourcePath = restoredPath;
    restored.restoredFromPath = archive;
    restored.timestamp = Clock::now().addSecs(-30);
    restored.success = true;
    // Gives three rows: a good backup, a failed one and a restore. The two backups differ in
    // success, which is how row() tells them apart.
    startManagers({backup(archive, 5), backup("", 10)}, {restored});

    RecentActivitiesView view(environment());
    view.show();
    ASSERT_EQ(view.rows().size(), 3);
    QTest::mouseClick(row(view, RecentActivity::Type::backup), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return revealer.revealed.size() == 1; }));
    EXPECT_EQ(revealer.revealed.last(), archive);

    QTest::mouseClick(row(view, RecentActivity::Type::restore), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return revealer.revealed.size() == 2; }));
    EXPECT_EQ(revealer.revealed.last(), restoredPath);
    // The restored path holds a shell script, so opening it, unlike revealing it, could run it.
    EXPECT_TRUE(revealer.openedPaths.isEmpty());

    QTest::mouseClick(row(view, RecentActivity::Type::backup, false), Qt::LeftButton);
    processPendingEvents(); // a reveal comes a turn after the click
    // Adding up the three lists catches a reaction of whatever kind; the 2 are the reveals made
    // above.
    EXPECT_EQ(revealer.revealed.size() + revealer.openedFolders.size() + revealer.openedPaths.size(), 2)
        << "a failed backup has nothing to show";

    // Deleted from the history meanwhile: the click does nothing.
    RecentActivityRowView* stale = row(view, RecentActivity::Type::backup);
    // Copied before the deletion, because the history change may take the row away. The copy is
    // then passed straight to the view.
    const RecentActivity activity = stale->activity();
    BackupManager::shared().deleteBackup(BackupManager::shared().backupHistory().first());
    view.openActivityLocation(activity);
    processPendingEvents(); // a reveal comes a turn after the click
    EXPECT_EQ(revealer.revealed.size(), 2);
}

TEST_F(RecentActivities, MenuCopiesAndOpensTheArchiveFolderAndIsOffWithoutAnArchive)
{
    const QString archive = backupDirectory + "/Shop_2025-03-07_0900.zip";
    ASSERT_TRUE(writeFile(archive, "zip"));
    startManagers({backup(archive, 5), backup("", 10)});
    RecentActivitiesView view(environment());
    view.show();

    // Made without a parent, so the unique_ptr is the menu's owner.
    std::unique_ptr<QMenu> menu(row(view, RecentActivity::Type::backup)->makeMenu(nullptr));
    item(menu.get(), "copyFileName")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Shop_2025-03-07_0900.zip");
    item(menu.get(), "copyFullPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), archive);
    item(menu.get(), "openParentFolder")->trigger();
    ASSERT_TRUE(waitUntil([&] { return revealer.openedFolders.size() == 1; }));
    EXPECT_EQ(revealer.openedFolders.first(), backupDirectory);

    std::unique_ptr<QMenu> failed(row(view, RecentActivity::Type::backup, false)->makeMenu(nullptr));
    // The failed record has an empty path, hence no file name, full path or folder to offer.
    for (const char* name : {"copyFileName", "copyFullPath", "openParentFolder"})
        EXPECT_FALSE(item(failed.get(), name)->isEnabled()) << name;
}

TEST_F(RecentActivities, EmptyHistoriesShowTheEmptyStateAndANewBackupShowsAtOnce)
{
    startManagers();
    RecentActivitiesView view(environment());
    view.show();
    EXPECT_TRUE(view.rows().isEmpty());
    // The same pointer is checked again after the record is added, so this widget has to survive
    // the change and merely be hidden.
    QWidget* empty = view.findChild<QWidget*>("recentActivitiesEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());

    BackupManager::shared().addFailedBackupRecord("Shop", "/home/me/Shop", "disk full", std::nullopt);
    // No events are processed in between: the new row must be there when addFailedBackupRecord
    // returns.
    ASSERT_EQ(view.rows().size(), 1);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(RecentActivityRowView::symbolFor(view.rows().first()->activity()), "xmark.circle.fill");
    EXPECT_EQ(RecentActivityRowView::tintFor(view.rows().first()->activity()), Tint::Red);
}
