#pragma once

#include "triggers/HotKeyManager.h"

#include "fakes/HotKeyFakeService.h"

#include <memory>

namespace wisp::test {

// A hot-key manager of its own over a fake service, for views that show and
// change hot keys: a pressed hot key backs nothing up and nothing is saved.
// `service` is set to the fake, which the manager owns.
inline std::unique_ptr<HotKeyManager> makeIdleHotKeyManager(HotKeyFakeService*& service)
{
    auto fake = std::make_unique<HotKeyFakeService>();
    service = fake.get();
    HotKeyManager::Dependencies deps;
    deps.service = std::move(fake);
    deps.startBackup = [](const ProjectPtr&, const BackupConfiguration&, const std::optional<QString>&,
                          std::function<void(bool)>) {};
    deps.saveStore = [] {};
    return std::make_unique<HotKeyManager>(std::move(deps));
}

} // namespace wisp::test
