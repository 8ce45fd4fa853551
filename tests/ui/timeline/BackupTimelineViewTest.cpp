// label: timeline_view
#include "ui/timeline/BackupTimelineView.h"

#include "app/ModalWindowController.h"
#include "backup/BackupManager.h"
#include "fakes/RegistryFakes.h"
#include "platform/FileReveal.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Pill.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/SegmentedButtons.h"
#include "ui/common/TabHeader.h"
#include "ui/timeline/ArchivePreviewView.h"
#include "ui/timeline/BackupTimelineDeleteConfirmation.h"
#include "ui/timeline/BackupTimelineFilterBar.h"
#include "ui/timeline/BackupTimelineRow.h"
#include "ui/timeline/BackupTimelineSelectionBar.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"
#include "zip/ZipTool.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks the backup history tab against real archives on disk: filters, sorting, counts,
// selection, deletion, previews, row contents, accessibility and screenshots. The fixture holds
// the clock at this moment and stores four records; each test builds a view on that environment,
// presses its child widgets, and reads the view's model, its rows or the backup manager's history.
// Confirmation and preview windows come from one shared window controller, not from the view, so
// tests reach them through presented() and wait for them. In the default order row 0 is the newest
// record, while ids starts with the oldest.
const QDateTime kNow(QDate(2025, 3, 7), QTime(9, 41), QTimeZone::utc());

// The flag matters as much as the password: the add helper in SetUp hands the password to the
// archive only when usePassword is true.
BackupConfiguration withPassword()
{
    BackupConfiguration config;
    config.usePassword = true;
    config.password = QStringLiteral("secret");
    return config;
}

// A fixed history: successful, failed, encrypted, versioned and described
// records of two projects, newest first. Archives are real files.
class TimelineFixture : public ::testing::Test {
protected:
    // Records are added from oldest to newest by moving the test clock before each one: 50 hours,
    // 26 hours, 3 hours and 5 minutes before kNow. That gives ids the reverse order of the
    // history, so history index 1, the encrypted Demo backup, is ids[2].
    void SetUp() override
    {
        Clock::setTimeZoneForTesting(QTimeZone::utc());
        // Each round overwrites project, so after the loop it holds Demo. Its path then goes into
        // all four records, Website's included, and the reveal test compares the opened folder
        // with that same path.
        for (const char* name : {"Website", "Demo"}) {
            ViewTestEnvironment::NewProject stored;
            stored.name = QString::fromLatin1(name);
            project = views.addProject(stored);
        }
        const QString dir = views.backupDirectory();
        writeFile(dir + "/src/main.c", "int main;\n");
        writeFile(dir + "/src/README.md", "readme\n");
        // Sets the clock first, then writes the archive, then records it, because the record needs
        // the size of the finished file. Without a configuration the password is a null string and
        // the archive is not encrypted; of the three calls only the nightly one passes a password.
        auto add = [&](int minutesAgo, const QString& name, const QString& file,
                       const std::optional<BackupConfiguration>& config = std::nullopt) {
            clock.set(kNow.addSecs(-60 * minutesAgo));
            const QString path = dir + "/" + file;
            ZipTool::createZipFileAtPath(path, dir + "/src", false, -1,
                                         config && config->usePassword ? config->password : QString(), true, nullptr);
            return views.backups().addBackupRecord(name, *project->path, path, QFileInfo(path).size(), config).id;
        };
        // 3000 minutes before kNow is 5 March, although the file name says 16 January. The age of
        // a record therefore comes from the clock and not from the stamp in its archive's name.
        ids << add(60 * 50, "Website", "Website_2025-01-16_0941.zip");
        clock.set(kNow.addSecs(-3600 * 26));
        ids << views.backups().addFailedBackupRecord("Website", *project->path, "No space left on device",
                                                   std::nullopt).id;
        ids << add(60 * 3, "Demo", "Demo_2025-03-07_0641_nightly.zip", withPassword());
        ids << add(5, "Demo", "Demo v1.2_2025-03-07_0936_login-fix.zip");
        // Back to the reference moment, so that a view opened by a test sees the newest record as
        // five minutes old.
        clock.set(kNow);
    }
    // Runs even when a failed ASSERT has ended the test early, so a window left open cannot be met
    // by the next test through the shared controller. It also runs before the members are
    // destroyed, so the window goes while the environment still exists.
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        Clock::setTimeZoneForTesting(QTimeZone());
    }

    // Call it again after a filter or sort change instead of keeping the old list, whose pointers
    // may no longer match what the view shows.
    static QList<BackupTimelineRow*> rows(const QWidget& view)
    {
        // The rows of the list as it stands (in list order).
        return view.findChildren<BackupTimelineRow*>();
    }
    // Reduces the list to something a test can compare in one step: project names in row order,
    // with "!" after a failed record. Website's failed backup reads "Website!".
    static QStringList projectsOf(const QWidget& view)
    {
        QStringList names;
        for (BackupTimelineRow* row : rows(view))
            names << row->record().projectName + (row->record().success ? "" : "!");
        return names;
    }
    static QWidget* presented() { return ModalWindowController::shared().window(); }

    // Declared before views, so the clock is already fixed while the environment is built and
    // stays fixed until the environment is gone.
    ScopedTestClock clock{kNow};
    ViewTestEnvironment views;
    ProjectPtr project;
    QList<QUuid> ids; // oldest first
};

// Walks one view through a chain of filter changes, each starting from the state the last one
// left. The header counters must keep describing the whole history, whatever the list shows.
TEST_F(TimelineFixture, FiltersSortsAndCountsTheWholeHistory)
{
    BackupTimelineView view(views.env);
    view.resize(730, 700);
    view.show();
    auto* header = view.findChild<TabHeader*>();
    EXPECT_EQ(header->counterValueLabel(0)->text(), "4");
    // Three of the four records succeeded; the failed Website backup is the one left out.
    EXPECT_EQ(header->counterValueLabel(1)->text(), "3");
    EXPECT_EQ(projectsOf(view), QStringList({"Demo", "Demo", "Website!", "Website"}));

    auto* projects = view.findChild<QComboBox*>("projectMenu");
    // One entry for all projects and one for each of the two projects: index 1 is Demo, index 2 is
    // Website.
    ASSERT_EQ(projects->count(), 3);
    EXPECT_EQ(projects->itemText(0), localized("all_projects") + " (4 backups)");
    EXPECT_EQ(projects->itemText(2), "Website (2 backups)");
    projects->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, so setCurrentIndex alone would
    // not stand for one. The test emits the signal itself.
    emit projects->activated(2);
    EXPECT_EQ(projectsOf(view), QStringList({"Website!", "Website"}));

    auto* outcome = view.findChild<SegmentedButtons*>("outcomeSwitch");
    outcome->segment(2)->click(); // failed only
    EXPECT_EQ(projectsOf(view), QStringList({"Website!"}));
    emit projects->activated(1); // Demo has no failures: the empty state, same counts
    EXPECT_TRUE(view.findChild<EmptyState*>()->isVisible());
    EXPECT_EQ(header->counterValueLabel(0)->text(), "4");

    outcome->segment(0)->click();
    auto* sort = view.findChild<QComboBox*>("sortMenu");
    sort->setCurrentIndex(1);
    emit sort->activated(1); // oldest first
    // The project filter is still Demo from the step before, and both rows carry the same name, so
    // this shows only that the outcome filter was lifted. The new order becomes visible when all
    // projects return below.
    EXPECT_EQ(projectsOf(view), QStringList({"Demo", "Demo"}));
    emit projects->activated(0);
    EXPECT_EQ(projectsOf(view), QStringList({"Website", "Website!", "Demo", "Demo"}));

    // Deleting the chosen project elsewhere brings the filter back to all projects.
    emit projects->activated(2);
    for (const ProjectPtr& stored : views.data().projects()) {
        if (stored->name == QString("Website"))
            views.data().deleteProject(stored);
    }
    ASSERT_TRUE(waitUntil([&] { return view.model().selectedProject() == std::nullopt; }));
    // Deleting a project leaves its backup records in the history, so all four rows are back.
    EXPECT_EQ(projectsOf(view).size(), 4);
}

// Selects three of four records, hides two of them with a filter, and deletes. The selection
// belongs to the model and not to the visible rows, so the count, the question and the deletion
// must all cover the hidden ones too.
TEST_F(TimelineFixture, DeletingAsksFirstAndCountsHiddenSelections)
{
    BackupTimelineView view(views.env);
    view.resize(730, 700);
    view.show();
    auto* selectionBar = view.findChild<BackupTimelineSelectionBar*>();
    EXPECT_FALSE(selectionBar->isVisible());
    // Taken once and used for three clicks, so selecting a row must not replace the row widgets.
    const QList<BackupTimelineRow*> all = rows(view);
    all[0]->findChild<QAbstractButton*>("selectButton")->click(); // Demo, newest
    all[2]->findChild<QAbstractButton*>("selectButton")->click(); // Website, failed
    all[3]->findChild<QAbstractButton*>("selectButton")->click(); // Website
    EXPECT_TRUE(selectionBar->isVisible());
    EXPECT_TRUE(rows(view)[0]->isSelected());

    emit view.findChild<QComboBox*>("projectMenu")->activated(1); // Demo only: two selections hidden
    EXPECT_EQ(selectionBar->countText(), format(localized("timeline_selected"), QString("3")));

    // Cancel (and Escape) keep everything.
    for (const bool byKey : {false, true}) {
        view.findChild<QAbstractButton*>("deleteSelectedButton")->click();
        ASSERT_TRUE(waitUntil([] { return presented() && presented()->isVisible(); }));
        auto* confirmation = presented()->findChild<BackupTimelineDeleteConfirmation*>();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_TRUE(confirmation->findChild<QLabel*>("deleteMessage")->text().contains("3"));
        if (byKey)
            QTest::keyClick(confirmation, Qt::Key_Escape);
        else
            confirmation->findChild<QAbstractButton*>("cancelButton")->click();
        ASSERT_TRUE(waitUntil([] { return !ModalWindowController::shared().isPresenting(); }));
        EXPECT_EQ(view.model().selection().size(), 3);
        EXPECT_EQ(views.backups().backupHistory().size(), 4);
    }

    // The window follows a language switch.
    view.findChild<QAbstractButton*>("deleteSelectedButton")->click();
    ASSERT_TRUE(waitUntil([] { return presented() && presented()->isVisible(); }));
    // The language manager is shared, so English is set again before the test goes on; later
    // comparisons would otherwise meet German text.
    LanguageManager::shared().setLanguage("Deutsch");
    EXPECT_EQ(presented()->findChild<QLabel*>("deleteHeading")->text(), "Sicherungen löschen?");
    EXPECT_EQ(presented()->windowTitle(), "Sicherungen löschen?");
    LanguageManager::shared().setLanguage("English");
    // Closing through the controller answers nothing, so the three selected records are still
    // there for the real deletion below.
    ModalWindowController::shared().close();

    // Return deletes: the archives go, the history and its counts follow.
    const QString newest = views.backups().backupHistory()[0].backupPath;
    const QString website = views.backups().backupHistory()[3].backupPath;
    ASSERT_TRUE(QFile::exists(newest));
    view.findChild<QAbstractButton*>("deleteSelectedButton")->click();
    ASSERT_TRUE(waitUntil([] { return presented() && presented()->isVisible(); }));
    QTest::keyClick(presented()->findChild<BackupTimelineDeleteConfirmation*>(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return !ModalWindowController::shared().isPresenting(); }));
    EXPECT_FALSE(QFile::exists(newest));
    EXPECT_FALSE(QFile::exists(website));
    ASSERT_EQ(views.backups().backupHistory().size(), 1);
    // The encrypted Demo backup was the only record not selected, so it must be the one left.
    EXPECT_EQ(views.backups().backupHistory()[0].id, ids[2]);
    EXPECT_TRUE(view.model().selection().isEmpty());
    EXPECT_EQ(view.findChild<TabHeader*>()->counterValueLabel(0)->text(), "1");
    EXPECT_FALSE(selectionBar->isVisible());
}

// The tab can be rebuilt (a tab switch, a language switch) while the window is
// open: Delete still deletes what was confirmed.
TEST_F(TimelineFixture, DeleteOutlivesTheViewThatAskedForIt)
{
    const QString newest = views.backups().backupHistory()[0].backupPath;
    ASSERT_TRUE(QFile::exists(newest));
    {
        // The inner block destroys the view while the confirmation stays open. The window must
        // therefore hold what it needs to delete by itself and not reach back into the view or its
        // model.
        BackupTimelineView view(views.env);
        view.resize(730, 700);
        view.show();
        rows(view)[0]->findChild<QAbstractButton*>("selectButton")->click();
        view.findChild<QAbstractButton*>("deleteSelectedButton")->click();
        ASSERT_TRUE(waitUntil([] { return presented() && presented()->isVisible(); }));
    }
    QTest::keyClick(presented()->findChild<BackupTimelineDeleteConfirmation*>(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return !ModalWindowController::shared().isPresenting(); }));
    EXPECT_FALSE(QFile::exists(newest));
    // Exactly one record went: the one selected before the view was destroyed.
    EXPECT_EQ(views.backups().backupHistory().size(), 3);
}

// A screen reader toggles or presses a check button without a click: the
// row's selection and the outcome switch must follow as they do for the mouse.
TEST_F(TimelineFixture, AssistiveTechnologyChoosesAsAClickDoes)
{
    BackupTimelineView view(views.env);
    view.resize(730, 700);
    view.show();
    auto* selectionBar = view.findChild<BackupTimelineSelectionBar*>();
    auto* outcome = view.findChild<SegmentedButtons*>("outcomeSwitch");
    // Fetches the accessible interface and checks that it offers the toggle action, so the test
    // exercises what a screen reader would find.
    auto accessible = [](QWidget* widget) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        EXPECT_TRUE(control && control->actionInterface());
        EXPECT_TRUE(control->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        return control;
    };
    // Each round selects and deselects one row, then switches to failed only and back. It ends
    // where it began, so the press action is tried from the same state as the toggle action.
    for (const QString& action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        QAccessibleInterface* check = accessible(rows(view)[1]->findChild<QAbstractButton*>("selectButton"));
        check->actionInterface()->doAction(action);
        ASSERT_TRUE(waitUntil([&] { return view.model().selection().size() == 1; }));
        EXPECT_TRUE(rows(view)[1]->isSelected());
        EXPECT_TRUE(selectionBar->isVisible());
        // The accessible state has to agree with the model, or a screen reader would announce a
        // selected row as not checked.
        EXPECT_TRUE(check->state().checked);
        check->actionInterface()->doAction(action);
        ASSERT_TRUE(waitUntil([&] { return view.model().selection().isEmpty(); }));
        EXPECT_FALSE(rows(view)[1]->isSelected());
        EXPECT_FALSE(check->state().checked);

        accessible(outcome->segment(2))->actionInterface()->doAction(action); // failed only
        ASSERT_TRUE(waitUntil([&] { return projectsOf(view) == QStringList({"Website!"}); }));
        accessible(outcome->segment(0))->actionInterface()->doAction(action);
        ASSERT_TRUE(waitUntil([&] { return projectsOf(view).size() == 4; }));
        EXPECT_EQ(outcome->currentIndex(), 0);
    }
}

TEST_F(TimelineFixture, PreviewOpensOnceListedAndAgainAfterTheCloseBox)
{
    BackupTimelineView view(views.env);
    view.resize(730, 700);
    view.show();
    // The requested backup must be set as soon as the click returns, before any window exists; the
    // window itself has to be waited for.
    auto previewOf = [&](int row) {
        rows(view)[row]->findChild<QToolButton*>("previewButton")->click();
        EXPECT_TRUE(view.previewBackup().has_value());
    };
    auto* eye = rows(view)[0]->findChild<QToolButton*>("previewButton");
    EXPECT_TRUE(eye->accessibleName().startsWith(localized("timeline_preview_title")));

    previewOf(1); // encrypted: the names show without a password
    ASSERT_TRUE(waitUntil([] { return presented() && presented()->findChild<ArchivePreviewView*>(); }));
    // A QPointer turns null when its widget is destroyed, which is how the later check notices
    // that the window was replaced.
    const QPointer<ArchivePreviewView> preview = presented()->findChild<ArchivePreviewView*>();
    QStringList names = preview->model().names();
    names.sort();
    // The default sort is case-sensitive, so the capital R comes before the small m.
    EXPECT_EQ(names, QStringList({"README.md", "main.c"}));
    EXPECT_TRUE(view.isShowingPreview());

    // Another preview while the window is open leaves it as it is.
    previewOf(2);
    // Whatever the second press started is over and delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(budgetMs(5000)));
    // Finished pool work may still have results queued for this thread. They are delivered after
    // the pool is idle and before the check, otherwise the check could pass simply by being too
    // early.
    processPendingEvents();
    ASSERT_NE(preview, nullptr) << "the open preview was closed";
    EXPECT_EQ(presented()->findChild<ArchivePreviewView*>(), preview.data());

    // The close box runs the on-close action, so the next preview opens a window.
    presented()->close();
    ASSERT_TRUE(waitUntil([&] { return !view.isShowingPreview(); }));
    // The same row that changed nothing while a window was open must now open one, this time with
    // a message in place of the file names.
    previewOf(2); // the failed record: no archive
    ASSERT_TRUE(waitUntil([] { return presented() && presented()->findChild<ArchivePreviewView*>(); }));
    auto* unavailable = presented()->findChild<QLabel*>("previewUnavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->text(), localized("timeline_preview_unavailable"));
}

TEST_F(TimelineFixture, RowsShowWhatTheRecordAndItsArchiveNameSay)
{
    FakeFileRevealer& revealer = views.revealer();
    BackupTimelineView view(views.env);
    view.resize(730, 700);
    view.show();
    const QList<BackupTimelineRow*> all = rows(view);
    // Returns a marker when the row has no such label, so a missing label can be told from one
    // with empty text.
    auto labelText = [](BackupTimelineRow* row, const char* name) {
        auto* label = row->findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    };
    EXPECT_EQ(labelText(all[2], "sizeLabel"), "Zero KB");
    EXPECT_EQ(labelText(all[2], "errorLabel"), "Error: No space left on device");
    EXPECT_EQ(labelText(all[0], "errorLabel"), "<none>");
    // The description is what follows the date and time in the archive name: "login-fix" here,
    // while "Website_2025-01-16_0941.zip" ends at the time and gets no pill.
    EXPECT_NE(all[0]->findChild<QWidget*>("descriptionPill"), nullptr);
    EXPECT_EQ(all[3]->findChild<QWidget*>("descriptionPill"), nullptr);
    // A screen reader's list of buttons tells the rows apart: two of Demo, one of Website.
    for (const char* button : {"selectButton", "previewButton", "revealButton"}) {
        SCOPED_TRACE(button);
        auto name = [&](int row) { return all[row]->findChild<QAbstractButton*>(button)->accessibleName(); };
        // Rows 0 and 1 both belong to Demo, so the project name alone cannot make their button
        // names differ.
        EXPECT_NE(name(0), name(1));
        EXPECT_TRUE(name(0).contains("Demo") && name(3).contains("Website")) << name(0).toStdString();
    }

    all[2]->findChild<QAbstractButton*>("revealButton")->click(); // failed: the project folder
    all[0]->findChild<QAbstractButton*>("revealButton")->click(); // the archive, selected
    ASSERT_TRUE(waitUntil([&] { return !revealer.revealed.isEmpty(); }));
    EXPECT_EQ(revealer.openedFolders, QStringList({*project->path}));
    EXPECT_EQ(revealer.revealed, QStringList({views.backups().backupHistory()[0].backupPath}));

    // Ages are those of the moment the tab was opened, and fresh at the next opening.
    auto age = [&] { return rows(view)[0]->findChild<Pill*>("agePill")->text(); };
    EXPECT_EQ(age(), RelativeTime::timelineText(kNow.addSecs(-300), kNow));
    clock.advance(3600);
    // An hour has passed on the clock, yet the text still says what it said for 300 seconds. Only
    // hiding and showing the view makes it count 3900.
    EXPECT_EQ(age(), RelativeTime::timelineText(kNow.addSecs(-300), kNow));
    view.hide();
    view.show();
    EXPECT_EQ(age(), RelativeTime::timelineText(kNow.addSecs(-300), kNow.addSecs(3600)));
}

// Pictures each state of the tab and its windows, and checks in between at which width the filter
// bar changes its layout.
TEST_F(TimelineFixture, Screenshots)
{
    // The list, and a selection with its bar.
    grabInLooks("timeline", [&] { return new BackupTimelineView(views.env); }, {.height = 700});
    grabInLooks("timeline-selection", [&] {
        auto* view = new BackupTimelineView(views.env);
        for (int i : {0, 2})
            rows(*view)[i]->findChild<QAbstractButton*>("selectButton")->click();
        return view;
    }, {.height = 700});
    grabInLooks("timeline-empty", [&] {
        auto* view = new BackupTimelineView(views.env);
        // Failed only together with Demo matches no record, which is the quickest way to the empty
        // state with this history.
        view->findChild<SegmentedButtons*>("outcomeSwitch")->segment(2)->click();
        emit view->findChild<QComboBox*>("projectMenu")->activated(1);
        return view;
    }, {.height = 600});
    grabInLooks("timeline-delete", [] { return new BackupTimelineDeleteConfirmation(3); },
                {.width = 460, .germanWidth = 460, .height = 240});
    // The outcome switch and the sort group stack where they do not fit.
    BackupTimelineModel model;
    model.setHistory(views.backups().backupHistory());
    // Captures the model by reference and builds a new bar on every call, so the model has to
    // outlive all uses of the helper.
    auto filterBar = [&] {
        auto* bar = new BackupTimelineFilterBar;
        bar->render(model);
        return bar;
    };
    grabInLooks("timeline-filters-column", filterBar, {.width = 520, .germanWidth = 560});
    for (const int width : {520, 730}) {
        std::unique_ptr<BackupTimelineFilterBar> bar(filterBar());
        bar->setFixedWidth(width);
        bar->show();
        // The bar decides between one row and a column during layout, so pending events must run
        // before isOneRow is read: false at 520 wide, true at 730.
        processPendingEvents(); // the layout
        EXPECT_EQ(bar->isOneRow(), width == 730) << width;
    }
    // Index 1 is the password-protected Demo archive; its entry names are listed below without
    // giving the password.
    const BackupRecord encrypted = views.backups().backupHistory()[1];
    grabInLooks("timeline-preview", [&] {
        return new ArchivePreviewView(ArchivePreviewModel(encrypted, ZipTool::entryNamesAtPath(encrypted.backupPath)));
    }, {.width = 550, .germanWidth = 550, .height = 450});
    grabInLooks("timeline-preview-unavailable", [&] {
        return new ArchivePreviewView(ArchivePreviewModel(encrypted, ZipEntryNames{}));
    }, {.width = 550, .germanWidth = 550, .height = 450});
}

} // namespace
