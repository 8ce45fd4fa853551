// label: scale_view
// The long lists with hundreds of projects and thousands of records, and with
// names far longer than a row.
#include "backup/BackupHistoryFile.h"
#include "backup/BackupManager.h"
#include "restore/RestoreHistoryFile.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/PersistenceController.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/LazyRows.h"
#include "ui/common/Pill.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TintButton.h"
#include "ui/dashboard/ActiveProjectsView.h"
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "ui/dashboard/ActivityView.h"
#include "ui/dashboard/RecentActivityRowView.h"
#include "ui/projects/ProjectsView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ScheduleProjectsCard.h"
#include "ui/timeline/BackupTimelineRow.h"
#include "ui/timeline/BackupTimelineView.h"
#include "ui/timeline/RollbackView.h"
#include "ui/timeline/SnapshotRowView.h"
#include "util/Clock.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/LongNames.h"
#include "support/RestoreTestSupport.h"
#include "support/ScheduleTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

// Fills the data, backup, restore and schedule managers with many projects and records, shows each
// long list, and checks which rows exist, what they say and where text is shortened. The fixture
// stores projects first and histories second, because the second step copies the project list and
// creates the managers that some views need. Only then may the view factories be asked for, as
// they capture those managers. Times count back from this one fixed moment in UTC, so the newest
// entry is the one with index 0 on whatever machine the tests run.
const QDateTime kNow(QDate(2026, 3, 16), QTime(12, 0), QTimeZone::utc());

// Marks a record as protected. The restore rows are checked against whether a record has a
// configuration at all, not against the password in it.
BackupConfiguration passwordConfiguration()
{
    BackupConfiguration config;
    config.usePassword = true;
    config.password = QStringLiteral("secret");
    return config;
}

// Every view with a long list, made as its tab makes it; lists that live in a
// card sit in a scrolling page, as in their tab.
struct ListView {
    QString name;
    QString rowName; // the rows' object name
    // A factory and not a widget, because a view has to be made after the data is stored, and more
    // than once if needed. The caller owns what it returns.
    std::function<QWidget*()> make;
};

class LongLists : public ::testing::Test {
protected:
    // The time zone is set for the whole process, so each test sets it here and TearDown puts an
    // empty one back.
    void SetUp() override { Clock::setTimeZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { Clock::setTimeZoneForTesting(QTimeZone()); }

    // The projects, newest first, stored at once.
    void storeProjects(const QStringList& names)
    {
        for (qsizetype i = 0; i < names.size(); ++i) {
            ProjectPtr p = views.store().viewContext().insertProject();
            p->id = QUuid::createUuid();
            p->name = names[i];
            p->path = QStringLiteral("/home/u/project-%1").arg(i);
            p->version = QStringLiteral("1.%1").arg(i);
            // Every fourth project is inactive: indexes 3, 7, 11 and so on, which makes 75 of 300.
            p->isActive = i % 4 != 3;
            // Creation times are a minute apart and last backups an hour apart, both falling with
            // the index, so sorting newest first by either date keeps the order of the names.
            p->createdDate = kNow.addSecs(-60 * i);
            p->lastBackupDate = kNow.addSecs(-3600 * i);
        }
        views.data().saveContext();
        // wait() counts only signals that come after it starts, so this relies on projectsChanged
        // arriving through the event loop and not from inside loadProjects().
        QSignalSpy published(&views.data(), &DataManager::projectsChanged);
        views.data().loadProjects();
        ASSERT_TRUE(published.wait(budgetMs(5000)));
    }

    // `count` backups and restores of `names` in turn, newest first, written
    // to the history files the managers load (every third one protected).
    void storeHistories(const QStringList& names, int count, const QString& description = QStringLiteral("fix"))
    {
        QList<BackupRecord> backups;
        QList<RestoreRecord> restores;
        for (int i = 0; i < count; ++i) {
            // The names are used in turn, so the list must not be empty. With 300 names, record
            // 301 belongs to names[1] again.
            const QString& name = names[i % names.size()];
            const QDateTime when = kNow.addSecs(-600 * i);
            // The index goes into the file name, so each archive path is unique and a row can be
            // traced back to its record by path. Record 1 of "Project 001" becomes "Project 001
            // v1.1_2026-03-16_1150_fix.zip".
            const QString archive = QStringLiteral("/home/u/WispBackup/%1 v1.%2_%3_%4.zip")
                                        .arg(name)
                                        .arg(i)
                                        .arg(when.toString(QStringLiteral("yyyy-MM-dd_HHmm")), description);
            BackupRecord backup = successRecord(name, QStringLiteral("/home/u/project-%1").arg(i % names.size()),
                                                archive, when,
                                                i % 3 == 0 ? std::optional(passwordConfiguration()) : std::nullopt);
            // Records 5, 12, 19 and so on failed and have no archive. A test that stores fewer
            // than six records has no failed backup among them.
            if (i % 7 == 5) {
                backup.success = false;
                backup.backupPath.clear();
                backup.errorMessage = QStringLiteral("No space left on device");
            }
            backups << backup;
            RestoreRecord restore;
            restore.id = QUuid::createUuid();
            restore.projectName = name;
            restore.sourcePath = backup.sourcePath;
            restore.restoredFromPath = archive;
            // Backups are ten minutes apart and each restore is five minutes before its backup, so
            // the two kinds alternate without equal times: backup at 12:00, restore at 11:55, next
            // backup at 11:50.
            restore.timestamp = when.addSecs(-300);
            restore.success = true;
            restores << restore;
        }
        // The file has to be in place before loadBackupHistory() below reads it.
        writeFile(views.backupDirectory() + QStringLiteral("/") + BackupHistoryFile::FileName,
                  BackupHistoryFile::encode(backups));
        views.backups().loadBackupHistory();
        ASSERT_TRUE(RestoreHistoryFile::inFolder(restoreEnv.directory).save(restores));
        restoreEnv.engine = &views.backups();
        // Takes the project list as it is at this moment, so storeProjects() must have run. Engine
        // and list are both set before the rollback manager is made from this environment.
        restoreEnv.projectList = views.data().projects();
        rollback = std::make_unique<RollbackManager>(rollbackDependencies(restoreEnv, views.notifications()));
        // The view environment gets a plain pointer while the fixture keeps the ownership. Views
        // made from an earlier copy of the environment would not have it.
        views.env.rollbackManager = rollback.get();
        schedule = scheduleFakes.makeManager();
    }

    // The stretch under the card takes up the spare height, so the card stays at the top at its
    // own size. The page has no parent and belongs to the caller.
    static QWidget* inPage(QWidget* card)
    {
        auto* page = new ScrollPage;
        page->column()->addWidget(card);
        page->column()->addStretch(1);
        return page;
    }

    QList<ListView> listViews()
    {
        // The factories hold a copy of the environment and plain pointers to the managers, so
        // storeHistories() must have run before this and the fixture must outlive the views. The
        // schedule card dereferences its manager, which is null until then.
        const ViewEnvironment env = views.env;
        DataManager* data = &views.data();
        ScheduleManager* manager = schedule.get();
        return {
            {"timeline", "timelineRow", [env] { return new BackupTimelineView(env); }},
            {"restore", "snapshotRow", [env] { return new RollbackView(env); }},
            {"activity", "activityRow", [env] { return new ActivityView(env); }},
            {"projects", "projectRow", [env] { return new ProjectsView(env); }},
            {"dashboard-projects", "projectCard", [env] { return inPage(new ActiveProjectsView(env)); }},
            {"shortcuts", "projectShortcutRow", [env] { return inPage(new KeyboardShortcutsView(env)); }},
            {"schedule-projects", "scheduleProjectCell",
             [manager, data] { return inPage(new ScheduleProjectsCard(*manager, *data)); }},
        };
    }

    static QList<QWidget*> rows(QWidget* view, const QString& rowName)
    {
        // Finds the rows that exist at this moment at any depth, including those made just outside
        // the visible part, so the number says how many were made and not how many can be seen.
        return view->findChildren<QWidget*>(rowName);
    }

    // Declared first, so the clock is fixed before the other members are built and stays so until
    // they are gone.
    ScopedTestClock clock{kNow};
    ViewTestEnvironment views;
    FakeRestoreEnvironment restoreEnv;
    std::unique_ptr<RollbackManager> rollback;
    ScheduleFakes scheduleFakes;
    // Comes after the fakes it is made from, so it is destroyed before them. The rollback manager
    // stands after its environment for the same reason.
    std::unique_ptr<ScheduleManager> schedule;
};

QStringList projectNames(int count)
{
    QStringList names;
    // Pads the number to three digits, as in "Project 007". With fewer than 1000 names none is
    // part of another, so a search for one cannot also find "Project 070", as a search for
    // "Project 7" would.
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

} // namespace

TEST_F(LongLists, EveryListShowsItsFirstRowsAndMakesOnlyThoseInView)
{
    const QStringList names = projectNames(300);
    storeProjects(names);
    storeHistories(names, 2000);
    for (const ListView& list : listViews()) {
        SCOPED_TRACE(list.name.toStdString());
        std::unique_ptr<QWidget> view(list.make());
        // The size decides how many rows fit, and with it whether the limits of 4 and 100 below
        // make sense.
        view->resize(730, 700);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return rows(view.get(), list.rowName).size() >= 4; }));
        // Far below the 300 projects or 2000 records stored, yet with room for a margin of rows
        // beyond the view.
        EXPECT_LT(rows(view.get(), list.rowName).size(), 100) << "rows are made as they come into view";
    }
}

TEST_F(LongLists, RowsKeepTheirNamesForScreenReadersAndFollowTheData)
{
    const QStringList names = projectNames(300);
    storeProjects(names);
    storeHistories(names, 2000);
    const QList<BackupRecord>& history = views.backups().backupHistory();

    BackupTimelineView timeline(views.env);
    timeline.resize(730, 700);
    timeline.show();
    ASSERT_TRUE(waitUntil([&] { return !timeline.findChildren<BackupTimelineRow*>().isEmpty(); }));
    auto* newest = timeline.findChildren<BackupTimelineRow*>().first();
    EXPECT_EQ(newest->record(), history.first());
    // Each row has such a button, so its name must include the project for a screen reader user to
    // tell them apart.
    EXPECT_TRUE(newest->findChild<QAbstractButton*>("revealButton")->accessibleName().contains(names[0]));
    // The oldest record is reached by scrolling.
    auto* scroll = timeline.findChild<QScrollArea*>("timelineList");
    // Scrolls to the end again on each try, because the range can change as rows are made and
    // measured on the way down.
    EXPECT_TRUE(waitUntil([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QList<BackupTimelineRow*> made = timeline.findChildren<BackupTimelineRow*>();
        return std::any_of(made.begin(), made.end(), [&](auto* row) { return row->record() == history.last(); });
    }));

    // The restore rows tell protected archives from the history.
    RollbackView restore(views.env);
    restore.resize(730, 700);
    restore.show();
    ASSERT_TRUE(waitUntil([&] { return restore.findChildren<SnapshotRowView*>().size() >= 4; }));
    for (SnapshotRowView* row : restore.findChildren<SnapshotRowView*>()) {
        const auto record = std::find_if(history.begin(), history.end(), [&](const BackupRecord& r) {
            return r.backupPath == row->snapshot().backupPath;
        });
        // Must hold before the iterator is used on the next line, as end() cannot be dereferenced.
        ASSERT_NE(record, history.end());
        // Checks both directions: a protected archive has the badge, and an unprotected one has
        // none.
        EXPECT_EQ(row->findChild<QWidget*>("snapshotEncrypted") != nullptr, record->config.has_value())
            << row->snapshot().backupPath.toStdString();
    }

    // A search narrows 4,000 activities to one project's.
    ActivityView activity(views.env);
    activity.resize(730, 700);
    activity.show();
    activity.filterBar()->findChild<QLineEdit*>()->setText(names[7]);
    ASSERT_TRUE(waitUntil([&] {
        const QList<ActivityRowView*> shown = activity.shownRows();
        // all_of is true for an empty list, so the list is tested first; otherwise the moment
        // between clearing the old rows and showing the new ones could pass.
        return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [&](ActivityRowView* row) {
            return row->record().projectName == names[7];
        });
    }));
    EXPECT_EQ(activity.shownRows().first()->accessibleName(), names[7]);

    // The projects list, newest first.
    ProjectsView projects(views.env);
    projects.resize(730, 700);
    projects.show();
    ASSERT_TRUE(waitUntil([&] { return !rows(&projects, "projectRow").isEmpty(); }));
    EXPECT_EQ(rows(&projects, "projectRow").first()->accessibleName(), names[0]);
}

TEST_F(LongLists, LongNamesStayInsideTheWindowAndElideInTheMiddle)
{
    // Two names in other scripts go with the long one. Six records give each name two backups, and
    // the last record is a failed one, so that kind of row is covered too.
    const QStringList names{kLongName, kChineseName, kArabicName};
    storeProjects(names);
    storeHistories(names, 6, kLongDescription);
    for (const ListView& list : listViews()) {
        SCOPED_TRACE(list.name.toStdString());
        std::unique_ptr<QWidget> view(list.make());
        view->resize(730, 700);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return rows(view.get(), list.rowName).size() >= 3; }));
        const QRect window = view->rect();
        for (QWidget* row : rows(view.get(), list.rowName)) {
            for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
                if (!button->isVisible())
                    continue;
                // Rows below the view are made too: across is what counts.
                const QRect at(button->mapTo(view.get(), QPoint(0, 0)), button->size());
                // QRect::right() is the last pixel inside, so equal edges still fit: in a window
                // of 730 px a button at x 650 that is 80 px wide ends at 729, as the window does.
                EXPECT_TRUE(at.left() >= window.left() && at.right() <= window.right())
                    << button->objectName().toStdString() << " at x " << at.x() << ", " << at.width() << " px";
            }
            for (ElidedLabel* label : row->findChildren<ElidedLabel*>()) {
                // Only labels showing a project's name are held to this; other shortened texts,
                // such as paths, may follow a different rule.
                if (label->isElided() && names.contains(label->fullText())) {
                    EXPECT_EQ(label->toolTip(), label->fullText());
                    EXPECT_EQ(label->accessibleDescription(), label->fullText());
                    EXPECT_TRUE(label->text().contains(QStringLiteral("…")));
                    // An ellipsis as the last character would mean the end was cut off, which is
                    // where similar long names may differ.
                    EXPECT_NE(label->text().back(), QChar(u'…')) << "shortened in the middle";
                }
            }
            for (Pill* badge : row->findChildren<Pill*>()) {
                // Leaves out the first letter so that the object names match whether that letter
                // is a capital or not. These short badges must stay whole even beside a very long
                // name.
                if (badge->objectName().contains("ersion") || badge->objectName().contains("ncrypted")) {
                    EXPECT_FALSE(badge->isElided()) << badge->text().toStdString();
                }
            }
        }
    }
}

TEST_F(LongLists, ADescriptionPillElidesBeforeTheNameBesideIt)
{
    const QStringList names{QStringLiteral("Website")};
    storeProjects(names);
    // Three records stop short of the first failed one, so each backup has an archive whose name
    // carries the description.
    storeHistories(names, 3, kLongDescription);
    BackupTimelineView timeline(views.env);
    RollbackView restore(views.env);
    for (QWidget* view : {static_cast<QWidget*>(&timeline), static_cast<QWidget*>(&restore)}) {
        view->resize(730, 700);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return !view->findChildren<Pill*>().isEmpty(); }));
        QList<Pill*> descriptions;
        // A row can hold other pills, such as the version, so the description is picked out by its
        // full text, which stays the same when it is drawn shortened.
        for (Pill* pill : view->findChildren<Pill*>()) {
            if (pill->text() == kLongDescription)
                descriptions << pill;
        }
        // Without this the loop below would check nothing and the test would pass.
        ASSERT_FALSE(descriptions.isEmpty()) << view->objectName().toStdString();
        for (Pill* pill : descriptions) {
            EXPECT_TRUE(pill->isElided());
            EXPECT_EQ(pill->toolTip(), kLongDescription);
        }
        for (ElidedLabel* label : view->findChildren<ElidedLabel*>()) {
            // The short name has to keep its full width: when space runs out the description gives
            // way first.
            if (label->fullText() == names[0]) {
                EXPECT_FALSE(label->isElided()) << view->objectName().toStdString();
            }
        }
    }
}

TEST_F(LongLists, TheEmptyProjectsListOffersAddAsTheProminentButton)
{
    // No projects are stored in this test, which is what brings up the empty state.
    ProjectsView projects(views.env);
    projects.show();
    auto* add = projects.findChild<QAbstractButton*>("emptyStateAddButton");
    ASSERT_NE(add, nullptr);
    EXPECT_NE(qobject_cast<TintButton*>(add), nullptr);
    EXPECT_TRUE(add->isVisible());
}

TEST(RecentActivityRow, LosesItsHighlightWhenItsMenuCloses)
{
    RecentActivity activity;
    activity.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    activity.projectName = kLongName;
    activity.fileName = QStringLiteral("Website_2026-03-16_1200.zip");
    activity.targetPath = QStringLiteral("/tmp/Website_2026-03-16_1200.zip");
    activity.timestamp = kNow;
    activity.success = true;
    // Declared before the row, so it is still there while the row is being destroyed.
    test::FakeFileRevealer revealer;
    RecentActivityRowView row(activity, kNow, revealer);
    row.resize(400, 60);
    row.show();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row.mapToGlobal(QPointF(10, 10)));
    // The event is sent straight to the row, so the hover does not depend on where the real
    // pointer is.
    QCoreApplication::sendEvent(&row, &enter);
    ASSERT_TRUE(row.isHovered());
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(10, 10), row.mapToGlobal(QPoint(10, 10)));
    // The menu has to open without blocking: if it ran a loop of its own, this call would not
    // return until the menu closed and the lines below could not find it open.
    QCoreApplication::sendEvent(&row, &context);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = row.findChild<QMenu*>("recentActivityMenu");
        return menu && menu->isVisible();
    }));
    menu->close();
    // No leave event is sent here, so the row has to drop the highlight by itself when the menu
    // closes.
    EXPECT_TRUE(waitUntil([&] { return !row.isHovered(); }));
}

TEST_F(LongLists, ScreenshotsWithLongNames)
{
    // A short name beside the long ones shows both kinds of row in one picture. With eight records
    // each of the four names comes up twice.
    const QStringList names{kLongName, kChineseName, kArabicName, QStringLiteral("Website")};
    storeProjects(names);
    storeHistories(names, 8, kLongDescription);
    for (const ListView& list : listViews())
        grabInLooks(QStringLiteral("long-names-") + list.name, list.make, {.height = 700});
}
