// label: projects_view
#include "ui/projects/ProjectConfigurationView.h"

#include "app/ModalWindowController.h"
#include "platform/FolderChooser.h"
#include "store/LanguageManager.h"
#include "ui/projects/ProjectEditorWindows.h"

#include "ui/projects/ProjectStoreFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Drives the project editor through its widgets, inside the secondary window held by
// ModalWindowController. A test opens the editor with presentAddProject() or presentEditProject(),
// then works with controls found by object name. The helpers look up the editor afresh on each
// call, because the window may have been closed or replaced since. Some effects arrive later, such
// as the published project list, the alerts and the delayed close after a save, so tests poll or
// spin the event loop for them. TearDown() resets the shared controller, so no window is handed on
// to the next test.
class ProjectConfigurationViewTest : public test::ProjectStoreFixture {
protected:
    void SetUp() override
    {
        ProjectStoreFixture::SetUp();
        env.dataManager = data.get();
        env.folderChooser = &chooser;
    }
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        // An alert is a top-level window of its own even when it has a parent, so one left open is
        // closed here before another test starts.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                w->close();
    }

    // The editor in the open secondary window.
    ProjectConfigurationView* editor() const
    {
        // No window and a window with other content both give null, which lets tests use this to
        // ask whether an editor is open.
        QWidget* window = ModalWindowController::shared().window();
        return window ? window->findChild<ProjectConfigurationView*>() : nullptr;
    }
    template <typename T>
    T* control(const char* name) const
    {
        // Finds the first match only; tests with several rows of the same name use findChildren()
        // instead. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        T* found = editor() ? editor()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // QAbstractButton covers push buttons, tool buttons and check boxes alike. On a disabled
    // button click() does nothing.
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    void type(const char* name, const QString& text)
    {
        QLineEdit* field = control<QLineEdit>(name);
        // Selecting first makes the typed text replace what is there. Real key events are sent
        // because setText() would not emit textEdited().
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The alert the editor shows, once it is up.
    QMessageBox* alert() const
    {
        QMessageBox* box = nullptr;
        // Gives up after two seconds and then returns whatever was found last, null if there was
        // no alert, so callers check the result before using it.
        test::waitUntil([&] {
            box = editor() ? editor()->findChild<QMessageBox*>("editorAlert") : nullptr;
            return box && box->isVisible();
        }, 2000);
        return box;
    }

    ViewEnvironment env;
};

} // namespace

TEST_F(ProjectConfigurationViewTest, AddedProjectAppearsAndTheWindowClosesAfterTheSave)
{
    const QString folder = test::TestEnvironment::makeTempDir("Website");
    presentAddProject(env);
    ASSERT_NE(editor(), nullptr);
    // The fake chooser replies with this value during the click, so it has to be set beforehand.
    chooser.answer = folder;
    click("selectProjectFolderButton");
    // Asked from the editor, so the chooser opens above the editor's window.
    ASSERT_EQ(chooser.requests.size(), 1);
    ASSERT_NE(chooser.requests.first().opener, nullptr);
    EXPECT_EQ(chooser.requests.first().opener->window(), ModalWindowController::shared().window());
    EXPECT_EQ(control<QLabel>("projectPathText")->accessibleName(), folder);
    EXPECT_TRUE(control<QLabel>("previewFileName")->accessibleName().startsWith(QFileInfo(folder).fileName() + "_"));
    click("activeSwitch"); // off: honoured when adding
    click("addExclusionButton");
    type("exclusionField", "*.bak");

    click("saveButton");
    ASSERT_TRUE(test::waitUntil([&] { return data->projects().size() == 1; }));
    // The project is published before the delayed close runs. In between, the window is still open
    // and the editor counts as saving, with its save button off.
    EXPECT_TRUE(editor()->isSaving());
    EXPECT_FALSE(control<QPushButton>("saveButton")->isEnabled());
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(ModalWindowController::shared().isPresenting()) << "busy saving: Escape waits, as Cancel does";
    const ProjectPtr p = data->projects().first();
    EXPECT_EQ(p->name, QFileInfo(folder).fileName());
    EXPECT_FALSE(p->isActive);
    EXPECT_EQ(backupConfiguration(*p)->customExclusions, QStringList{"*.bak"});
    ASSERT_TRUE(test::waitUntil([] { return !ModalWindowController::shared().isPresenting(); }, 2000));
}

TEST_F(ProjectConfigurationViewTest, EscapeDiscardsTheEdits)
{
    presentAddProject(env);
    ASSERT_NE(editor(), nullptr);
    click("addExclusionButton");
    type("exclusionField", "*.bak");
    // Sent to the text field rather than the editor, since Escape has to work while a field has
    // the focus.
    QTest::keyClick(control<QLineEdit>("exclusionField"), Qt::Key_Escape);
    EXPECT_FALSE(ModalWindowController::shared().isPresenting());
    // Gives a save made by mistake the chance to publish before the list is checked.
    test::processPendingEvents();
    EXPECT_TRUE(data->projects().isEmpty());
}

TEST_F(ProjectConfigurationViewTest, RefusedSavesKeepTheWindowOpenWithAnAlert)
{
    // No folder chosen.
    presentAddProject(env);
    click("saveButton");
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), localized("alert_choose_folder_title"));
    EXPECT_EQ(box->informativeText(), localized("alert_choose_folder_message"));
    EXPECT_TRUE(chooser.requests.isEmpty()); // no access check for an empty path
    // alert() looks boxes up by name and would return this one again if it stayed open.
    box->close();

    // A project with this name and folder exists.
    const QString folder = test::TestEnvironment::makeTempDir("Shop");
    // Added past the editor, under the name the editor will derive from the same folder, so that
    // its own save runs into a duplicate.
    ASSERT_EQ(data->addProject(QFileInfo(folder).fileName(), folder, std::nullopt, std::nullopt),
              ProjectSaveOutcome::saved);
    ASSERT_TRUE(test::waitUntil([&] { return data->projects().size() == 1; }));
    chooser.answer = folder;
    click("selectProjectFolderButton");
    click("saveButton");
    box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), localized("alert_save_failed_duplicate"));
    box->close();
    // The close that follows a save is on a timer; it must not come.
    test::spinEventLoop(ProjectConfigurationView::closeDelayMs + 100);
    EXPECT_TRUE(ModalWindowController::shared().isPresenting());
    // A refused save must end the busy state, or the user could neither correct the entry and save
    // again nor leave with Escape.
    EXPECT_FALSE(editor()->isSaving());
    EXPECT_EQ(data->projects().size(), 1);
}

TEST_F(ProjectConfigurationViewTest, PasswordMeterAndSaveButtonFollowTheFields)
{
    presentAddProject(env);
    // isVisibleTo() tells whether the field is hidden within the editor, regardless of whether the
    // window itself is on screen.
    EXPECT_FALSE(control<QLineEdit>("passwordField")->isVisibleTo(editor()));
    click("passwordProtectionSwitch");
    EXPECT_TRUE(control<QLineEdit>("passwordField")->isVisibleTo(editor()));
    EXPECT_EQ(control<QLabel>("passwordStrengthLevel")->text(), localized("password_none"));
    EXPECT_FALSE(control<QPushButton>("saveButton")->isEnabled());

    type("passwordField", "Abcdef1!");
    EXPECT_EQ(control<QLabel>("passwordStrengthLevel")->text(), localized("password_strong"));
    // A strong rating does not enable saving; the confirmation is still empty.
    EXPECT_FALSE(control<QPushButton>("saveButton")->isEnabled());
    type("confirmPasswordField", "Abcdef1");
    EXPECT_FALSE(control<QPushButton>("saveButton")->isEnabled());
    // Adds the missing "!" to "Abcdef1" to complete the match. type() would replace the text, so a
    // single key is sent.
    QTest::keyClick(control<QLineEdit>("confirmPasswordField"), Qt::Key_Exclam);
    EXPECT_TRUE(control<QPushButton>("saveButton")->isEnabled());
    // Return in a password field saves nothing.
    QTest::keyClick(control<QLineEdit>("confirmPasswordField"), Qt::Key_Return);
    test::processPendingEvents();
    EXPECT_FALSE(editor()->isSaving());
}

TEST_F(ProjectConfigurationViewTest, EditShowsTheSalvageNoticeAndDeleteRemovesTheProject)
{
    BackupConfiguration stored;
    stored.usePassword = true;
    stored.password = "s3cret";
    const ProjectPtr p = addProject("Legacy", true, std::nullopt, stored);
    QJsonObject o = stored.toJson();
    o.remove("excludeGit");
    // Changes the open project in memory only; the editor reads it from the same shared object.
    p->backupConfigData = QJsonDocument(o).toJson();

    presentEditProject(p, env);
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(editor()->findChild<QWidget*>("salvageNotice"), nullptr);
    EXPECT_EQ(control<QLineEdit>("passwordField")->text(), "s3cret");
    EXPECT_TRUE(control<QLineEdit>("confirmPasswordField")->text().isEmpty());
    // The stored password is unchanged, so it needs no confirmation.
    EXPECT_TRUE(control<QPushButton>("saveButton")->isEnabled());

    hotKeys.calls.clear();
    click("deleteButton");
    // Deleting closes the window at once, without the delay that follows a save.
    EXPECT_FALSE(ModalWindowController::shared().isPresenting());
    EXPECT_EQ(hotKeys.calls.value(0), "unregister Legacy");
    ASSERT_TRUE(test::waitUntil([&] { return data->projects().isEmpty(); }));
}

TEST_F(ProjectConfigurationViewTest, TheEditorClosesOnlyItsOwnWindow)
{
    const ProjectPtr p = addProject("Mine");
    presentEditProject(p, env);
    // A successful save starts the close timer. The next window is presented before it fires, so
    // the late close has to notice that the current window is no longer the editor's.
    click("saveButton");
    // Another window replaces the editor before its delayed close: it stays.
    ModalWindowController::shared().present(new QLabel("other"), {.title = "Other", .width = 300, .height = 200});
    // The editor's delayed close is on a timer with nothing to show it ran.
    test::spinEventLoop(ProjectConfigurationView::closeDelayMs + 200);
    ASSERT_TRUE(ModalWindowController::shared().isPresenting());
    EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), "Other");

    presentEditProject(p, env);
    ASSERT_TRUE(test::waitUntil([&] { return editor() != nullptr; }));
    click("cancelButton");
    EXPECT_FALSE(ModalWindowController::shared().isPresenting());
}

TEST_F(ProjectConfigurationViewTest, CustomExclusionRowsAddEditAndRemove)
{
    presentAddProject(env);
    click("addExclusionButton");
    click("addExclusionButton");
    click("addExclusionButton");
    // The rows share one object name and are told apart by their position in this list.
    auto fields = editor()->findChildren<QLineEdit*>("exclusionField");
    ASSERT_EQ(fields.size(), 3);
    QTest::keyClicks(fields[0], "a");
    QTest::keyClicks(fields[1], "b");
    QTest::keyClicks(fields[2], "c");
    editor()->findChildren<QToolButton*>("removeExclusionButton")[1]->click();
    // The row's widgets may disappear after the click has returned, so their number is polled.
    ASSERT_TRUE(test::waitUntil([&] { return editor()->findChildren<QLineEdit*>("exclusionField").size() == 2; }));
    // Removing the middle row of a, b, c must leave "c" tied to the second entry, not to its old
    // index.
    EXPECT_EQ(editor()->model().backupConfig.customExclusions, (QStringList{"a", "c"}));
}

TEST_F(ProjectConfigurationViewTest, ALanguageSwitchRetitlesTheEditorAndKeepsWhatWasTyped)
{
    presentAddProject(env);
    type("versionField", "3.1");
    click("addExclusionButton");
    type("exclusionField", "dist");
    LanguageManager::shared().setLanguage("Deutsch");
    // localized() already answers in German here, so the title must have been updated while the
    // window was open.
    EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), localized("modal_add_new_project"));
    EXPECT_EQ(control<QPushButton>("cancelButton")->text(), localized("button_cancel"));
    EXPECT_EQ(control<QLineEdit>("versionField")->text(), "3.1");
    EXPECT_EQ(control<QLineEdit>("exclusionField")->text(), "dist");
    // The language is shared by the whole process and has to go back to English for the tests that
    // follow.
    LanguageManager::shared().setLanguage("English");
    // Compares with the literal word, because a comparison through localized() would also pass if
    // the language had stayed German.
    EXPECT_EQ(control<QPushButton>("cancelButton")->text(), "Cancel");
}
