#pragma once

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

    std::unique_ptr<UserDefaults> defaults;
    FileSystemAccessRecords records;
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    std::unique_ptr<PermissionManager> permissions;
};

// A DataManager over a fresh store in temporary folders, with fake hot keys,
// folder chooser and revealer.
struct StoreWorld : PermissionWorld {
    StoreWorld();
    ~StoreWorld();

    // Adds a project over a new temporary folder and waits until it is published.
    ProjectPtr addProject(const QString& name, bool active = true, const std::optional<QString>& version = {});
    ProjectPtr project(const QString& name) const;

    std::unique_ptr<PersistenceController> store;
    RecordingHotKeyRegistrar hotKeys;
    std::unique_ptr<DataManager> data;
};

} // namespace wisp::test
