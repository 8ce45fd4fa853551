#include "cloud/CloudSyncManager.h"

namespace wisp {

namespace {
CloudSyncManager* g_shared = nullptr;
}

CloudSyncManager& CloudSyncManager::shared()
{
    if (!g_shared)
        g_shared = new CloudSyncManager();
    return *g_shared;
}

void CloudSyncManager::resetForTesting(Dependencies deps)
{
    delete g_shared;
    g_shared = new CloudSyncManager(std::move(deps));
}

CloudSyncManager::CloudSyncManager(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

CloudSyncManager::~CloudSyncManager() = default;

void CloudSyncManager::setConfiguration(const CloudSyncConfiguration& configuration)
{
    m_configuration = configuration;
}
bool CloudSyncManager::saveConfiguration() { return false; }
void CloudSyncManager::switchProvider(const CloudSyncConfiguration&, CloudProvider) {}
void CloudSyncManager::storeCredentials(CloudProvider, const QString&, const QString&, const std::optional<QDateTime>&) {}
void CloudSyncManager::authenticate(std::function<void(bool)> done) { if (done) done(false); }
bool CloudSyncManager::isAuthenticated(std::optional<CloudProvider>) const { return false; }
std::pair<bool, std::optional<QString>> CloudSyncManager::testICloudAccess() { return {false, std::nullopt}; }
void CloudSyncManager::syncBackup(const CloudSyncArchive&, std::function<void(bool)> done) { if (done) done(false); }
void CloudSyncManager::syncAllBackups(std::function<void(int)> done) { if (done) done(0); }
QString CloudSyncManager::cloudPath(const CloudSyncArchive&) const { return {}; }
QString CloudSyncManager::cloudPath(const CloudSyncConfiguration&, const QString&, const QString&) { return {}; }
void CloudSyncManager::saveSyncHistory() {}
void CloudSyncManager::clearSyncHistory() {}

} // namespace wisp
