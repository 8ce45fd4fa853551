// label: whole_screens
// Secondary windows at the size they open with, in every language. A name or
// a path of any length keeps the hot-key recorder and the project editor at
// their widths with every control in reach (cut in its middle, whole as
// tooltip and accessible description); no window shows a scroll bar its
// content does not need. The windows whose content changes with their state
// (the restore window, the sign-in window, the editor's save, the recorder's
// errors) go through every state: none gains or loses a scroll bar on the
// way, none shows one where the screen has room for it, and every state is
// whole. ShortScreenWindowsTest runs these again on laptop screens.
#include "app/ModalWindowController.h"
#include "cloud/OAuthManager.h"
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

#include "fakes/FakeCloudProviderHarness.h"
#include "fakes/FakeOAuthBrowser.h"
#include "support/BackupTestSupport.h"
#include "support/CloudViewFixture.h"
#include "support/HeldRestore.h"
#include "support/HotKeyPageFixture.h"
#include "support/ScreenshotCheck.h"
#include "support/ScrollBarCheck.h"
#include "support/SecondaryWindows.h"
#include "support/ViewTestEnvironment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <utility>

using namespace wisp;
using namespace wisp::test;

namespace {

// Names as long as a file system allows one (255 bytes), as one word: in
// Latin letters and in Chinese (three bytes a character).
const QString kLongestLatinName = QStringLiteral("QuarterlyReportArchive").repeated(12).left(255);
const QString kLongestChineseName = QStringLiteral("季度报告归档").repeated(15).left(85);

// A picture of `window` in `state` under screenshotDir() for the languages
// the screenshots are looked at in.
void saveShot(QWidget* window, const QString& name, const QString& code, const QString& state)
{
    if (!QStringList{"en", "de", "ja", "zh-Hans"}.contains(code))
        return;
    QString file = QStringLiteral("room-%1-%2-%3").arg(name, state, code);
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    file += QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(screenshotDir() + QLatin1Char('/') + file)) << file.toStdString();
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

            // The grid of presets scrolls by design (more rows than it
            // shows) and hides while recording; nothing else scrolls.
            EXPECT_EQ(shownScrollBars(window), QStringList{"QScrollArea presetGrid: vertical scroll bar"})
                << where.toStdString();
            const ScrollBarsSinceOpening bars(window, where, {QStringLiteral("presetGrid")});
            const auto expectWhole = [&](const QString& state) {
                processPendingEvents();
                if (shortNameWidth > 0) {
                    EXPECT_EQ(window->width(), shortNameWidth) << (where + state).toStdString();
                }
                expectNoRawKeysOrClipping(window, where + state);
                bars.expectUnchanged(state);
                if (!subtitle->isElided()) // the short name
                    saveShot(window, QStringLiteral("recorder"), code, state);
            };
            const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
                QKeyEvent event(QEvent::KeyPress, key, modifiers);
                recorder->model().handleKeyPress(event);
            };
            HotKeyRecorderModel& model = recorder->model();
            expectWhole(QStringLiteral("opened"));
            model.startRecording();
            expectWhole(QStringLiteral("recording"));
            const struct {
                int key;
                Qt::KeyboardModifiers modifiers;
                const char* state;
            } refused[] = {
                {Qt::Key_B, Qt::NoModifier, "no modifier"},
                {Qt::Key_B, Qt::ShiftModifier, "shift alone"},
                {Qt::Key_MediaPlay, Qt::ControlModifier, "a key without a code"},
            };
            for (const auto& r : refused) {
                press(r.key, r.modifiers);
                ASSERT_FALSE(model.errorMessage().isEmpty()) << r.state;
                expectWhole(QStringLiteral("recording, refused: ") + QLatin1String(r.state));
            }
            model.stopRecording();
            expectWhole(QStringLiteral("choosing, with the error"));
            model.startRecording();
            press(Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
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
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr);
            const QString where = code + QLatin1Char(' ') + name.left(8);
            if (!cappedByScreen(window)) {
                EXPECT_EQ(window->width(), 600) << where.toStdString();
            }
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
            EXPECT_EQ(barsSideBySide(window), QStringList()) << where.toStdString();
            // Opened at its top: the first card's heading in view.
            auto* scroll = window->findChild<QScrollArea*>("editorScrollArea");
            const auto headings = window->findChildren<QLabel*>();
            const auto heading = std::find_if(headings.begin(), headings.end(), [](QLabel* label) {
                return label->text() == localized(QStringLiteral("project_setup_label"));
            });
            ASSERT_TRUE(scroll && heading != headings.end()) << where.toStdString();
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect((*heading)->mapTo(scroll->viewport(), QPoint(0, 0)), (*heading)->size())))
                << where.toStdString() << ": the heading is out of view";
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

// The editor at each size it opens with, saving (the saving card over the
// form) and refusing a save (an alert over it): the form, which scrolls by
// design, keeps the scroll bar it opened with, and the alert shows none.
TEST(EditorRoom, SavingOrARefusedSaveMakesNoScrollBar)
{
    ViewTestEnvironment views;
    const ProjectPtr shop = views.addProject({.name = "Shop", .path = TestEnvironment::makeTempDir("editor-room")});
    const struct {
        const char* opener;
        QSize size;
    } openers[] = {{"projects tab", {600, 600}}, {"project card", {400, 400}}, {"dashboard", {400, 300}}};
    inEveryLanguage([&](const QString& code) {
        for (const auto& o : openers) {
            const QString where = code + QLatin1Char(' ') + QLatin1String(o.opener);
            // A new project without a folder: Save is refused with an alert.
            presentAddProject(views.env, o.size.width(), o.size.height());
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << where.toStdString();
            auto* editor = window->findChild<ProjectConfigurationView*>();
            const ScrollBarsSinceOpening bars(window, where + QStringLiteral(" add"), {QStringLiteral("editorScrollArea")});
            editor->save();
            auto* alert = editor->findChild<QMessageBox*>("editorAlert");
            ASSERT_TRUE(alert && waitUntil([&] { return alert->isVisible(); })) << where.toStdString();
            processPendingEvents();
            bars.expectUnchanged(QStringLiteral("a refused save"));
            EXPECT_EQ(shownScrollBars(alert), QStringList()) << where.toStdString();
            expectNoRawKeysOrClipping(alert, where + QStringLiteral(" the refusal"));
            if (o.size.width() == 600)
                saveShot(alert, QStringLiteral("editor"), code, QStringLiteral("refused"));
            alert->reject();
            processPendingEvents();
            bars.expectUnchanged(QStringLiteral("the refusal dismissed"));
            closeWindow();

            // The product closes this window a moment after the save: held
            // by a guarded pointer, and looked at only while it saves.
            presentEditProject(shop, views.env, o.size.width(), o.size.height());
            const QPointer<QWidget> saving = openWindow();
            ASSERT_NE(saving, nullptr) << where.toStdString();
            const QPointer<ProjectConfigurationView> savingEditor = saving->findChild<ProjectConfigurationView*>();
            const ScrollBarsSinceOpening editBars(saving, where + QStringLiteral(" edit"),
                                                  {QStringLiteral("editorScrollArea")});
            savingEditor->save();
            ASSERT_TRUE(savingEditor->isSaving()) << where.toStdString();
            processPendingEvents();
            // A loaded machine may have let the save's close come first;
            // with it the saving state is over and there is nothing to see.
            if (saving && savingEditor && savingEditor->isSaving()) {
                editBars.expectUnchanged(QStringLiteral("saving"));
                expectNoRawKeysOrClipping(saving, where + QStringLiteral(" saving"));
                if (o.size.width() == 600)
                    saveShot(saving, QStringLiteral("editor"), code, QStringLiteral("saving"));
            }
            // The save ends by closing its window.
            EXPECT_TRUE(waitUntil([&] { return !saving || !saving->isVisible(); })) << where.toStdString();
            closeWindow();
        }
    });
}

// The cloud settings with sync off: one check box, no scroll bar. With sync
// on, and the sign-in and history windows: none their content does not need.
TEST(CloudWindowsRoom, NoScrollBarTheContentDoesNotNeed)
{
    CloudViewFixture cloud;
    inEveryLanguage([&](const QString& code) {
        CloudWindows::showConfiguration(cloud.env);
        const QPointer<QWidget> window = openWindow();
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
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << w.what;
            expectNoNeedlessScrollBars(window, code + QLatin1Char(' ') + QLatin1String(w.what));
            closeWindow();
        }
    });
}

// The sign-in window through its states: idle, signing in, a failure with a
// long message from the drive, signed in, and, when no browser can be opened,
// the address to open by hand.
TEST(SignInRoom, NoStateOfTheSignInWindowChangesItsScrollBars)
{
    FakeCloudProviderHarness harness; // the browser sign-in against a fake server
    auto browser = std::make_shared<FakeOAuthBrowser>();
    browser->setBehaviour(FakeOAuthBrowser::Behaviour::refuse);
    OAuthManager::shared().setBrowser(browser);
    const QString refusal = QStringLiteral("The sign-in was refused: this account may not use the app that asked "
                                           "for access (access_denied, consent withdrawn by an administrator)");
    inEveryLanguage([&](const QString& code) {
        const auto expectWhole = [&](const QPointer<QWidget>& window, const ScrollBarsSinceOpening& bars,
                                     const QString& state) {
            processPendingEvents();
            if (!window) {
                // A success closes the window a moment later; on a loaded
                // machine that may have come first.
                EXPECT_EQ(state, QStringLiteral("signed in")) << code.toStdString() << ": gone before "
                                                              << state.toStdString();
                return;
            }
            bars.expectUnchanged(state);
            expectNoRawKeysOrClipping(window, code + QLatin1Char(' ') + state);
            saveShot(window, QStringLiteral("sign-in"), code, state);
        };
        {
            CloudViewFixture cloud;
            cloud.enable(CloudProvider::dropbox);
            cloud.script->holdAuth = true;
            cloud.script->authResult = AuthResult::failure(refusal);
            CloudWindows::showSignIn(cloud.env);
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << code.toStdString();
            auto* connect = window->findChild<QPushButton*>("connectButton");
            const ScrollBarsSinceOpening bars(window, code + QStringLiteral(" sign-in"));
            expectWhole(window, bars, QStringLiteral("idle"));
            connect->click();
            ASSERT_TRUE(waitUntil([&] { return !cloud.script->heldAuth.isEmpty(); })) << code.toStdString();
            expectWhole(window, bars, QStringLiteral("signing in"));
            for (const auto& finish : std::exchange(cloud.script->heldAuth, {}))
                finish();
            ASSERT_TRUE(waitUntil([&] { return connect->isEnabled(); })) << code.toStdString();
            expectWhole(window, bars, QStringLiteral("refused"));
            cloud.script->holdAuth = false;
            cloud.script->authResult = AuthResult{true, "access", "refresh", std::nullopt, std::nullopt};
            connect->click();
            ASSERT_TRUE(waitUntil([&] { return cloud.manager().isAuthenticated(); })) << code.toStdString();
            expectWhole(window, bars, QStringLiteral("signed in"));
        }
        {
            CloudViewFixture cloud(false);
            cloud.enable(CloudProvider::oneDrive);
            CloudWindows::showSignIn(cloud.env);
            const QPointer<QWidget> window = openWindow();
            ASSERT_NE(window, nullptr) << code.toStdString();
            const ScrollBarsSinceOpening bars(window, code + QStringLiteral(" sign-in without a browser"));
            window->findChild<QPushButton*>("connectButton")->click();
            auto* address = window->findChild<QPlainTextEdit*>("signInAddress");
            ASSERT_TRUE(waitUntil([&] { return address->isVisible(); })) << code.toStdString();
            expectWhole(window, bars, QStringLiteral("address to open by hand"));
            EXPECT_FALSE(address->verticalScrollBar()->isVisible()) << code.toStdString() << ": the whole address";
            OAuthManager::shared().cancelAuthentication();
        }
    });
    OAuthManager::shared().setBrowser(nullptr);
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

// Every state of the restore window, for a snapshot with a description and
// for a protected one (a wrong password first, then the retry with the right
// one). The window opens with the room its end needs, so the progress and
// the outcome take their place without a scroll bar.
TEST(RestoreRoom, NoStateOfTheRestoreWindowChangesItsScrollBars)
{
    const QString base = TestEnvironment::makeTempDir("restore-room");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    const QString then = base + "/then/App";
    makeTree(then, {"main.c"});
    // A description of several lines, which the window makes room for.
    const QString archive = base + "/App v1.3_2026-03-16_0900_before the big login refactor, with the session store "
                                   "moved to a service of its own and the forms checked by one set of rules.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(archive, then, true));
    const QString locked = base + "/App v1.2_2026-03-14_1000_the locked one.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(locked, then, true, QStringLiteral("right")));

    HeldRestore held;
    held.env.projectList = {makeProject("App", folder)};
    RollbackManager& manager = *held.manager;
    using State = RestoreConfirmationModel::State;
    inEveryLanguage([&](const QString& code) {
      for (const bool encrypted : {false, true}) {
        ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
        RestoreConfirmationView::present(manager, snapshotOf("App", folder, encrypted ? locked : archive), encrypted);
        // The window closes itself a few seconds after a success.
        const QPointer<QWidget> window = openWindow();
        ASSERT_NE(window, nullptr);
        const QPointer<RestoreConfirmationView> view = window->findChild<RestoreConfirmationView*>();
        const QString where = code + (encrypted ? QStringLiteral(" protected") : QStringLiteral(" described"));
        const QString name = encrypted ? QStringLiteral("restore-protected") : QStringLiteral("restore");
        if (!cappedByScreen(window)) {
            EXPECT_EQ(window->width(), RestoreConfirmationView::windowWidth) << where.toStdString();
            EXPECT_GE(window->height(), RestoreConfirmationView::windowHeight) << where.toStdString();
        }
        const ScrollBarsSinceOpening bars(window, where);
        const auto expectWhole = [&](const QString& state) {
            processPendingEvents();
            if (!window) {
                // On a loaded machine a success may close it first.
                EXPECT_TRUE(state == QStringLiteral("succeeded")) << where.toStdString() << ": gone before "
                                                                   << state.toStdString();
                return;
            }
            bars.expectUnchanged(state);
            expectNoRawKeysOrClipping(window, where + QLatin1Char(' ') + state);
            saveShot(window, name, code, state);
        };
        const auto restore = [&](const QString& password, State end, const QString& running) {
            if (encrypted)
                window->findChild<QLineEdit*>("passwordField")->setText(password);
            window->findChild<QPushButton*>("restoreButton")->click();
            ASSERT_TRUE(waitUntil([&] { return manager.isRestoring(); }));
            expectWhole(running);
            held.letOneGoOn();
            ASSERT_TRUE(waitUntil([&] { return !view || view->model().state() == end; }, 30000));
            expectWhole(end == State::Succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed"));
        };
        expectWhole(QStringLiteral("ready"));
        if (encrypted)
            restore(QStringLiteral("wrong"), State::Failed, QStringLiteral("restoring"));
        restore(QStringLiteral("right"), State::Succeeded,
                encrypted ? QStringLiteral("restoring again") : QStringLiteral("restoring"));
        closeWindow();
      }
    });

    // An open window follows a change of language, with the room the new
    // texts need.
    RestoreConfirmationView::present(manager, snapshotOf("App", folder, archive), false);
    const QPointer<QWidget> window = openWindow();
    ASSERT_NE(window, nullptr);
    const ScrollBarsSinceOpening bars(window, QStringLiteral("opened in English"));
    auto* view = window->findChild<RestoreConfirmationView*>();
    inEveryLanguage([&](const QString& code) {
        EXPECT_TRUE(waitUntil([&] {
            return cappedByScreen(window) || window->height() >= view->heightForEveryState(window->width());
        })) << code.toStdString();
        processPendingEvents();
        bars.expectUnchanged(QStringLiteral("switched to ") + code);
    });
    closeWindow();
    ASSERT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
}

// ShortScreenWindowsTest runs these tests on a screen it names in
// WISP_SCREEN_AREA ("<width>x<height>", the work area): they ran on it.
TEST(ScreenRoom, TheScreenIsTheOneAskedFor)
{
    const QStringList asked = qEnvironmentVariable("WISP_SCREEN_AREA").split(QLatin1Char('x'));
    if (asked.size() != 2)
        GTEST_SKIP() << "the screen the platform gives";
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(),
              QSize(asked[0].toInt(), asked[1].toInt()));
}

} // namespace
