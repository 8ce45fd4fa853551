// label: whole_screens
// Secondary windows at the size they open with, in every language. A name or
// a path of any length keeps the hot-key recorder and the project editor at
// their widths with every control in reach (cut in its middle, whole as
// tooltip and accessible description); no window shows a scroll bar its
// content does not need, and the restore window shows none while it restores.
#include "app/ModalWindowController.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/projects/ProjectConfigurationView.h"
#include "ui/projects/ProjectEditorWindows.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ProjectShortcutRow.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "zip/ZipTool.h"

#include "support/BackupTestSupport.h"
#include "support/CloudViewFixture.h"
#include "support/HeldRestore.h"
#include "support/HotKeyPageFixture.h"
#include "support/ScreenshotCheck.h"
#include "support/ScrollBarCheck.h"
#include "support/ViewTestEnvironment.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Names as long as a file system allows one (255 bytes), as one word: in
// Latin letters and in Chinese (three bytes a character).
const QString kLongestLatinName = QStringLiteral("QuarterlyReportArchive").repeated(12).left(255);
const QString kLongestChineseName = QStringLiteral("季度报告归档").repeated(15).left(85);

// Runs `check` with the interface in each of the eleven languages, then
// puts English back.
void inEveryLanguage(const std::function<void(const QString& code)>& check)
{
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        LanguageManager::shared().setLanguage(language.displayName);
        Fonts::applyApplicationFont(language.code);
        check(language.code);
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
}

// Closes the open window and lets it go, so that the next one is the only one.
void closeWindow()
{
    ModalWindowController::shared().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* openWindow()
{
    QWidget* window = nullptr;
    waitUntil([&] {
        window = ModalWindowController::shared().window();
        return window && window->isVisible();
    });
    processPendingEvents(); // laid out
    return window;
}

// A label shows `text`, whole or cut short, and keeps it whole for the reader.
void expectWholeTextKept(const ElidedLabel* label, const QString& text, const QString& where)
{
    ASSERT_NE(label, nullptr) << where.toStdString();
    EXPECT_EQ(label->fullText(), text) << where.toStdString();
    EXPECT_EQ(label->accessibleName(), text) << where.toStdString();
    if (label->isElided()) {
        EXPECT_TRUE(label->text().contains(QChar(0x2026))) << where.toStdString();
        EXPECT_EQ(label->toolTip(), text) << where.toStdString();
        EXPECT_EQ(label->accessibleDescription(), text) << where.toStdString();
    }
}

class RecorderRoom : public HotKeyPageFixture {};

TEST_F(RecorderRoom, TheRecorderKeepsItsWidthWithAnyProjectName)
{
    const QStringList names = {QStringLiteral("Shop"), kLongestLatinName, kLongestChineseName};
    QList<ProjectPtr> projects;
    for (const QString& name : names)
        projects << views.addProject({.name = name, .path = TestEnvironment::makeTempDir("recorder-room")});
    inEveryLanguage([&](const QString& code) {
        KeyboardShortcutsView page(views.env);
        page.resize(730, 900); // room for every row
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.rows().size() == names.size(); })) << code.toStdString();
        int shortNameWidth = 0;
        for (int i = int(names.size()) - 1; i >= 0; --i) { // the short name first: rows are newest first
            HotKeyRecorderView* recorder =
                openRecorderWith(page.rows().at(i)->findChild<QPushButton*>("setHotKeyButton"));
            ASSERT_NE(recorder, nullptr) << code.toStdString();
            QWidget* window = recorder->window();
            processPendingEvents();
            auto* subtitle = recorder->findChild<ElidedLabel*>("recorderSubtitle");
            const bool longName = subtitle->fullText().size() > 100;
            const QString where = code + (longName ? QStringLiteral(" long name ") : QStringLiteral(" short name "));
            if (!longName) {
                shortNameWidth = window->width();
            } else {
                EXPECT_TRUE(subtitle->isElided()) << where.toStdString();
                expectWholeTextKept(subtitle, subtitle->fullText(), where);
            }

            const auto expectWhole = [&](const QString& state) {
                processPendingEvents();
                if (shortNameWidth > 0) {
                    EXPECT_EQ(window->width(), shortNameWidth) << (where + state).toStdString();
                }
                expectNoRawKeysOrClipping(window, where + state);
                // The grid of presets scrolls by design (more rows than it shows); nothing else does.
                EXPECT_EQ(shownScrollBars(window), QStringList{"QScrollArea presetGrid: vertical scroll bar"})
                    << (where + state).toStdString();
            };
            expectWhole(QStringLiteral("opened"));
            recorder->model().startRecording();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
            recorder->model().handleKeyPress(press);
            expectWhole(QStringLiteral("a combination captured"));
            closeWindow();
        }
    });
    grabInLooks("room-recorder-longest-name",
                [&] { return new HotKeyRecorderView(views.env, projects[1], [](quint16, quint32) {}); }, {500, 500, 0});
}

TEST(EditorRoom, TheEditorKeepsItsWidthWithAFolderOfTheLongestName)
{
    ViewTestEnvironment views;
    for (const QString& name : {kLongestLatinName, kLongestChineseName}) {
        BackupConfiguration config;
        config.usePassword = true;
        config.password = QStringLiteral("secret");
        // The destination, two such names deep, is too long even to wrap.
        config.destinationPath = QStringLiteral("/home/u/Backups/") + name + QLatin1Char('/') + name;
        const QString path = QStringLiteral("/home/u/projects/") + name;
        const ProjectPtr project = views.addProject({.name = name, .path = path, .configuration = config});
        inEveryLanguage([&](const QString& code) {
            presentEditProject(project, views.env);
            QWidget* window = openWindow();
            ASSERT_NE(window, nullptr);
            const QString where = code + QLatin1Char(' ') + name.left(8);
            EXPECT_EQ(window->width(), 600) << where.toStdString();
            // Both Select buttons and the password fields lie inside the window.
            expectNoRawKeysOrClipping(window, where);
            for (const char* field : {"passwordField", "confirmPasswordField"}) {
                auto* line = window->findChild<QLineEdit*>(field);
                ASSERT_NE(line, nullptr) << field;
                EXPECT_TRUE(line->isVisible()) << field;
            }
            for (const QString& line : shownScrollBars(window))
                EXPECT_FALSE(line.contains(QStringLiteral("horizontal"))) << where.toStdString() << ": " << line.toStdString();
            expectNoNeedlessScrollBars(window, where);
            expectWholeTextKept(window->findChild<ElidedLabel*>("projectPathText"), path, where);
            auto* destination = window->findChild<ElidedLabel*>("destinationPathText");
            expectWholeTextKept(destination, config.destinationPath, where);
            EXPECT_TRUE(destination->isElided()) << where.toStdString();
            closeWindow();
        });
        grabInLooks(QStringLiteral("room-editor-longest-folder-") + (name == kLongestLatinName ? "latin" : "chinese"),
                    [&] { return new ProjectConfigurationView(ProjectConfigurationView::Mode::edit, project, views.env); },
                    {600, 600, 600});
    }
}

// The cloud settings with sync off: one check box, no scroll bar. With sync
// on, and the sign-in and history windows: none their content does not need.
TEST(CloudWindowsRoom, NoScrollBarTheContentDoesNotNeed)
{
    CloudViewFixture cloud;
    inEveryLanguage([&](const QString& code) {
        CloudWindows::showConfiguration(cloud.env);
        QWidget* window = openWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(shownScrollBars(window), QStringList()) << code.toStdString() << ": sync off";
        closeWindow();
    });
    grabInLooks("room-cloud-settings-off", [&] { return new CloudSyncConfigurationView(cloud.env); }, {600, 600, 500});
    cloud.enable(CloudProvider::dropbox);
    const struct {
        const char* what;
        std::function<void()> open;
    } windows[] = {
        {"sync on", [&] { CloudWindows::showConfiguration(cloud.env); }},
        {"sign-in", [&] { CloudWindows::showSignIn(cloud.env); }},
        {"history", [&] { CloudWindows::showHistory(cloud.env, {}); }},
    };
    inEveryLanguage([&](const QString& code) {
        for (const auto& w : windows) {
            w.open();
            QWidget* window = openWindow();
            ASSERT_NE(window, nullptr) << w.what;
            expectNoNeedlessScrollBars(window, code + QLatin1Char(' ') + QLatin1String(w.what));
            closeWindow();
        }
    });
}

TEST(AboutRoom, AboutShowsItsContentWithoutAScrollBar)
{
    inEveryLanguage([&](const QString& code) {
        AboutView about;
        about.resize(800, 900);
        about.show();
        processPendingEvents();
        EXPECT_EQ(shownScrollBars(&about), QStringList()) << code.toStdString();
    });
}

TEST(RestoreRoom, TheRestoreWindowShowsNoScrollBarWhileItRestores)
{
    const QString base = TestEnvironment::makeTempDir("restore-room");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    const QString then = base + "/then/App";
    makeTree(then, {"main.c"});
    // With a description: everything the window shows while it restores.
    const QString archive = base + "/App v1.3_2026-03-16_0900_before the big login refactor.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(archive, then, true));
    const QString locked = base + "/App v1.2_2026-03-14_1000_the locked one.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(locked, then, true, QStringLiteral("right")));

    HeldRestore held;
    held.env.projectList = {makeProject("App", folder)};
    RollbackManager& manager = *held.manager;
    inEveryLanguage([&](const QString& code) {
      for (const bool encrypted : {false, true}) {
        ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
        RestoreConfirmationView::present(manager, snapshotOf("App", folder, encrypted ? locked : archive), encrypted);
        QWidget* window = openWindow();
        ASSERT_NE(window, nullptr);
        if (encrypted)
            window->findChild<QLineEdit*>("passwordField")->setText("right");
        window->findChild<QPushButton*>("restoreButton")->click();
        ASSERT_TRUE(waitUntil([&] { return manager.isRestoring(); }));
        processPendingEvents();
        EXPECT_EQ(shownScrollBars(window), QStringList()) << code.toStdString() << ": restoring";
        held.letOneGoOn();
        closeWindow();
      }
    });
    ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
}

} // namespace
