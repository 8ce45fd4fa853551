// label: activity_view
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "ui/dashboard/ActivityView.h"

#include "app/ThemeManager.h"
#include "backup/BackupHistoryFile.h"
#include "platform/ColorScheme.h"
#include "backup/BackupManager.h"
#include "restore/RestoreHistoryFile.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"
#include "ui/common/TintButton.h"
#include "util/Clock.h"

#include "fakes/FakeNotificationCenter.h"
#include "fakes/RegistryFakes.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives the activity page with real managers and checks rows, counters, menus, buttons and looks.
// The view tests build an ActivityFixture, which writes history files, lets the managers use them
// and passes those managers to an ActivityView; the tests then click, type or change data and read
// the page back. Rows are addressed by their newest-first position, so the ages in the fixture
// decide which record an index means. Ages and time filters need the clock pinned to this moment,
// except in the test that runs a real backup. Language and theme are shared by the whole process,
// so tests that change them set them back.
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::utc());

// Takes Retry's backups without running them.
class FakeBackupStarter final : public BackupStarter {
public:
    QList<ProjectPtr> started;
    // The completion is called before start returns, so the caller must cope with being called
    // back at once. It reports failure, and no archive or history record is made.
    void start(const ProjectPtr& project, const std::optional<QString>&, std::function<void(bool)> done) override
    {
        started << project;
        done(false);
    }
};

// Two registered projects with their folders and archives, and a fixed set of
// backups and restores of them (successful, failed, encrypted, versioned), on
// real managers over temporary folders.
class ActivityFixture {
public:
    // Without history, the projects and archives still exist and only the two history files are
    // left out, which gives the page its empty state.
    explicit ActivityFixture(bool withHistory = true)
    {
        root = TestEnvironment::makeTempDir("activity");
        makeTree(root, {"Notes App/", "Notes App/a.txt", "Wisp Site/", "Wisp Site/index.html"});
        archives = views.backupDirectory();
        // The version 2.1 and the description "before redesign" that row 0 shows come from this
        // file name; the record itself holds neither.
        siteArchive = archives + "/Wisp Site v2.1_2025-03-12_1455_before redesign.zip";
        notesArchive = archives + "/Notes App_2025-03-09_1500_stable.zip";
        // Both archives must exist on disk because revealing a row checks for the file. Their
        // content does not matter.
        writeFile(siteArchive, "zip");
        writeFile(notesArchive, "zip");
        notes = views.addProject({.name = "Notes App", .path = root + "/Notes App"});
        site = views.addProject({.name = "Wisp Site", .path = root + "/Wisp Site"});

        const QString historyDir = TestEnvironment::makeTempDir("restores");
        if (withHistory) {
            // This configuration goes to the newest backup and to the failed one, which gives rows
            // 0 and 2 their encrypted badge.
            BackupConfiguration locked;
            locked.usePassword = true;
            // Merged with the restores below, the ages of 5 minutes, 2 hours, 1 day, 3 days and 5
            // days give rows 0 to 4: Site backup, Notes restore, failed Notes backup, Notes
            // backup, failed Site restore. Changing an age can move a record to another index and
            // break tests that use it.
            const QList<BackupRecord> backups = {
                {QUuid::createUuid(), "Wisp Site", root + "/Wisp Site", siteArchive, kNow.addSecs(-5 * 60), 12'400'000,
                 true, std::nullopt, locked},
                {QUuid::createUuid(), "Notes App", root + "/Notes App", QString(), kNow.addDays(-1), 0, false,
                 "Source directory does not exist", locked},
                {QUuid::createUuid(), "Notes App", root + "/Notes App", notesArchive, kNow.addDays(-3), 512, true,
                 std::nullopt, std::nullopt},
            };
            const QList<RestoreRecord> restores = {
                {QUuid::createUuid(), "Notes App", root + "/Notes App", notesArchive, kNow.addSecs(-2 * 3600), true,
                 std::nullopt, std::nullopt},
                {QUuid::createUuid(), "Wisp Site", root + "/Wisp Site", archives + "/Wisp Site_2025-03-01_1000.zip",
                 kNow.addDays(-5), false, "The backup could not be extracted.", std::nullopt},
            };
            // The file has to be in the backup folder before the load call, which reads it into
            // the manager.
            writeFile(archives + "/" + BackupHistoryFile::FileName, BackupHistoryFile::encode(backups));
            views.backups().loadBackupHistory();
            // The restore history is written before the rollback manager is built, as no separate
            // load call follows for it.
            writeFile(historyDir + "/" + RestoreHistoryFile::FileName, RestoreHistoryFile::encode(restores));
        }
        // The rollback manager shares the page's backup manager, so the engine is set before the
        // dependencies are made from this environment.
        restoreEnvironment.engine = &views.backups();
        RollbackManager::Dependencies deps = rollbackDependencies(restoreEnvironment, views.notifications());
        deps.historyFolder = historyDir;
        restoreManager = std::make_unique<RollbackManager>(deps);
        // The environment holds a plain pointer while the fixture keeps ownership. A view must
        // therefore be destroyed before its fixture, which the tests ensure by declaring the view
        // later.
        views.env.rollbackManager = restoreManager.get();
    }

    const ViewEnvironment& env() const { return views.env; }

    ViewTestEnvironment views;
    FakeRestoreEnvironment restoreEnvironment;
    // Declared after the environments it depends on, so it is destroyed before them.
    std::unique_ptr<RollbackManager> restoreManager;
    QString root, archives, siteArchive, notesArchive;
    ProjectPtr notes, site;
};

// Reads the rows that pass the filters, in display order. Tests that need a record whatever the
// filters say use rows() instead.
QStringList rowNames(const ActivityView& view)
{
    QStringList out;
    for (ActivityRowView* row : view.shownRows())
        out << row->record().projectName + (row->record().isBackup() ? ":B" : ":R");
    return out;
}

// Index 0 is the total and index 1 the number of successful activities.
QString counter(const ActivityView& view, int index)
{
    return view.header()->counterValueLabel(index)->text();
}

} // namespace

TEST(ActivityView, ShowsBothHistoriesNewestFirstWithTheirTotals)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env());
    view.resize(730, 600);
    view.show();
    EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:B", "Notes App:R", "Notes App:B", "Notes App:B", "Wisp Site:R"}));
    EXPECT_EQ(counter(view, 0), "5");
    // The failed Notes backup and the failed Site restore are the two missing from the successes.
    EXPECT_EQ(counter(view, 1), "3");

    // Filters narrow the list, never the totals.
    view.filterBar()->searchField()->setText("zzz");
    // There is no wait here: the list must already be filtered when setText returns.
    EXPECT_TRUE(view.shownRows().isEmpty());
    EXPECT_EQ(counter(view, 0), "5");

    // A new record shows at the top at once.
    view.filterBar()->searchField()->clear();
    f.views.backups().addFailedBackupRecord("Wisp Site", f.root + "/Wisp Site", "No permission to read directory",
                                            std::nullopt);
    EXPECT_EQ(rowNames(view).value(0), "Wisp Site:B");
    // The total rises from 5 to 6 while the successes stay at 3, because the added record is a
    // failure.
    EXPECT_EQ(counter(view, 0), "6");
    EXPECT_EQ(counter(view, 1), "3");
}

TEST(ActivityView, TheMenusFilterInEveryLanguage)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        // The language is set before the view is built, so its menus are filled with that
        // language's texts.
        LanguageManager::shared().setLanguage(language.displayName);
        ActivityView view(f.env());
        view.show();
        ActivityFilterBar* bar = view.filterBar();
        const std::string where = language.code.toStdString();
        EXPECT_EQ(bar->projectMenu()->itemText(0), localized("all_projects_filter")) << where;
        EXPECT_EQ(bar->typeMenu()->itemText(2), localized("restore_type")) << where;

        // Entries are picked by index because their texts are translated while the filter values
        // behind them are not. For type, 1 is Backup and 2 Restore; for status, 1 is Success and 2
        // Failed; for time, 1 is Today and 2 This Week.
        bar->typeMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Notes App:R", "Wisp Site:R"})) << where;
        bar->statusMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:R"})) << where;
        // Earlier choices stay in force, so this asks for failed backups of today. The failed
        // backup is one day old, which gives an empty list until the time is widened to the week.
        bar->typeMenu()->setCurrentIndex(1);
        bar->timeMenu()->setCurrentIndex(1);
        EXPECT_EQ(rowNames(view), (QStringList{})) << where;
        bar->timeMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Notes App:B"})) << where;
        bar->statusMenu()->setCurrentIndex(1);
        bar->projectMenu()->setCurrentIndex(bar->projectMenu()->findText("Wisp Site"));
        EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:B"})) << where;
    }
    // The checks in the loop do not end the test when they fail, so this line is reached and later
    // tests find the English texts they compare with.
    LanguageManager::shared().setLanguage("English");
}

TEST(ActivityView, TheProjectMenuFollowsTheRegisteredProjects)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env());
    view.show();
    QComboBox* menu = view.filterBar()->projectMenu();
    // Two projects and the entry for every project.
    EXPECT_EQ(menu->count(), 3);
    menu->setCurrentIndex(menu->findText("Notes App"));
    EXPECT_EQ(rowNames(view), (QStringList{"Notes App:R", "Notes App:B", "Notes App:B"}));

    // A project named like the every-project entry is a project of its own.
    f.views.addProject({.name = localized("all_projects_filter"), .path = f.root + "/Notes App"});
    // The menu follows a project change with a delay, so the new count is awaited before the kept
    // choice is checked.
    ASSERT_TRUE(waitUntil([&] { return menu->count() == 4; }));
    EXPECT_EQ(menu->currentText(), "Notes App");
    // The new project sorts before "Notes App" and so takes index 1, right after the entry with
    // the same text. Only the position tells the two apart.
    menu->setCurrentIndex(1);
    EXPECT_EQ(menu->currentText(), localized("all_projects_filter"));
    // The new project shares the folder of Notes App but has no records under its own name, so the
    // filter goes by name and not by path.
    EXPECT_TRUE(view.shownRows().isEmpty());
    menu->setCurrentIndex(0);
    EXPECT_EQ(view.shownRows().size(), 5);

    // Removing the chosen project goes back to every project; a registered
    // project without history stays chosen when the history changes.
    menu->setCurrentIndex(menu->findText("Notes App"));
    f.views.data().deleteProject(f.notes);
    ASSERT_TRUE(waitUntil([&] { return menu->count() == 3; }));
    EXPECT_EQ(menu->currentIndex(), 0);
    // Deleting a project leaves its history in place, so all five records are listed again.
    EXPECT_EQ(view.shownRows().size(), 5);
    menu->setCurrentIndex(1);
    f.views.backups().addFailedBackupRecord("Wisp Site", f.root + "/Wisp Site", "x", std::nullopt);
    EXPECT_EQ(menu->currentIndex(), 1);
    EXPECT_TRUE(view.shownRows().isEmpty());
}

TEST(ActivityView, EveryShowingStartsAtTheTop)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env());
    // The height is kept small so that five rows overflow; without a scroll range the test could
    // not move away from the top.
    view.resize(730, 420);
    view.show();
    QScrollBar* bar = view.list()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    view.hide();
    view.show();
    // The jump to the top may come after show has returned, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0; }));
}

TEST(ActivityRowView, ShowsWhatTheRecordHas)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env());
    view.resize(730, 900);
    view.show();
    const QList<ActivityRowView*> rows = view.rows();
    ASSERT_EQ(rows.size(), 5);
    // Visibility is asked relative to the row, so a row that is itself out of sight does not make
    // its children count as hidden.
    const auto has = [](ActivityRowView* row, const char* name) {
        QWidget* child = row->findChild<QWidget*>(name);
        return child && child->isVisibleTo(row);
    };
    // The marker keeps a missing label apart from one with empty text; a restore has no size label
    // at all.
    const auto text = [](ActivityRowView* row, const char* name) {
        auto* label = row->findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    };
    // Sizes use decimal units: 12,400,000 bytes read "12.4 MB", 512 bytes round up to "1 KB" and 0
    // reads "Zero KB". The failed restore still shows a file name, since the name comes from the
    // recorded path and that archive was never created on disk.
    const struct {
        int row;
        bool version, badge, description, fileName, error, retry;
        QString size, outcome;
    } cases[] = {
        {0, true, true, true, true, false, false, "Size: 12.4 MB", "✓ Completed"},  // encrypted, versioned backup
        {1, false, false, true, true, false, false, "<none>", "✓ Completed"},       // restore
        {2, false, true, false, false, true, true, "Size: Zero KB", "✗ Failed"},    // failed encrypted backup
        {3, false, false, true, true, false, false, "Size: 1 KB", "✓ Completed"},   // 512 bytes
        {4, false, false, false, true, true, false, "<none>", "✗ Failed"},          // failed restore: no Retry
    };
    for (const auto& c : cases) {
        ActivityRowView* row = rows[c.row];
        EXPECT_EQ(has(row, "versionPill"), c.version) << c.row;
        EXPECT_EQ(has(row, "encryptedBadge"), c.badge) << c.row;
        EXPECT_EQ(has(row, "descriptionLabel"), c.description) << c.row;
        EXPECT_EQ(has(row, "fileNameLabel"), c.fileName) << c.row;
        EXPECT_EQ(has(row, "errorLabel"), c.error) << c.row;
        EXPECT_EQ(row->retryButton() != nullptr, c.retry) << c.row;
        EXPECT_EQ(text(row, "sizeLabel"), c.size) << c.row;
        EXPECT_EQ(text(row, "outcomeLabel"), c.outcome) << c.row;
    }
    EXPECT_EQ(text(rows[2], "errorLabel"), "Error: Source directory does not exist");
    EXPECT_EQ(text(rows[0], "ageLabel"), "5 minutes ago");
}

TEST(ActivityRowView, OutcomeColoursFollowTheTheme)
{
    ScopedTestClock clock(kNow);
    // The theme manager gets a pointer to this object, so it has to outlive that use; the reset at
    // the end of the test lets go of it.
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    ThemeManager::shared().setCurrentTheme(ThemeMode::Light);
    ActivityFixture f;
    ActivityView view(f.env());
    view.show();
    ActivityRowView* failed = view.rows()[2];
    // The palette is read anew on each call, so the same helper serves before and after the theme
    // change.
    const auto ink = [&](const char* name) {
        return failed->findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(ink("outcomeLabel"), tintColor(Tint::Red, false));
    ThemeManager::shared().setCurrentTheme(ThemeMode::Dark);
    // The new colours arrive some time after the theme is set. Once the outcome label has changed,
    // the error label must have changed as well.
    ASSERT_TRUE(waitUntil([&] { return ink("outcomeLabel") == tintColor(Tint::Red, true); }));
    EXPECT_EQ(ink("errorLabel"), tintColor(Tint::Red, true));
    ThemeManager::resetForTesting();
}

TEST(ActivityRowView, ShowInFolderReachesTheArchiveOrTheFolder)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env());
    view.show();
    const QList<ActivityRowView*> rows = view.rows();
    FakeFileRevealer& revealer = f.views.revealer();
    // All three lists are emptied first, so an entry found afterwards belongs to this click. The
    // result of the wait is not checked here; if nothing arrives, the comparison after the click
    // fails.
    const auto click = [&](int row) {
        revealer.revealed.clear();
        revealer.openedFolders.clear();
        revealer.openedPaths.clear();
        QTest::mouseClick(rows[row]->showInFolderButton(), Qt::LeftButton);
        waitUntil([&] { return !revealer.revealed.isEmpty() || !revealer.openedFolders.isEmpty() ||
                               !revealer.openedPaths.isEmpty(); });
    };
    click(0); // an existing archive is selected
    EXPECT_EQ(revealer.revealed, QStringList{f.siteArchive});
    click(1); // a restore opens the project folder, although its archive exists
    EXPECT_EQ(revealer.openedFolders, QStringList{f.root + "/Notes App"});
    click(2); // a failed backup opens the project folder
    EXPECT_EQ(revealer.openedFolders, QStringList{f.root + "/Notes App"});
    // The file is removed after the rows were built, which shows that its existence is looked up
    // at the click and not stored in the row.
    QFile::remove(f.notesArchive);
    click(3); // a deleted archive: its folder
    EXPECT_EQ(revealer.openedFolders, QStringList{f.archives});
    EXPECT_TRUE(revealer.revealed.isEmpty());
}

TEST(ActivityRowView, RetryBacksTheMatchingProjectUpAgain)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    FakeBackupStarter starter;
    // The starter takes the place of the real engine, so the test sees which project would be
    // backed up without making an archive.
    ActivityView view(f.env(), nullptr, &starter);
    view.show();
    TintButton* retry = view.rows()[2]->retryButton();
    ASSERT_NE(retry, nullptr);
    // The project asks for a description first, as its own button does.
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.views.prompt().isPresented(); }));
    EXPECT_EQ(f.views.prompt().projectName(), "Notes App");
    // Nothing may start while the prompt is open; only confirming it does.
    EXPECT_TRUE(starter.started.isEmpty());
    f.views.prompt().setDescriptionText("again");
    f.views.prompt().confirm();
    ASSERT_TRUE(waitUntil([&] { return starter.started.size() == 1; }));
    EXPECT_EQ(starter.started[0]->id, f.notes->id);

    // Without a project of that folder and name there is nothing to retry.
    f.views.data().updateProject(f.notes, QString("Notes"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The rows are fetched again on each poll because the update may replace them. The size check
    // comes first so that index 2 exists.
    ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 5 && view.rows()[2]->retryButton() == nullptr; }));
}

TEST(ActivityRowView, RetryWithTheEngineAddsTheNewRecordAtTheTop)
{
    // The clock is not pinned here: the new record gets the real time, which is later than the
    // fixed history, and so lands in row 0.
    ActivityFixture f;
    BackupConfiguration noPrompt;
    noPrompt.alwaysAskForDescription = false;
    f.views.data().updateProject(f.notes, std::nullopt, std::nullopt, std::nullopt, std::nullopt, noPrompt);
    ActivityView view(f.env());
    view.show();
    // The changed project is awaited before the click, so that the button is looked up in rows
    // that are up to date.
    ASSERT_TRUE(waitUntil([&] { return view.rows()[2]->retryButton() != nullptr; }));
    QTest::mouseClick(view.rows()[2]->retryButton(), Qt::LeftButton);
    // The project asks for no description: the backup runs at once.
    ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 6; }, 30000));
    const ActivityRecord& newest = view.rows()[0]->record();
    EXPECT_EQ(newest.projectName, "Notes App");
    EXPECT_TRUE(newest.success);
    // For a successful backup the target path is the new archive, so this proves that a file was
    // written and not just a record.
    EXPECT_TRUE(QFile::exists(newest.targetPath));
}

TEST(ActivityRecord, AgesChangeUnitAtTheBoundaries)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    ActivityRecord record;
    record.timestamp = t;
    // Units are cut off and not rounded: 3599 seconds are 59 full minutes and 86399 seconds 23
    // full hours. A time before the record's own, here -30 seconds, reads "Just now" and not as a
    // negative age.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{-30, "Just now"}, {59, "Just now"}, {60, "1 minute ago"}, {3599, "59 minutes ago"},
                 {86399, "23 hours ago"}, {86400, "1 day ago"}};
    for (const auto& c : cases)
        EXPECT_EQ(record.relativeTimeString(t.addSecs(c.seconds)), c.text) << c.seconds;
}

TEST(ActivityView, Screenshots)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityFixture empty(false);
    const ScreenshotSize size{.height = 750};
    // Each picture is made from a view that the callback builds afresh, so no state passes from
    // one look to the next.
    grabInLooks("activity-empty", [&] { return new ActivityView(empty.env()); }, size);
    grabInLooks("activity", [&] { return new ActivityView(f.env()); }, size);
    grabInLooks("activity-no-result", [&] {
        auto* view = new ActivityView(f.env());
        // The search matches no record, which shows the no-result state and not the empty history.
        view->filterBar()->searchField()->setText("nothing like this");
        return view;
    }, size);
    // Each menu open: the list window is drawn over the view it drops from.
    for (const char* menu : {"activityTypeMenu", "activityProjectMenu", "activityTimeMenu", "activityStatusMenu"}) {
        grabInLooks(QString("activity-menu-") + menu, [&] {
            auto* view = new ActivityView(f.env());
            auto* combo = view->findChild<QComboBox*>(menu);
            // The zero timer postpones this until the event loop runs, after the view has been
            // returned to the caller. With the combo box as context, the call is dropped if the
            // box is destroyed first.
            QTimer::singleShot(0, combo, [view, combo] {
                combo->showPopup();
                // The open list is a window of its own, so a grab of the view would not contain
                // it. It is grabbed separately and laid over the view as a label.
                QWidget* popup = combo->view()->window();
                auto* overlay = new QLabel(view);
                overlay->setPixmap(popup->grab());
                // The popup's corner is mapped to screen coordinates and back into the view's,
                // which puts the label where the list had opened.
                overlay->setGeometry(QRect(view->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->size()));
                combo->hidePopup();
                // A child added to a view that is already visible stays hidden until it is shown
                // explicitly.
                overlay->show();
            });
            return view;
        }, size);
    }
}
