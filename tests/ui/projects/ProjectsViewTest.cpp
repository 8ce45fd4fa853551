// label: projects_view
#include "ui/projects/ProjectsView.h"

#include "app/ModalWindowController.h"
#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Pill.h"
#include "ui/common/TabHeader.h"
#include "ui/projects/ProjectBackUpButton.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/projects/ProjectConfigurationView.h"
#include "ui/projects/ProjectRowView.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Drives the project list and the project card by clicking their real buttons, then checks what
// they display and what reaches the backup manager, the data store and the shared modal window.
// Each test adds projects to its own environment, builds the widget on it and finds the parts by
// object name. Much of the work finishes in later turns of the event loop, so such results are
// polled with waitUntil instead of being read straight after the click. The configuration built
// here turns the description prompt off, so a backup starts without a question and its archive
// ends in "_nightly.zip".
BackupConfiguration noPrompt()
{
    BackupConfiguration c;
    c.alwaysAskForDescription = false;
    c.defaultDescription = "nightly";
    return c;
}

class ProjectsViewTest : public ::testing::Test {
protected:
    // The window controller and BackUpNow outlive a test, so an open window or a prepared backup
    // would carry over into the next one. TearDown runs before the fixture's members are
    // destroyed, which means the reset happens while the environment still exists.
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        BackUpNow::resetForTesting();
    }

    QList<ProjectRowView*> rows(const QWidget& view) const { return view.findChildren<ProjectRowView*>(); }
    ProjectRowView* rowOf(const QWidget& view, const QString& name) const
    {
        // Returns the first row with that name, so a test needs distinct project names. Without a
        // match the result is nullptr, which most callers dereference directly; code that polls
        // during a refresh has to check it.
        for (ProjectRowView* row : rows(view))
            if (row->project()->name == name)
                return row;
        return nullptr;
    }
    static QString text(const QWidget* root, const char* name)
    {
        // The elided label is asked first and for its full text, so the width of the view cannot
        // change the result. A name that is not found gives an empty string, the same as a label
        // without text.
        if (auto* label = root->findChild<ElidedLabel*>(name))
            return label->fullText();
        if (auto* label = root->findChild<QLabel*>(name))
            return label->text();
        if (auto* pill = root->findChild<Pill*>(name))
            return pill->text();
        return QString();
    }
    ProjectConfigurationView* openEditor() const
    {
        // Gives nullptr both when no window is open and when the open window holds something else.
        // Tests call it again after each click, because a new window brings a new editor.
        QWidget* window = ModalWindowController::shared().window();
        return window ? window->findChild<ProjectConfigurationView*>() : nullptr;
    }

    // gtest builds a new fixture object for each test, so projects and backup history start afresh
    // every time.
    test::ViewTestEnvironment views;
};

} // namespace

TEST_F(ProjectsViewTest, EmptyListShowsTheEmptyStateAndBothButtonsOpenTheAddWindow)
{
    ProjectsView view(views.env);
    view.resize(730, 600);
    view.show();
    auto* empty = view.findChild<EmptyState*>("projectsEmptyState");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), localized("dashboard_no_projects"));
    EXPECT_EQ(view.findChild<TabHeader*>()->counterValueLabel(0)->text(), "0");

    // The window is closed at the end of each pass. Otherwise the second button would find the
    // first one's editor still open and pass without doing anything.
    for (const char* button : {"emptyStateAddButton", "addProjectButton"}) {
        view.findChild<QPushButton*>(button)->click();
        ASSERT_TRUE(test::waitUntil([&] { return openEditor() != nullptr; })) << button;
        EXPECT_EQ(openEditor()->model().mode(), ProjectConfigurationModel::Mode::add);
        EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), localized("modal_add_new_project"));
        ModalWindowController::shared().close();
    }
}

// Four projects cover the badge cases: paused with an earlier backup, locked with a hot key, one
// with an unreadable configuration, and one with a blank version. Two of the four are inactive, so
// the counters must read 4 and 2.
TEST_F(ProjectsViewTest, RowsShowTheirBadgesAndTheHeaderCountsThem)
{
    BackupConfiguration locked;
    locked.usePassword = true;
    locked.password = "pw";
    locked.hotKeyEnabled = true;
    locked.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    locked.hotKeyKeyCode = 11;
    views.addProject({.name = "Paused", .isActive = false, .lastBackupDate = Clock::now().addDays(-3)});
    views.addProject({.name = "Locked", .version = "v2.1", .configuration = locked});
    auto unreadable = views.addProject({.name = "Broken", .isActive = false, .configuration = locked});
    // Replaces the stored bytes after the project was added with a valid configuration. The view
    // is built later, so it only ever sees the bytes that do not read.
    unreadable->backupConfigData = QByteArray("{\"usePassword\": true}");
    views.addProject({.name = "Fresh", .version = "  "});

    ProjectsView view(views.env);
    view.resize(730, 800);
    view.show();
    ASSERT_EQ(rows(view).size(), 4);
    EXPECT_EQ(rows(view).first()->project()->name, "Fresh"); // newest first
    auto* header = view.findChild<TabHeader*>();
    EXPECT_EQ(header->counterValueLabel(0)->text(), "4");
    EXPECT_EQ(header->counterValueLabel(1)->text(), "2");

    ProjectRowView* lockedRow = rowOf(view, "Locked");
    // The stored "v2.1" is shown as "2.1" within the translated text: the leading v is dropped so
    // it does not appear next to the word for version.
    EXPECT_EQ(text(lockedRow, "projectVersion"), format(localized("project_version"), QStringLiteral("2.1")));
    EXPECT_NE(lockedRow->findChild<QWidget*>("encryptedBadge"), nullptr);
    // The badge puts the modifier symbols before the key; key code 11 appears as B.
    EXPECT_EQ(text(lockedRow, "hotKeyBadge"), QString::fromUtf8("⌘⇧B"));
    EXPECT_NE(lockedRow->findChild<QWidget*>("activeMark"), nullptr);

    ProjectRowView* paused = rowOf(view, "Paused");
    EXPECT_EQ(paused->findChild<QWidget*>("activeMark"), nullptr);
    EXPECT_EQ(text(paused, "statusBadge"), localized("projects_inactive_status"));
    // The expected text is computed with the same lastBackupText function the project's date goes
    // through, so the check holds in whatever language is loaded.
    EXPECT_EQ(text(paused, "lastBackup"),
              format(localized("Last Backup: %@"), lastBackupText(*paused->project(), Clock::now())));

    // A configuration that does not read shows neither badge.
    ProjectRowView* broken = rowOf(view, "Broken");
    EXPECT_EQ(broken->findChild<QWidget*>("encryptedBadge"), nullptr);
    EXPECT_EQ(broken->findChild<QWidget*>("hotKeyBadge"), nullptr);

    ProjectRowView* fresh = rowOf(view, "Fresh");
    EXPECT_EQ(fresh->findChild<QLabel*>("projectVersion"), nullptr); // only white space
    EXPECT_EQ(text(fresh, "lastBackup"),
              format(localized("Last Backup: %@"), localized("projects_never_backed_up")));

    // Added elsewhere: shows at once.
    views.addProject({.name = "Later"});
    // The view already exists when the fifth project is added, so this passes only if the view
    // follows the store by itself.
    ASSERT_TRUE(test::waitUntil([&] { return rows(view).size() == 5; }));
    EXPECT_EQ(header->counterValueLabel(0)->text(), "5");
}

TEST_F(ProjectsViewTest, EditingFromARowOpensTheEditorEveryTime)
{
    views.addProject({.name = "Alpha"});
    ProjectsView view(views.env);
    view.show();
    // The first window is left open, so the second press happens while an editor is already
    // showing.
    for (int press = 0; press < 2; ++press) {
        rowOf(view, "Alpha")->findChild<QToolButton*>("editButton")->click();
        ASSERT_TRUE(test::waitUntil([&] { return openEditor() && openEditor()->model().project(); })) << press;
        EXPECT_EQ(openEditor()->model().project()->name, "Alpha");
        EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), localized("modal_edit_project"));
    }
}

TEST_F(ProjectsViewTest, BackUpFromARowStampsTheProjectButLeavesTodaysCount)
{
    views.addProject({.name = "Quick", .configuration = noPrompt()});
    ProjectsView view(views.env);
    view.show();
    // There may be no activity record for today yet; that counts as 0 both before and after, so a
    // missing record and an untouched one compare equal.
    const double before = views.data().todayActivity() ? views.data().todayActivity()->backupsPerformed : 0;
    rowOf(view, "Quick")->backUpButton()->click();
    ASSERT_TRUE(test::waitUntil([&] {
        // The row is looked up on every poll, so no pointer has to survive a refresh of the list,
        // and a moment without the row counts as not ready yet.
        ProjectRowView* row = rowOf(view, "Quick");
        return row && text(row, "lastBackup") == format(localized("Last Backup: %@"), localized("time_just_now"));
    }, 30000));
    ASSERT_FALSE(views.backups().backupHistory().isEmpty());
    EXPECT_TRUE(views.backups().backupHistory().first().backupPath.endsWith("_nightly.zip"));
    const double after = views.data().todayActivity() ? views.data().todayActivity()->backupsPerformed : 0;
    // A backup started from a row stamps the project but adds nothing to today's count, whereas
    // one started from the card adds 1, as the card test below checks.
    EXPECT_EQ(after, before);
}

// The project keeps the default configuration, which asks for a description, so the click alone
// must only bring up the prompt.
TEST_F(ProjectsViewTest, ProjectThatAsksForADescriptionIsBackedUpOnlyOnConfirm)
{
    views.addProject({.name = "Asks"});
    ProjectsView view(views.env);
    view.show();
    rowOf(view, "Asks")->backUpButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return views.prompt().isPresented(); }));
    views.prompt().cancel();
    // Gives a backup started by mistake the chance to show itself before the history is checked
    // for being empty.
    test::processPendingEvents();
    EXPECT_TRUE(views.backups().backupHistory().isEmpty());
    EXPECT_FALSE(rowOf(view, "Asks")->project()->lastBackupDate);

    rowOf(view, "Asks")->backUpButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return views.prompt().isPresented(); }));
    views.prompt().setDescriptionText("release");
    views.prompt().confirm();
    ASSERT_TRUE(test::waitUntil([&] { return !views.backups().backupHistory().isEmpty(); }, 30000));
    // The confirmed description ends up in the archive's name: "release" gives a path ending in
    // "_release.zip".
    EXPECT_TRUE(views.backups().backupHistory().first().backupPath.endsWith("_release.zip"));
    // Waited for separately, since the history record can be there before the project's date is
    // set.
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(view, "Asks")->project()->lastBackupDate.has_value(); }));
}

TEST_F(ProjectsViewTest, ABatchDisablesEveryBackUpButtonAndSpinsOnItsProject)
{
    const ProjectPtr busy = views.addProject({.name = "Busy"});
    views.addProject({.name = "Idle"});
    ProjectsView view(views.env);
    view.show();
    // The batch starts on the manager itself, not through a button, so the rows have to learn of
    // it from the manager.
    views.backups().backupProjects({busy}, std::nullopt);
    ASSERT_TRUE(views.backups().isBackingUp());
    // No events are processed between the start and these checks: the buttons must already be
    // disabled when backupProjects returns. Only the project in the batch spins, while the idle
    // one is merely disabled.
    for (ProjectRowView* row : rows(view))
        EXPECT_FALSE(row->backUpButton()->isEnabled()) << row->project()->name->toStdString();
    EXPECT_TRUE(rowOf(view, "Busy")->backUpButton()->isBusy());
    EXPECT_FALSE(rowOf(view, "Idle")->backUpButton()->isBusy());
    ASSERT_TRUE(test::waitUntil([&] { return !views.backups().isBackingUp(); }, 30000));
    // findChildren would also count old rows still waiting to be deleted, so the buttons are
    // checked only once exactly two rows are left.
    ASSERT_TRUE(test::waitUntil([&] { return rows(view).size() == 2; }));
    for (ProjectRowView* row : rows(view))
        EXPECT_TRUE(row->backUpButton()->isEnabled());
}

TEST_F(ProjectsViewTest, CardShowsItsProjectAndCountsItsBackupsInTodaysActivity)
{
    BackupConfiguration keyed = noPrompt();
    keyed.hotKeyEnabled = true;
    keyed.hotKeyModifiers = 0; // no modifier: no hot key, whatever the key code
    keyed.hotKeyKeyCode = 11;
    const ProjectPtr nameless = views.addProject({.name = QString(), .version = "V 3"});
    ProjectCardView unnamed(nameless, views.env);
    EXPECT_EQ(text(&unnamed, "projectName"), localized("project_unknown"));
    // A capital V and the space after it are dropped as well: "V 3" becomes "3".
    EXPECT_EQ(text(&unnamed, "projectVersion"), format(localized("project_version"), QStringLiteral("3")));

    const ProjectPtr paused = views.addProject({.name = "Paused", .isActive = false, .configuration = keyed});
    ProjectCardView card(paused, views.env);
    card.show();
    EXPECT_EQ(card.findChild<QWidget*>("hotKeyBadge"), nullptr);
    EXPECT_EQ(card.findChild<QWidget*>("statusSymbol")->accessibleName(), localized("projects_inactive_status"));

    const int before = views.data().todayActivity() ? views.data().todayActivity()->backupsPerformed : 0;
    card.backUpButton()->click(); // an inactive project still backs up
    ASSERT_TRUE(test::waitUntil([&] { return paused->lastBackupDate.has_value(); }, 30000))
        << (views.backups().backupHistory().isEmpty() ? std::string("no record")
                                                      : views.backups().backupHistory().first().errorMessage.value_or("").toStdString());
    // The project's date and today's count are awaited one after the other, as the first does not
    // prove that the second has been written.
    ASSERT_TRUE(test::waitUntil([&] {
        return views.data().todayActivity() && views.data().todayActivity()->backupsPerformed == before + 1;
    }));

    // Edit pressed twice: one window, the second replacing the first.
    for (int press = 0; press < 2; ++press)
        card.findChild<QPushButton*>("editButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return openEditor() != nullptr; }));
    test::processPendingEvents(); // the replaced window's close
    int editors = 0;
    // Hidden windows are skipped, because a closed window can stay in the list of top-level
    // widgets until it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<ProjectConfigurationView*>())
            ++editors;
    EXPECT_EQ(editors, 1);
}

// Follows a change all the way from the editor's fields through the saved project to the archive
// on disk, which is then opened with 7z.
TEST_F(ProjectsViewTest, APasswordAndAnExclusionSavedInTheEditorShowInTheNextArchive)
{
    const QString folder = test::TestEnvironment::makeTempDir("Site");
    test::makeTree(folder, {"index.html", "build/", "build/app.o"});
    const ProjectPtr project = views.addProject({.name = "Site", .path = folder, .configuration = noPrompt()});
    ProjectsView view(views.env);
    view.show();
    rowOf(view, "Site")->findChild<QToolButton*>("editButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return openEditor() != nullptr; }));
    // This pointer is used only up to the click on save, which closes the window that holds the
    // editor.
    ProjectConfigurationView* editor = openEditor();
    editor->findChild<QCheckBox*>("passwordProtectionSwitch")->click();
    QTest::keyClicks(editor->findChild<QLineEdit*>("passwordField"), "Tr0ub4dor&3");
    QTest::keyClicks(editor->findChild<QLineEdit*>("confirmPasswordField"), "Tr0ub4dor&3");
    editor->findChild<QPushButton*>("addExclusionButton")->click();
    QTest::keyClicks(editor->findChild<QLineEdit*>("exclusionField"), "build");
    editor->findChild<QPushButton*>("saveButton")->click();
    // The window closes once the save has gone through; starting the backup earlier could still
    // use the old configuration.
    ASSERT_TRUE(test::waitUntil([] { return !ModalWindowController::shared().isPresenting(); }, 3000));

    ASSERT_EQ(test::backUpAndWait(views.backups(), project), std::optional<bool>(true));
    const QString archive = views.backups().backupHistory().first().backupPath;
    const test::ArchiveListing listing = test::listWith7z(archive, "Tr0ub4dor&3");
    ASSERT_TRUE(listing.ok) << listing.output.toStdString();
    // Excluding "build" removes both the folder and build/app.o inside it, so of the three entries
    // created only index.html remains.
    EXPECT_EQ(listing.entries, QStringList{"index.html"});
    EXPECT_TRUE(test::testWith7z(archive, "Tr0ub4dor&3"));
    // The wrong password has to fail too, otherwise an archive that was never encrypted would pass
    // the check above.
    EXPECT_FALSE(test::testWith7z(archive, "wrong"));
}
