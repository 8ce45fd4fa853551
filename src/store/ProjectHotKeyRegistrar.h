#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"

#include <functional>

namespace wisp {

// What the project registry needs of the global hot keys. The hot-key manager
// implements it and installs itself with setSharedProvider(); until then the
// registry's calls go to a registrar that does nothing.
class ProjectHotKeyRegistrar {
public:
    virtual ~ProjectHotKeyRegistrar() = default;

    virtual void unregisterAllHotKeys() = 0;
    // Registers the project's key from `configuration` (the implementation
    // decides whether it is complete enough to register).
    virtual void registerHotKey(const ProjectPtr& project, const BackupConfiguration& configuration) = 0;
    virtual void unregisterHotKey(const ProjectPtr& project) = 0;

    // The installed registrar, or the one that does nothing.
    static ProjectHotKeyRegistrar& shared();
    // Installs the function that yields the registrar (called on each use, so
    // the hot-key manager can be created lazily); an empty function restores
    // the one that does nothing.
    static void setSharedProvider(std::function<ProjectHotKeyRegistrar*()> provider);
};

} // namespace wisp
