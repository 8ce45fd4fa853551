// label: projects_view
#include "ui/projects/ProjectsView.h"

#include "app/ModalWindowController.h"
#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "platform/FolderChooser.h"
#include "ui/projects/ProjectConfigurationView.h"
#include "util/Clock.h"

#include "fakes/RegistryFakes.h"
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;

// Pictures of the Projects tab and the project editor in English, German and
// Chinese, light and dark, from a fixed small set of projects.
namespace {

// Puts the Projects tab and the editor into chosen states and passes grabInLooks() a function that
// builds the widget for a picture. Projects come from a ViewTestEnvironment, and the editor is
// filled in through its own controls, so the pictures show states a user can reach. Dates and file
// contents are fixed to keep the pictures comparable between runs.
const QDateTime kLastBackup(QDate(2026, 12, 10), QTime(9, 41), QTimeZone::utc());

BackupConfiguration lockedWithHotKey()
{
    BackupConfiguration c;
    c.usePassword = true;
    c.password = "correct horse";
    c.hotKeyEnabled = true;
    c.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    c.hotKeyKeyCode = 11;
    return c;
}

// The editor of `project` (none: adding) with `prepare` applied to it.
QWidget* editor(const ViewEnvironment& env, const ProjectPtr& project,
                const std::function<void(ProjectConfigurationView&)>& prepare = {})
{
    // The presence of a project decides the mode, so the two cannot contradict each other.
    auto* view = new ProjectConfigurationView(project ? ProjectConfigurationView::Mode::edit
                                                      : ProjectConfigurationView::Mode::add,
                                              project, env);
    // An empty std::function tests false; calling it would throw.
    if (prepare)
        prepare(*view);
    return view;
}

void type(ProjectConfigurationView& view, const char* field, const QString& text)
{
    // Adds to the text already present and takes the first field of that name. With two exclusion
    // rows only one gets text, the other stays blank.
    QTest::keyClicks(view.findChild<QLineEdit*>(field), text);
}

} // namespace

TEST(ProjectsScreenshots, ProjectsTab)
{
    test::ViewTestEnvironment views;
    // Must come before the first addProject(), as it shows the list without projects.
    test::grabInLooks("projects-empty", [&] { return new ProjectsView(views.env); }, {.height = 560});

    views.addProject({.name = "Website", .path = "/home/dev/projects/website", .version = "1.4.2", .isActive = false,
                      .lastBackupDate = kLastBackup});
    views.addProject({.name = "Wisp Backup", .path = "/home/dev/projects/wisp-backup", .version = "v2.0",
                      .configuration = lockedWithHotKey(), .lastBackupDate = kLastBackup});
    // No version, configuration or last backup, so the picture also has a row with all optional
    // parts missing.
    views.addProject({.name = "Notes", .path = "/home/dev/notes"});
    // A project the batch is busy with: a big enough folder that the batch
    // lasts through every picture.
    const QString big = test::TestEnvironment::makeTempDir("Photo Library");
    QByteArray noise(24 * 1024 * 1024, '\0');
    // Fills 24 MiB with bytes that are the same in every run but vary enough not to compress like
    // a block of zeros. The cast keeps the low 8 bits: i = 1 gives 7919, stored as 239. The
    // product alone would repeat every 256 bytes; mixing in i >> 7 stretches that to 32,768.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 7));
    test::writeFile(big + "/library.raw", noise);
    const ProjectPtr busy = views.addProject({.name = "Photo Library", .path = big, .lastBackupDate = kLastBackup});

    test::grabInLooks("projects-list", [&] {
        // The function may run for several pictures. It starts a batch only when none is running,
        // so later pictures show the batch already under way.
        if (!views.backups().isBackingUp())
            views.backups().backupProjects({busy}, QStringLiteral("Schedule"));
        return new ProjectsView(views.env);
    }, {.height = 760});
    // The batch works with objects owned by `views`, which is destroyed at the end of this test,
    // so it is given up to a minute to finish.
    test::waitUntil([&] { return !views.backups().isBackingUp(); }, 60000);
}

TEST(ProjectsScreenshots, Editor)
{
    // Keeps the date and time in the previewed file name constant. Being declared first, it is
    // destroyed after `views`.
    ScopedTestClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 41), QTimeZone::utc()));
    test::ViewTestEnvironment views;
    const ProjectPtr project = views.addProject({.name = "Wisp Backup", .path = "/home/dev/projects/wisp-backup",
                                                 .version = "2.0", .configuration = lockedWithHotKey()});
    for (const QSize size : {QSize(600, 600), QSize(400, 300)}) {
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        // germanWidth equals width, so that the German pictures are taken at the size named in the
        // suffix.
        test::grabInLooks("editor-add" + suffix, [&] { return editor(views.env, nullptr); },
                          {.width = size.width(), .germanWidth = size.width(), .height = size.height()});
        test::grabInLooks("editor-edit" + suffix, [&] { return editor(views.env, project); },
                          {.width = size.width(), .germanWidth = size.width(), .height = size.height()});
    }

    // Protection on at each meter level, with two custom rows.
    const struct { const char* level; const char* password; } levels[] = {
        {"none", ""}, {"weak", "abc"}, {"medium", "Abcdefg1"}, {"strong", "Abcdef1!x"}};
    // The passwords reach their levels by points: "abc" has 1, "Abcdefg1" has 4, and "Abcdef1!x"
    // has 5, one for length and four for its character classes.
    for (const auto& level : levels)
        test::grabInLooks(QStringLiteral("editor-password-%1").arg(level.level), [&] {
            return editor(views.env, nullptr, [&](ProjectConfigurationView& view) {
                // The password field is hidden until protection is on, so the switch has to be
                // clicked before typing.
                view.findChild<QCheckBox*>("passwordProtectionSwitch")->click();
                type(view, "passwordField", level.password);
                view.findChild<QPushButton*>("addExclusionButton")->click();
                view.findChild<QPushButton*>("addExclusionButton")->click();
                type(view, "exclusionField", "*.bak");
            });
        }, {.width = 600, .germanWidth = 600, .height = 1400});

    // The salvage notice of a configuration that no longer reads.
    QJsonObject o = lockedWithHotKey().toJson();
    o.remove("namingPattern");
    const ProjectPtr old = views.addProject({.name = "Old Settings", .path = "/home/dev/old-settings"});
    // Replaces the data on the shared project object itself, so the editor opened next finds a
    // configuration with a key missing.
    old->backupConfigData = QJsonDocument(o).toJson();
    test::grabInLooks("editor-salvaged", [&] { return editor(views.env, old); },
                      {.width = 600, .germanWidth = 600, .height = 600});
}

TEST(ProjectsScreenshots, SaveFailedAlert)
{
    test::ViewTestEnvironment views;
    const QString folder = test::TestEnvironment::makeTempDir("Shop");
    // Has the name and folder that the editor will take from the chooser, so its save is refused
    // as a duplicate and the alert comes up.
    views.addProject({.name = QFileInfo(folder).fileName(), .path = folder});
    views.chooser().answer = folder;
    test::grabInLooks("editor-save-failed", [&]() -> QWidget* {
        auto* view = new ProjectConfigurationView(ProjectConfigurationView::Mode::add, nullptr, views.env);
        ModalWindowController::shared().present(view, {.title = "Add", .width = 600, .height = 600});
        view->findChild<QPushButton*>("selectProjectFolderButton")->click();
        view->findChild<QPushButton*>("saveButton")->click();
        QMessageBox* alert = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            alert = view->findChild<QMessageBox*>("editorAlert");
            return alert && alert->isVisible();
        }));
        // The alert on its own, for the picture.
        alert->hide();
        // The alert is a child of the editor and would be destroyed with it, so it is detached
        // before the controller is reset.
        alert->setParent(nullptr, Qt::Dialog);
        // A change of modality takes effect only while the window is hidden, hence after the
        // hide() above.
        alert->setWindowModality(Qt::NonModal);
        ModalWindowController::resetForTesting();
        return alert;
    }, {.width = 460, .germanWidth = 460});
}
