#pragma once

#include "cloud/CloudProviderProtocol.h"
#include "cloud/CloudSyncManager.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace wisp::test {

// What the scripted providers share with the test: the uploads asked for, the
// results to give, and the completions held back while the test looks.
struct Script {
    QStringList uploads;          // "local -> remote (kind)"
    QList<bool> results;          // taken in order; true when empty
    bool hold = false;            // keep completions until released
    QList<std::function<void()>> held;
    std::optional<AuthResult> authResult;
    bool holdAuth = false;
    QList<std::function<void()>> heldAuth;
    QList<CloudProviderSetup> setups;
    int alive = 0;

    void releaseNext()
    {
        ASSERT_FALSE(held.isEmpty());
        auto f = held.takeFirst();
        f();
    }
};

class ScriptedProvider : public CloudProviderProtocol {
public:
    ScriptedProvider(CloudProvider kind, std::shared_ptr<Script> script) : m_kind(kind), m_script(std::move(script))
    {
        ++m_script->alive;
    }
    ~ScriptedProvider() override { --m_script->alive; }

    CloudProvider kind() const override { return m_kind; }

    void authenticate(AuthCompletion done, const SignInOptions&) override
    {
        const AuthResult result = m_script->authResult.value_or(AuthResult::failure("no"));
        auto finish = [done, result] { done(result); };
        if (m_script->holdAuth)
            m_script->heldAuth.append(finish);
        else
            QTimer::singleShot(0, this, finish);
    }

    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override
    {
        m_script->uploads.append(localPath + " -> " + remotePath + " (" + rawValue(m_kind) + ")");
        const bool ok = m_script->results.isEmpty() ? true : m_script->results.takeFirst();
        QPointer<ScriptedProvider> self(this);
        auto finish = [self, progress, done, ok] {
            ASSERT_TRUE(self) << "provider destroyed while its upload was in flight";
            progress(0.5f);
            done(ok);
        };
        if (m_script->hold)
            m_script->held.append(finish);
        else
            QTimer::singleShot(0, this, finish);
    }

private:
    CloudProvider m_kind;
    std::shared_ptr<Script> m_script;
};

// A provider builder for CloudSyncManager::Dependencies::makeProvider that
// records each setup in `script`.
inline std::function<CloudProviderPointer(const CloudProviderSetup&)> scriptedProviders(std::shared_ptr<Script> script)
{
    return [script](const CloudProviderSetup& setup) {
        script->setups.append(setup);
        return adoptCloudProvider(new ScriptedProvider(setup.kind, script));
    };
}

// A manager's dependencies with scripted providers, a fixed backup history and
// its own history file.
inline CloudSyncManager::Dependencies scriptedDependencies(std::shared_ptr<Script> script, const QString& historyPath,
                                                           QList<CloudSyncArchive> backups = {})
{
    CloudSyncManager::Dependencies deps;
    deps.makeProvider = scriptedProviders(std::move(script));
    deps.backupHistory = [backups] { return backups; };
    deps.syncHistoryPath = historyPath;
    return deps;
}

} // namespace wisp::test
