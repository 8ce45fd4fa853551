// label: hotkeys
// A project's hot key, end to end on an X server: the registry registers it,
// xdotool presses it, the backup engine writes the archive.
#include "app/LayerHooks.h"
#include "backup/BackupManager.h"
#include "platform/CarbonKeyMap.h"
#include "util/BackgroundWorker.h"
#include "platform/x11/XcbHotKeyService.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "triggers/DescriptionInputManager.h"
#include "triggers/HotKeyManager.h"
#include "ui/common/DescriptionInputPanel.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/HotKeyXServer.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;

namespace {

class HotKeyBackupTest : public PrivateXServerTest {
protected:
    void SetUp() override
    {
        PrivateXServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        backupDir = TestEnvironment::makeTempDir("backups");
        BackupManagerDependencies backupDeps;
        backupDeps.backupDirectory = backupDir;
        backupDeps.notifications = &notifications;
        BackupManager::resetForTesting(backupDeps);

        // The real manager on the private server; backups go to BackupManager
        // (counted on the way) and the store is saved through DataManager, as
        // in the app.
        HotKeyManagerDependencies deps;
        deps.service = std::make_unique<XcbHotKeyService>(server->display());
        deps.startBackup = [this](const ProjectPtr& project, const BackupConfiguration& config,
                                  const std::optional<QString>& description, std::function<void(bool)> done) {
            started.append({project, description});
            BackupManager::shared().performBackup(project, config, description, std::move(done));
        };
        HotKeyManager::resetForTesting(std::move(deps));
        LayerHooks::installDescriptionWindow();

        projectDir = TestEnvironment::makeTempDir("Proj");
        ASSERT_TRUE(writeFile(projectDir + "/main.cpp", "int main() {}\n"));
    }

    void TearDown() override
    {
        DescriptionInputManager::resetForTesting();
        DescriptionInputManager::installWindowFactory({});
        DataManager::resetForTesting();
        PermissionManager::resetForTesting();
        // Closed here: left to the end of the process, the shared store and
        // folder access outlive what they use.
        PersistenceController::resetForTesting();
    }

    // Waits for the backups to end and a little longer, so a second one would
    // show: a repeated key press leaves nothing to wait for before it arrives.
    void settle()
    {
        BackgroundWorker::shared().waitForIdle();
        spinEventLoop(500);
        BackgroundWorker::shared().waitForIdle();
        processPendingEvents(); // what the last job handed back
    }

    // Adds the project through the registry and waits until its key is live.
    ProjectPtr addProject(const QString& name, quint16 keyCode, quint64 modifiers, bool ask = false)
    {
        BackupConfiguration config;
        config.hotKeyEnabled = true;
        config.hotKeyKeyCode = keyCode;
        config.hotKeyModifiers = modifiers;
        config.alwaysAskForDescription = ask;
        config.defaultDescription = "hotkey";
        return addProjectAndWait(DataManager::shared(), name, projectDir, QStringLiteral("1.0"), config);
    }

    QList<BackupRecord> recordsOf(const QString& name) const
    {
        QList<BackupRecord> out;
        for (const BackupRecord& r : BackupManager::shared().backupHistory())
            if (r.projectName == name)
                out.append(r);
        return out;
    }

    struct Started {
        ProjectPtr project;
        std::optional<QString> description;
    };
    QList<Started> started;
    FakeNotificationCenter notifications;
    QString backupDir;
    QString projectDir;
};

} // namespace

TEST_F(HotKeyBackupTest, PressStartsExactlyOneBackupOfThatProject)
{
    ProjectPtr other = addProject("Other", 1 /* S */, CmdKey | ShiftKey);
    ProjectPtr project = addProject("Proj", KeyB, CmdKey | ShiftKey);
    ASSERT_TRUE(project && other);
    ASSERT_EQ(HotKeyManager::shared().registrationState(*project), HotKeyManager::RegistrationState::Registered);

    ASSERT_TRUE(server->xdotool({"key", "super+shift+b"}));
    ASSERT_TRUE(waitUntil([&] { return !recordsOf("Proj").isEmpty(); }, 15000));
    settle();

    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].project, project);
    EXPECT_FALSE(started[0].description.has_value());
    const QList<BackupRecord> records = recordsOf("Proj");
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(recordsOf("Other").isEmpty());
    ASSERT_TRUE(records[0].success) << records[0].errorMessage.value_or(QString()).toStdString();
    // The archive carries the default description; the stamp is saved.
    EXPECT_TRUE(QFileInfo(records[0].backupPath).isFile());
    EXPECT_TRUE(QFileInfo(records[0].backupPath).fileName().contains("hotkey"));
    EXPECT_TRUE(project->lastBackupDate.has_value());
    EXPECT_FALSE(other->lastBackupDate.has_value());
    EXPECT_FALSE(PersistenceController::shared().viewContext().hasChanges());
}

TEST_F(HotKeyBackupTest, DeletingTheProjectFreesItsKeyAndASecondProjectCannotTakeATakenOne)
{
    ProjectPtr first = addProject("First", KeyB, CmdKey | ShiftKey);
    ASSERT_TRUE(first);

    // Same combination for another project: refused with the failure line.
    testing::internal::CaptureStdout();
    ProjectPtr second = addProject("Second", KeyB, CmdKey | ShiftKey);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(second);
    EXPECT_NE(log.find("Failed to register hotkey: -9878\n"), std::string::npos) << log;
    EXPECT_EQ(HotKeyManager::shared().registrationState(*second), HotKeyManager::RegistrationState::Refused);

    // A reload registers in its own order; the older project keeps the key.
    QSignalSpy reloaded(&DataManager::shared(), &DataManager::projectsChanged);
    DataManager::shared().loadProjects();
    ASSERT_TRUE(waitUntil([&] { return !reloaded.isEmpty(); }));
    EXPECT_EQ(HotKeyManager::shared().registrationState(*first), HotKeyManager::RegistrationState::Registered);
    EXPECT_EQ(HotKeyManager::shared().registrationState(*second), HotKeyManager::RegistrationState::Refused);

    // Deleting the first project lets go of its key; the reload gives it to
    // the second.
    DataManager::shared().deleteProject(first);
    ASSERT_TRUE(waitUntil([&] { return !DataManager::shared().projects().contains(first); }));
    EXPECT_EQ(HotKeyManager::shared().registrationState(*first), HotKeyManager::RegistrationState::NotRegistered);
    EXPECT_EQ(HotKeyManager::shared().registrationState(*second), HotKeyManager::RegistrationState::Registered);

    // Unregistering frees the key on the X server: another program can take it.
    XcbHotKeyService otherProgram(server->display());
    EXPECT_EQ(otherProgram.registerHotKey(1, KeyB, CmdKey | ShiftKey), GlobalHotKeyService::HotKeyExistsError);
    HotKeyManager::shared().unregisterHotKey(second);
    EXPECT_EQ(otherProgram.registerHotKey(1, KeyB, CmdKey | ShiftKey), GlobalHotKeyService::NoError);
}

TEST_F(HotKeyBackupTest, PromptConfirmedWithReturnNamesTheArchive)
{
    ProjectPtr project = addProject("Asked", 1 /* S */, CmdKey | OptionKey, /*ask*/ true);
    ASSERT_TRUE(project);
    ASSERT_TRUE(server->xdotool({"key", "super+alt+s"}));
    DescriptionInputManager& prompt = DescriptionInputManager::shared();
    auto field = [&] { return qobject_cast<DescriptionInputPanel*>(prompt.panel())->textField(); };
    ASSERT_TRUE(waitUntil([&] { return prompt.panel() && prompt.panel()->isVisible(); }, 5000));
    EXPECT_EQ(prompt.projectName(), "Asked");
    field()->selectAll();
    QTest::keyClicks(field(), "release");
    QTest::keyClick(field(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return !recordsOf("Asked").isEmpty(); }, 15000));
    settle();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].project, project);
    EXPECT_EQ(started[0].description, std::optional<QString>("release"));
    EXPECT_EQ(recordsOf("Asked").size(), 1);
}
