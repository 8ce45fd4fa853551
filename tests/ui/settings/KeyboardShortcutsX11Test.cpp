// label: hotkey_view
// The keyboard-shortcuts page on a real X server: a combination chosen on the
// page backs its project up from the keyboard, a recording takes the keys
// before any hot key does, and a combination held already is marked.
//
// Key presses typed with xdotool reach an application on the xcb platform
// only, so each test runs again in a child process whose application is on a
// private X server of its own.
#include "ui/settings/HotKeyRecorderView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ProjectShortcutRow.h"

#include "app/ModalWindowController.h"
#include "backup/BackupManager.h"
#include "platform/CarbonKeyMap.h"
#include "platform/x11/XcbHotKeyService.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "triggers/DescriptionInputManager.h"
#include "triggers/HotKeyManager.h"
#include "util/BackgroundWorker.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/HotKeyXServer.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;

namespace {

// The presence of this variable tells the child from the parent; its value is not read.
const char* const kChildVariable = "WISP_HOTKEY_VIEW_X11_CHILD";

// Each test begins with enterChild() and returns at once if that gives false. The parent then has
// nothing left to do but report how its child ended, while the child goes through the body with
// real managers, a real X11 hot key service and keys typed by xdotool.
class KeyboardShortcutsX11 : public ::testing::Test {
protected:
    // In the parent: runs this test in a child on a private X server and
    // returns false. In the child: sets up the managers and returns true.
    bool enterChild()
    {
        // A skip or a failure inside runChild() leaves that function alone, so false is returned
        // in these cases too and keeps the test body from running in the parent.
        if (!qEnvironmentVariableIsSet(kChildVariable)) {
            runChild();
            return false;
        }
        // The name of the private server. The hot key service and xdotool both get it, so that the
        // keys are typed where they are listened for.
        display = qgetenv("DISPLAY");
        BackupManagerDependencies backupDeps;
        backupDeps.backupDirectory = TestEnvironment::makeTempDir("backups");
        backupDeps.notifications = &notifications;
        BackupManager::resetForTesting(backupDeps);
        HotKeyManagerDependencies deps;
        deps.service = std::make_unique<XcbHotKeyService>(display);
        // Notes the project's name before handing over to the real backup, so a start shows in the
        // list even if no backup record follows.
        deps.startBackup = [this](const ProjectPtr& project, const BackupConfiguration& config,
                                  const std::optional<QString>& description, std::function<void(bool)> done) {
            started.append(project->name.value_or(QString()));
            BackupManager::shared().performBackup(project, config, description, std::move(done));
        };
        HotKeyManager::resetForTesting(std::move(deps));
        // Set after the managers have been reset with their dependencies, so the page works on the
        // ones configured here.
        env.dataManager = &DataManager::shared();
        env.hotKeyManager = &HotKeyManager::shared();
        env.backupManager = &BackupManager::shared();
        projectDir = TestEnvironment::makeTempDir("Proj");
        // Gives the project folder a file to back up.
        writeFile(projectDir + "/main.cpp", "int main() {}\n");
        return true;
    }

    void TearDown() override
    {
        // The parent has set up no managers, so it has none to reset.
        if (!qEnvironmentVariableIsSet(kChildVariable))
            return;
        ModalWindowController::resetForTesting();
        DescriptionInputManager::resetForTesting();
        DataManager::resetForTesting();
        PermissionManager::resetForTesting();
        PersistenceController::resetForTesting();
    }

    void runChild()
    {
        if (!HotKeyXServer::wanted())
            GTEST_SKIP() << "DISPLAY is not set";
        // Lives until the end of this function and so outlasts the child, which is declared after
        // it and destroyed before it.
        HotKeyXServer server;
        ASSERT_FALSE(server.display().isEmpty());
        // Asking for the version is a cheap way to find out whether xdotool can be run at all.
        if (!server.xdotool({"version"}))
            GTEST_SKIP() << "no xdotool";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
        childEnv.insert("DISPLAY", QString::fromLocal8Bit(server.display()));
        childEnv.insert("QT_QPA_PLATFORM", "xcb");
        childEnv.insert(kChildVariable, "1");
        child.setProcessEnvironment(childEnv);
        // The child writes to the parent's own output, so its failed expectations can be read
        // there.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The filter is made of suite and test name, so the child runs this one test and no other.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        // Ends the function on a timeout; the QProcess destructor then kills the child.
        ASSERT_TRUE(child.waitForFinished(budgetMs(240000))) << "the child did not end";
        // A crash is checked apart from the exit code, which has no meaning after one.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }

    // Adds a project that backs up without asking for a description, so a key press can run
    // through with nobody answering. Without a hotKey argument the hot key fields keep their
    // defaults. The projects share one folder and differ by name.
    ProjectPtr addProject(const QString& name, std::optional<std::pair<quint16, quint32>> hotKey = std::nullopt)
    {
        BackupConfiguration config;
        config.alwaysAskForDescription = false;
        config.defaultDescription = "hotkey";
        if (hotKey) {
            config.hotKeyEnabled = true;
            config.hotKeyKeyCode = hotKey->first;
            config.hotKeyModifiers = hotKey->second;
        }
        return addProjectAndWait(DataManager::shared(), name, projectDir, QStringLiteral("1.0"), config);
    }

    // Opens the recorder from the project's row and gives its window the
    // keyboard.
    QPointer<HotKeyRecorderView> openRecorder(KeyboardShortcutsView& page, const QString& name)
    {
        for (ProjectShortcutRow* row : page.rows())
            if (row->model().name() == name)
                QTest::mouseClick(row->findChild<QPushButton*>("setHotKeyButton"), Qt::LeftButton);
        HotKeyRecorderView* recorder = nullptr;
        // Waits for a window that contains a visible recorder. If none comes, the result is null
        // and the caller's assertion fails.
        if (!waitUntil([&] {
                QWidget* window = ModalWindowController::shared().window();
                recorder = window ? window->findChild<HotKeyRecorderView*>() : nullptr;
                return recorder && recorder->isVisible();
            }))
            return nullptr;
        QWidget* window = recorder->window();
        window->activateWindow();
        // Activation through Qt may not be granted, so after two seconds xdotool sets the focus on
        // the server itself.
        if (!waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 2000))
            HotKeyXServer::xdotool(display, {"windowfocus", "--sync", QString::number(window->winId())});
        // The result is not checked here: a test that only clicks can go on without the focus, and
        // one that types has to check it first.
        waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 2000);
        return recorder;
    }

    // Selects the preset and confirms it at once. The confirm button acts on the selection, so the
    // cell must be clicked first.
    static void clickPreset(HotKeyRecorderView* recorder, const QString& name)
    {
        for (QPushButton* cell : recorder->findChildren<QPushButton*>("presetCell"))
            if (cell->text() == name)
                QTest::mouseClick(cell, Qt::LeftButton);
        QTest::mouseClick(recorder->findChild<QPushButton*>("recorderConfirmButton"), Qt::LeftButton);
    }

    // Counts by project name, because the history holds the records of different projects
    // together.
    int recordsOf(const QString& name) const
    {
        int count = 0;
        for (const BackupRecord& r : BackupManager::shared().backupHistory())
            count += r.projectName == name ? 1 : 0;
        return count;
    }

    // Waits for the backups to end and a little longer, so a second one would
    // show: a repeated key press leaves nothing to wait for before it arrives.
    static void settle()
    {
        // Waits twice: the first call lets running jobs end, the half second gives a late key
        // press time to start another, and the second call waits for that one.
        BackgroundWorker::shared().waitForIdle();
        spinEventLoop(500);
        BackgroundWorker::shared().waitForIdle();
        processPendingEvents(); // what the last job handed back
    }

    QByteArray display;
    ViewEnvironment env;
    // Handed to the backup manager by address.
    FakeNotificationCenter notifications;
    QString projectDir;
    // Names of the projects whose backup a hot key has started, in the order of the starts.
    QStringList started;
};

} // namespace

TEST_F(KeyboardShortcutsX11, APresetConfirmedOnThePageBacksTheProjectUpOncePerPress)
{
    if (!enterChild())
        return;
    // Added without a hot key, so the registration awaited below can come from the recorder alone.
    const ProjectPtr project = addProject("Proj");
    ASSERT_TRUE(project);
    KeyboardShortcutsView page(env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1; }));
    QPointer<HotKeyRecorderView> recorder = openRecorder(page, "Proj");
    ASSERT_TRUE(recorder);
    clickPreset(recorder, "⌘⌥S");
    // The key must not be typed before the combination is registered, or the press would start
    // nothing.
    ASSERT_TRUE(waitUntil([&] {
        return HotKeyManager::shared().registrationState(*project) == HotKeyManager::RegistrationState::Registered;
    }));

    // Super is the Command key here and Alt is Option, which makes this the chosen "⌘⌥S".
    ASSERT_TRUE(HotKeyXServer::xdotool(display, {"key", "super+alt+s"}));
    ASSERT_TRUE(waitUntil([&] { return recordsOf("Proj") == 1; }, 15000));
    settle();
    // Compared after settling, so a single press that started two backups would show as two names.
    EXPECT_EQ(started, QStringList{"Proj"});
    EXPECT_EQ(recordsOf("Proj"), 1);
}

TEST_F(KeyboardShortcutsX11, WhileRecordingAnotherProjectsCombinationIsRecordedAndBacksNothingUp)
{
    if (!enterChild())
        return;
    // Other holds the combination that will be typed into Proj's recorder, so the same press could
    // either be recorded or start a backup.
    ASSERT_TRUE(addProject("Other", std::pair<quint16, quint32>{1 /* S */, CmdKey | OptionKey}));
    ASSERT_TRUE(addProject("Proj"));
    KeyboardShortcutsView page(env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 2; }));
    QPointer<HotKeyRecorderView> recorder = openRecorder(page, "Proj");
    ASSERT_TRUE(recorder);
    // Typed keys go to the window with the focus. Without this check a missing focus would look
    // like a recording that does not work.
    ASSERT_EQ(QGuiApplication::focusWindow(), recorder->window()->windowHandle()) << "the recorder has no keyboard";
    QTest::mouseClick(recorder->findChild<QPushButton*>("recordCustomButton"), Qt::LeftButton);
    ASSERT_TRUE(recorder->model().isRecording());

    ASSERT_TRUE(HotKeyXServer::xdotool(display, {"key", "super+alt+s"}));
    ASSERT_TRUE(waitUntil([&] { return recorder->model().recorded().has_value(); }, 5000));
    EXPECT_EQ(recorder->model().recorded(), (HotKeyCombination{1, CmdKey | OptionKey}));
    settle();
    // Nothing may have started, even after the wait; the names are printed if something did.
    EXPECT_TRUE(started.isEmpty()) << started.join(", ").toStdString();

    // Closed without confirming: the hot keys are back.
    QTest::mouseClick(recorder->findChild<QPushButton*>("recorderCancelButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !ModalWindowController::shared().isPresenting(); }));
    EXPECT_FALSE(HotKeyManager::shared().isPaused());
    // The same press as before now starts Other's backup, which shows that its combination was
    // still registered and that the pause had held it back.
    ASSERT_TRUE(HotKeyXServer::xdotool(display, {"key", "super+alt+s"}));
    ASSERT_TRUE(waitUntil([&] { return recordsOf("Other") == 1; }, 15000));
    settle();
    EXPECT_EQ(started, QStringList{"Other"});
}

TEST_F(KeyboardShortcutsX11, ACombinationHeldAlreadyIsMarkedOnTheRow)
{
    if (!enterChild())
        return;
    // First takes Command, Option and S before Second asks for them.
    ASSERT_TRUE(addProject("First", std::pair<quint16, quint32>{1 /* S */, CmdKey | OptionKey}));
    const ProjectPtr second = addProject("Second");
    ASSERT_TRUE(second);
    KeyboardShortcutsView page(env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 2; }));
    QPointer<HotKeyRecorderView> recorder = openRecorder(page, "Second");
    ASSERT_TRUE(recorder);
    clickPreset(recorder, "⌘⌥S");

    // Looks the row up at each call, so it can be polled while the page changes its rows. Without
    // a row for Second the answer is false.
    const auto marked = [&] {
        for (ProjectShortcutRow* row : page.rows())
            if (row->model().name() == "Second")
                return row->findChild<QWidget*>("refusedNotice") != nullptr;
        return false;
    };
    ASSERT_TRUE(waitUntil(marked));
    EXPECT_EQ(HotKeyManager::shared().registrationState(*second), HotKeyManager::RegistrationState::Refused);

    // A combination another program holds is marked the same way.
    XcbHotKeyService otherProgram(display);
    // A service of its own on the same X server acts as the other program. The assertion makes
    // sure it really holds D before the page asks for it.
    ASSERT_EQ(otherProgram.registerHotKey(7, 2 /* D */, CmdKey | OptionKey), GlobalHotKeyService::NoError);
    recorder = openRecorder(page, "Second");
    ASSERT_TRUE(recorder);
    clickPreset(recorder, "⌘⌥D");
    ASSERT_TRUE(waitUntil([&] {
        // Second is still marked from the refused "⌘⌥S", so the mark alone would end the wait too
        // early. Key code 2 in the stored configuration shows that the new choice has arrived.
        return backupConfiguration(*second)->hotKeyKeyCode == 2 && marked();
    }));
}
