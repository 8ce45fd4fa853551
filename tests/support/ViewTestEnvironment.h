#pragma once

#include "backup/BackupConfiguration.h"
#include "fakes/FakeLaunchAtLogin.h"
#include "store/Entities.h"
#include "support/InstalledLayerHooks.h"
#include "support/StoreWorld.h"
#include "ui/common/ViewEnvironment.h"

#include <QString>

#include <memory>
#include <optional>

namespace wisp::test {

class FakeNotificationCenter;

// Real managers on the test's private folders, for view tests: the shared
// store fixture (`StoreWorld`: a store with DataManager and
// PermissionManager), a BackupManager writing into its own folder (notifications to
// a fake), PermissionManager with a scripted folder chooser, and a
// DescriptionInputManager, with the shell's hooks installed. `env` carries
// them and the fake desktop services: the folder chooser, file revealer,
// notification centre and launch at login (the other managers stay null).
class ViewTestEnvironment {
public:
    ViewTestEnvironment();
    ~ViewTestEnvironment();

    ViewEnvironment env;

    DataManager& data() const { return *m_world.data; }
    BackupManager& backups() const { return *m_backups; }
    DescriptionInputManager& prompt() const { return *m_prompt; }
    FakeNotificationCenter& notifications() const { return *m_notifications; }
    FakeFileRevealer& revealer() { return m_world.revealer; }
    // Answers PermissionManager's and the views' folder requests (set `answer`).
    FakeFolderChooser& chooser() { return m_world.chooser; }
    PermissionManager& permissions() const { return *m_world.permissions; }
    PersistenceController& store() const { return *m_world.store; }
    FakeLaunchAtLogin& launchAtLogin() { return m_launchAtLogin; }
    QString backupDirectory() const { return m_backupDirectory; }

    struct NewProject {
        QString name;
        QString path; // empty: a new folder holding one file
        std::optional<QString> version;
        bool isActive = true;
        std::optional<BackupConfiguration> configuration; // none: no stored data
        std::optional<QDateTime> lastBackupDate;
    };
    // Stores the project and waits until DataManager publishes it.
    ProjectPtr addProject(const NewProject& project);

private:
    InstalledLayerHooks m_hooks;
    QString m_backupDirectory;
    std::unique_ptr<FakeNotificationCenter> m_notifications;
    StoreWorld m_world;
    std::unique_ptr<BackupManager> m_backups;
    std::unique_ptr<DescriptionInputManager> m_prompt;
    FakeLaunchAtLogin m_launchAtLogin;
};

} // namespace wisp::test
