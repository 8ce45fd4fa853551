/*
 * Builds the store, permissions and registry for tests on temporary folders, wired to fakes that
 * the fixture itself owns. The permission part is a base and so exists first, because the registry
 * is given a pointer to its manager. A restart drops the registry, then the store, and opens the
 * same files again, so a test sees what was really saved.
 */
#include "support/StoreWorld.h"

#include "support/TestEnvironment.h"
#include "triggers/HotKeyManager.h"

#include <gtest/gtest.h>

namespace wisp::test {

PermissionWorld::PermissionWorld() : settingsPath(TestEnvironment::makeTempDir("settings") + "/settings.json")
{
    reopenPermissions();
}

PermissionWorld::~PermissionWorld() = default;

void PermissionWorld::reopenPermissions()
{
    // The old manager was given pointers to the defaults and the records, so it goes before either
    // is replaced.
    permissions.reset();
    defaults = std::make_unique<UserDefaults>(settingsPath);
    // Assigned in place: the records keep their address while their contents start afresh.
    records = FileSystemAccessRecords();
    permissions = std::make_unique<PermissionManager>(
        PermissionManager::Dependencies{defaults.get(), &records, &chooser, &revealer});
}

StoreWorld::StoreWorld(bool withRegistry) : storePath(TestEnvironment::makeTempDir("store") + "/Wisp_Backup.sqlite")
{
    QString error;
    store = PersistenceController::open(storePath, &error);
    EXPECT_TRUE(store) << error.toStdString();
    // A store that failed to open is reported above, and the registry, which dereferences it, is
    // not made.
    if (store && withRegistry)
        startRegistry();
}

StoreWorld::~StoreWorld() = default;

DataManager& StoreWorld::startRegistry()
{
    data = std::make_unique<DataManager>(*store, DataManager::Dependencies{&hotKeys, permissions.get()});
    return *data;
}

void StoreWorld::restart()
{
    // The registry was built on a reference to the store, so it is dropped first.
    data.reset();
    store.reset();
    reopenPermissions();
    QString error;
    store = PersistenceController::open(storePath, &error);
    EXPECT_TRUE(store) << error.toStdString();
}

ProjectPtr StoreWorld::addProject(const QString& name, bool active, const std::optional<QString>& version,
                                  const std::optional<BackupConfiguration>& configuration)
{
    const QString folder = TestEnvironment::makeTempDir(name.isEmpty() ? QStringLiteral("project") : name);
    const qsizetype before = data->projects().size();
    EXPECT_EQ(data->addProject(name, folder, version, configuration, active), ProjectSaveOutcome::saved);
    // The list is published after the call returns: with two projects before, this waits for
    // three.
    EXPECT_TRUE(waitUntil([&] { return data->projects().size() == before + 1; }));
    return data->projects().first(); // newest first
}

ProjectPtr addProjectAndWait(DataManager& registry, const QString& name, const QString& folder,
                             const std::optional<QString>& version, const BackupConfiguration& configuration)
{
    registry.addProject(name, folder, version, configuration);
    ProjectPtr project;
    waitUntil([&] {
        for (const ProjectPtr& p : registry.projects())
            if (p->name == name)
                project = p;
        return project && (!configuration.hotKeyEnabled || HotKeyManager::shared().registrationState(*project) !=
                                                               HotKeyManager::RegistrationState::NotRegistered);
    });
    // Null when the name was not listed in time; a hot key that is still NotRegistered does not
    // make it null.
    return project;
}

ProjectPtr StoreWorld::project(const QString& name) const
{
    for (const ProjectPtr& p : data->projects())
        if (p->name == name)
            return p;
    return {};
}

} // namespace wisp::test
