#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"
#include "support/InstalledLayerHooks.h"
#include "ui/common/ViewEnvironment.h"

#include <QString>

#include <memory>
#include <optional>

namespace wisp {
class AccessRecords;
class PersistenceController;
class UserDefaults;
} // namespace wisp

namespace wisp::test {

class FakeFileRevealer;
class FakeFolderChooser;
class FakeNotificationCenter;
class RecordingHotKeyRegistrar;

// Real managers on the test's private folders, for view tests: a store with
// DataManager, a BackupManager writing into its own folder (notifications to
// a fake), PermissionManager with a scripted folder chooser, and a
// DescriptionInputManager, with the shell's hooks installed. `env` carries
// them (the rest stays null).
class ViewTestEnvironment {
public:
    ViewTestEnvironment();
    ~ViewTestEnvironment();

    ViewEnvironment env;

    DataManager& data() const { return *m_data; }
    BackupManager& backups() const { return *m_backups; }
    DescriptionInputManager& prompt() const { return *m_prompt; }
    FakeNotificationCenter& notifications() const { return *m_notifications; }
    FakeFileRevealer& revealer() const { return *m_revealer; }
    // Answers PermissionManager's folder requests (set `answer`).
    FakeFolderChooser& chooser() const { return *m_chooser; }
    PermissionManager& permissions() const { return *m_permissions; }
    PersistenceController& store() const { return *m_store; }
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
    std::unique_ptr<FakeFolderChooser> m_chooser;
    std::unique_ptr<FakeFileRevealer> m_revealer;
    std::unique_ptr<RecordingHotKeyRegistrar> m_hotKeys;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AccessRecords> m_records;
    std::unique_ptr<PersistenceController> m_store;
    std::unique_ptr<PermissionManager> m_permissions;
    std::unique_ptr<DataManager> m_data;
    std::unique_ptr<BackupManager> m_backups;
    std::unique_ptr<DescriptionInputManager> m_prompt;
};

} // namespace wisp::test
