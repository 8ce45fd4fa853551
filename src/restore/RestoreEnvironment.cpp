/*
 * Connects the restore code to the shared registry and backup engine: the default environment
 * forwards each call and keeps no state of its own. The base class answers the recovery of
 * unrecorded archives with an empty result, so an environment without a backup engine need not
 * override it.
 */
#include "restore/RestoreEnvironment.h"

#include "backup/BackupManager.h"
#include "store/DataManager.h"

#include <QCoreApplication>

namespace wisp {

void RestoreEnvironment::recoverUnrecordedArchives(BackupManager::ArchiveTester,
                                                   std::function<void(const BackupManager::UnrecordedArchives&)> done)
{
    // Queued, so that `done` runs from the application's event loop after this call has returned,
    // never inside it. It must hold a function, as it is called unchecked.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done({}); }, Qt::QueuedConnection);
}

RestoreEnvironmentDefault::RestoreEnvironmentDefault()
{
    DataManager::shared();
    BackupManager::shared();
}

QList<BackupRecord> RestoreEnvironmentDefault::backupHistory() const
{
    return BackupManager::shared().backupHistory();
}

QList<ProjectPtr> RestoreEnvironmentDefault::projects() const
{
    return DataManager::shared().projects();
}

QString RestoreEnvironmentDefault::backupFolder() const
{
    return BackupManager::shared().backupDirectory();
}

void RestoreEnvironmentDefault::performBackup(const ProjectPtr& project,
                                              const std::optional<BackupConfiguration>& config,
                                              const QString& description, std::function<void(bool)> done)
{
    BackupManager::shared().performBackup(project, config, description, std::move(done));
}

void RestoreEnvironmentDefault::recoverUnrecordedArchives(
    BackupManager::ArchiveTester tester, std::function<void(const BackupManager::UnrecordedArchives&)> done)
{
    BackupManager::shared().recoverUnrecordedArchives(std::move(tester), std::move(done));
}

} // namespace wisp
