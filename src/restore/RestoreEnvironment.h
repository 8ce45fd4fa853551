#pragma once

#include "backup/BackupConfiguration.h"
#include "backup/BackupManager.h"
#include "backup/BackupRecord.h"
#include "store/Entities.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace wisp {

// What the restore subsystem uses of the project registry and the backup
// engine. Called on the GUI thread only.
class RestoreEnvironment {
public:
    virtual ~RestoreEnvironment() = default;

    // The backup history, newest first.
    virtual QList<BackupRecord> backupHistory() const = 0;
    // The registered projects, in the registry's order.
    virtual QList<ProjectPtr> projects() const = 0;
    // Documents/WispBackup: the folder of the histories.
    virtual QString backupFolder() const = 0;
    // An ordinary backup of the project; `done(success)` on the GUI thread.
    virtual void performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& config,
                               const QString& description, std::function<void(bool)> done) = 0;
    // Start-up: the backup engine's archives a crash left unrecorded
    // (BackupManager::recoverUnrecordedArchives); none by default.
    virtual void recoverUnrecordedArchives(BackupManager::ArchiveTester tester,
                                           std::function<void(const BackupManager::UnrecordedArchives&)> done);
};

// The shared registry and backup engine (DataManager::shared(),
// BackupManager::shared()), both taken when this is made.
class RestoreEnvironmentDefault : public RestoreEnvironment {
public:
    RestoreEnvironmentDefault();

    QList<BackupRecord> backupHistory() const override;
    QList<ProjectPtr> projects() const override;
    QString backupFolder() const override;
    void performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& config,
                       const QString& description, std::function<void(bool)> done) override;
    void recoverUnrecordedArchives(BackupManager::ArchiveTester tester,
                                   std::function<void(const BackupManager::UnrecordedArchives&)> done) override;
};

} // namespace wisp
