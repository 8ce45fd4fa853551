#include "support/StoreWorld.h"

#include "support/TestEnvironment.h"

namespace wisp::test {

PermissionWorld::PermissionWorld()
    : defaults(std::make_unique<UserDefaults>(TestEnvironment::makeTempDir("settings") + "/settings.json")),
      permissions(std::make_unique<PermissionManager>(
          PermissionManager::Dependencies{defaults.get(), &records, &chooser, &revealer}))
{
}

PermissionWorld::~PermissionWorld() = default;

StoreWorld::StoreWorld()
{
    QString error;
    store = PersistenceController::open(TestEnvironment::makeTempDir("store") + "/Wisp_Backup.sqlite", &error);
    if (store)
        data = std::make_unique<DataManager>(*store, DataManager::Dependencies{&hotKeys, permissions.get()});
}

StoreWorld::~StoreWorld() = default;

ProjectPtr StoreWorld::addProject(const QString& name, bool active, const std::optional<QString>& version)
{
    const qsizetype before = data->projects().size();
    data->addProject(name, TestEnvironment::makeTempDir("project"), version, std::nullopt);
    waitUntil([&] { return data->projects().size() > before; });
    ProjectPtr added = data->projects().first(); // newest first
    if (!active) {
        data->updateProject(added, std::nullopt, std::nullopt, version, false, std::nullopt);
        waitUntil([&] { return !data->projects().first()->isActive; });
    }
    return data->projects().first();
}

ProjectPtr StoreWorld::project(const QString& name) const
{
    for (const ProjectPtr& p : data->projects())
        if (p->name == name)
            return p;
    return {};
}

} // namespace wisp::test
