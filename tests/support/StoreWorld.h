#pragma once

#include "backup/BackupConfiguration.h"
#include "fakes/RegistryFakes.h"
#include "platform/linux/FileSystemAccessRecords.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"

#include <QString>

#include <memory>
#include <optional>

namespace wisp::test {

// A permission manager on settings in a temporary folder, with a fake folder
// chooser and revealer.
struct PermissionWorld {
    PermissionWorld();
    ~PermissionWorld();

    // The settings, the folder access and the permissions as a new process
    // finds them: opened again from the same settings file.
    void reopenPermissions();

    QString settingsPath;
    std::unique_ptr<UserDefaults> defaults;
    FileSystemAccessRecords records;
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    std::unique_ptr<PermissionManager> permissions;
};

// A DataManager (`data`) over a fresh store in temporary folders, with fake
// hot keys, folder chooser and revealer.
struct StoreWorld : PermissionWorld {
    // Without the registry `data` stays empty until startRegistry(), for tests
    // that fill the store or set up other managers first.
    explicit StoreWorld(bool withRegistry = true);
    ~StoreWorld();

    // Makes `data` over the store. Its first loads publish a turn later.
    DataManager& startRegistry();
    // A process restart: the registry dropped, the store and the permissions
    // opened again from their files; `data` stays empty until startRegistry().
    void restart();

    // Adds a project over a new temporary folder through the registry and
    // waits until it is published.
    ProjectPtr addProject(const QString& name, bool active = true, const std::optional<QString>& version = {},
                          const std::optional<BackupConfiguration>& configuration = {});
    ProjectPtr project(const QString& name) const;

    QString storePath;
    std::unique_ptr<PersistenceController> store;
    RecordingHotKeyRegistrar hotKeys;
    std::unique_ptr<DataManager> data;
};

// Adds a project through `registry` and waits until it is listed and, when its
// configuration enables a hot key, until the hot-key manager has tried to
// register it (the registration state is no longer NotRegistered).
ProjectPtr addProjectAndWait(DataManager& registry, const QString& name, const QString& folder,
                             const std::optional<QString>& version, const BackupConfiguration& configuration);

} // namespace wisp::test
