#pragma once

#include "backup/BackupManager.h"
#include "restore/FolderSwap.h"
#include "restore/RestoreEnvironment.h"
#include "restore/RollbackManager.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wisp::test {

// A registry and backup engine for restore tests: the history and projects
// are plain lists; backups go to a real BackupManager when one is given,
// else they succeed or fail as `backupResult` says.
class FakeRestoreEnvironment : public RestoreEnvironment {
public:
    QList<BackupRecord> history;
    QList<ProjectPtr> projectList;
    QString directory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup"));
    // Not owned. While it is set, the history, backups and archive recovery come from it, and
    // `history` and `backupResult` are ignored.
    BackupManager* engine = nullptr;
    bool backupResult = true;
    int backupsAsked = 0;
    std::optional<BackupConfiguration> lastBackupConfig;
    QString lastBackupDescription;

    QList<BackupRecord> backupHistory() const override { return engine ? engine->backupHistory() : history; }
    QList<ProjectPtr> projects() const override { return projectList; }
    QString backupFolder() const override { return directory; }
    void performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& config,
                       const QString& description, std::function<void(bool)> done) override
    {
        // The request is recorded before the choice of engine, so tests can check the count and
        // the last arguments in both modes.
        ++backupsAsked;
        lastBackupConfig = config;
        lastBackupDescription = description;
        if (engine) {
            engine->performBackup(project, config, description, std::move(done));
            return;
        }
        // The result is fixed at the time of the call; changing backupResult afterwards affects
        // only later backups.
        const bool ok = backupResult;
        // Queued, so `done` never runs inside performBackup(). It needs a QCoreApplication and a
        // running event loop to arrive at all.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, ok] { done(ok); }, Qt::QueuedConnection);
    }
    void recoverUnrecordedArchives(BackupManager::ArchiveTester tester,
                                   std::function<void(const BackupManager::UnrecordedArchives&)> done) override
    {
        if (engine)
            engine->recoverUnrecordedArchives(std::move(tester), std::move(done));
        else
            RestoreEnvironment::recoverUnrecordedArchives(std::move(tester), std::move(done));
    }
};

// A real backup engine for `env`: archives go to its folder, notifications to
// `notifications`.
inline std::unique_ptr<BackupManager> makeBackupEngine(FakeRestoreEnvironment& env, NotificationCenter& notifications,
                                                       PermissionManager* permissions)
{
    BackupManager::Dependencies deps;
    deps.backupDirectory = env.directory;
    deps.notifications = &notifications;
    deps.permissions = permissions;
    auto engine = std::make_unique<BackupManager>(deps);
    // The caller owns the engine and `env` keeps a bare pointer to it, so the engine must live for
    // as long as `env` is used, or env.engine must be cleared first.
    env.engine = engine.get();
    return engine;
}

// A RollbackManager's dependencies over `env`: the restore history in its
// folder, notifications to `notifications`, and the success notification at
// once.
inline RollbackManager::Dependencies rollbackDependencies(FakeRestoreEnvironment& env,
                                                          NotificationCenter& notifications)
{
    RollbackManager::Dependencies deps;
    // The environment and the notification centre are passed by address and must outlive the
    // manager built from these dependencies.
    deps.environment = &env;
    deps.notifications = &notifications;
    deps.historyFolder = env.directory;
    deps.successNotificationDelayMs = 0;
    return deps;
}

// File operations that fail on request: the n-th rename (counting from 1)
// whose source or target contains `renameMatch`, or every recursive removal.
class FailingSwapOperations : public SwapFileOperations {
public:
    QString renameMatch;
    // Counts matching renames only. With renameMatch "data" and a value of 2, the first rename
    // touching "data" works, the second fails, and later ones work again. At 0 none fails, because
    // the counter is raised before it is compared.
    int failRenameAt = 0;
    // While true, every makePrivateFolder() fails. makeFolder() is not overridden and is
    // unaffected.
    bool failMakeDirectory = false;
    int renames = 0;

    bool rename(const QString& from, const QString& to, QString* error) override
    {
        // An empty renameMatch counts every rename.
        if (renameMatch.isEmpty() || from.contains(renameMatch) || to.contains(renameMatch)) {
            if (++renames == failRenameAt) {
                // A refused rename leaves the disk untouched, since the real operation is never
                // called.
                if (error)
                    *error = QStringLiteral("cannot move ") + from + QStringLiteral(": Permission denied");
                return false;
            }
        }
        return SwapFileOperations::rename(from, to, error);
    }
    bool makePrivateFolder(const QString& path, QString* error) override
    {
        if (failMakeDirectory) {
            if (error)
                *error = QStringLiteral("Permission denied");
            return false;
        }
        return SwapFileOperations::makePrivateFolder(path, error);
    }
};

inline BackupRecord successRecord(const QString& projectName, const QString& sourcePath, const QString& backupPath,
                                  const QDateTime& when,
                                  const std::optional<BackupConfiguration>& config = std::nullopt)
{
    BackupRecord r;
    // A new id each time, so two records built from the same arguments are still told apart.
    r.id = QUuid::createUuid();
    r.projectName = projectName;
    r.sourcePath = sourcePath;
    r.backupPath = backupPath;
    r.timestamp = when;
    // A placeholder, not the archive's size; snapshotOf() replaces it with the real one.
    r.fileSize = 100;
    r.success = true;
    r.config = config;
    return r;
}

inline ProjectSnapshot snapshotOf(const QString& projectName, const QString& folder, const QString& archive)
{
    BackupRecord record = successRecord(projectName, folder, archive, QDateTime::currentDateTimeUtc());
    // The size is read now, so the archive should already be complete. QFileInfo gives 0 for a
    // file that does not exist.
    record.fileSize = QFileInfo(archive).size();
    return ProjectSnapshot::fromRecord(record);
}

// Runs a restore to its end; none when it did not start or end in time.
inline std::optional<bool> restoreAndWait(RollbackManager& manager, const ProjectSnapshot& snapshot,
                                          bool createBackup = false, bool skipSafetyCheck = true,
                                          const std::optional<QString>& password = std::nullopt,
                                          int timeoutMs = 60000)
{
    // Shared with the callback because a restore that outlasts the timeout may still report after
    // this function has returned, when a local variable would be gone.
    auto result = std::make_shared<std::optional<bool>>();
    if (!manager.restoreSnapshot(snapshot, createBackup, skipSafetyCheck, password,
                                 [result](bool ok) { *result = ok; }))
        return std::nullopt;
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    // Empty after a timeout, whereas false means that the restore ended and reported failure. A
    // test should check has_value() before the value itself.
    return *result;
}

} // namespace wisp::test
