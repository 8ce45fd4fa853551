#pragma once

namespace wisp::test {

// For fixtures that drive the real managers: the hooks the shell installs at
// start-up from the registry and the prompt up to the engine and the windows
// (backup sessions through BackupManager::shared(), the description panel,
// the permission alert), for as long as this object lives.
class InstalledLayerHooks {
public:
    InstalledLayerHooks();
    ~InstalledLayerHooks();
    InstalledLayerHooks(const InstalledLayerHooks&) = delete;
    InstalledLayerHooks& operator=(const InstalledLayerHooks&) = delete;
};

} // namespace wisp::test
