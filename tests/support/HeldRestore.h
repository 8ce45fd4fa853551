#pragma once

#include "restore/RestoreArchiveAccess.h"
#include "restore/RollbackManager.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"

#include <QSemaphore>

#include <memory>

namespace wisp::test {

// A RollbackManager whose restores wait before extracting until the test
// lets one go on, so that a test sees a restore running as long as it likes.
// The projects are `env.projectList`.
class HeldRestore {
public:
    HeldRestore()
    {
        RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
        deps.extractor = [this](const QString& archive, const QString& destination,
                                const std::optional<QString>& password,
                                const RestoreArchiveAccess::Progress& progress) {
            m_extraction.acquire();
            return RestoreArchiveAccess::extract(archive, destination, password, progress);
        };
        manager = std::make_unique<RollbackManager>(deps);
    }
    // A restore still waiting goes on before the manager goes.
    ~HeldRestore()
    {
        m_extraction.release(100);
        manager.reset();
    }

    // The restore waiting (or the next one) goes on.
    void letOneGoOn() { m_extraction.release(); }

private:
    QSemaphore m_extraction;

public:
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    std::unique_ptr<RollbackManager> manager;
};

} // namespace wisp::test
