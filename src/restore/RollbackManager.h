#pragma once

#include "backup/ArchiveNaming.h"
#include "backup/BackupConfiguration.h"
#include "backup/BackupManager.h"
#include "restore/ProjectSnapshot.h"
#include "restore/RestoreJob.h"
#include "restore/RestoreRecord.h"
#include "restore/RollbackError.h"
#include "util/ProgressRelay.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace wisp {

class NotificationCenter;
class RestoreEnvironment;
class RollbackSafetyManager;
class SwapFileOperations;

// Who RollbackManager works with (tests and the benchmark pass their own).
struct RollbackManagerDependencies {
    // null: the shared registry and backup engine.
    RestoreEnvironment* environment = nullptr;
    NotificationCenter* notifications = nullptr; // required: where restore outcomes are posted
    RollbackSafetyManager* safety = nullptr;      // null: RollbackSafetyManager::shared()
    SwapFileOperations* fileOperations = nullptr; // null: the real file system
    // Folder of "restore_history.json"; empty: Documents/WispBackup.
    QString historyFolder;
    // Pause between a successful restore and its notification.
    int successNotificationDelayMs = 500;
    // Extraction of a snapshot (runs on the background worker); empty:
    // RestoreArchiveAccess::extract.
    RestoreExtractor extractor;
    // Writes the direct safety archive of a folder (runs on the background
    // worker); empty: ZipTool, level 9, entries under the folder's own name.
    std::function<bool(const QString& archivePath, const QString& folder)> safetyZipper;
};

// Restores project folders to their snapshots: publishes the snapshots of
// every project (from the backup history), the state of the restore under
// way and the restore history ("restore_history.json").
//
// Lives on the GUI thread, which alone changes the published state. The
// extraction and the moving into place run as one job on the background
// worker, so no backup runs in between. The project folder changes only once
// the snapshot has been extracted and checked; any failure puts the original
// contents back.
class RollbackManager : public QObject {
    Q_OBJECT
public:
    using Dependencies = RollbackManagerDependencies;
    using Completion = std::function<void(bool success)>;

    static constexpr int maxHistoryRecords = 100;

    static RollbackManager& shared();

    // Loads the snapshots and the restore history.
    explicit RollbackManager(Dependencies deps = {}, QObject* parent = nullptr);
    ~RollbackManager() override;

    // ---- published state
    const QMap<QString, QList<ProjectSnapshot>>& projectSnapshots() const { return m_projectSnapshots; }
    bool isRestoring() const { return m_isRestoring; }
    float restoreProgress() const { return m_restoreProgress; }
    QString currentRestoreProject() const { return m_currentRestoreProject; }
    std::optional<QString> restoreError() const { return m_restoreError; }
    std::optional<QString> restoreStatus() const { return m_restoreStatus; }
    const QList<RestoreRecord>& restoreHistory() const { return m_restoreHistory; }

    // ---- snapshots and history
    void loadSnapshots();
    void loadRestoreHistory();
    void saveRestoreHistory();
    QString historyFilePath() const;
    // Registered project names (trimmed, no duplicates, code-point order);
    // only when there are none, the names the snapshots are grouped under.
    QStringList getAvailableProjects() const;

    // ---- restore
    // Starts a restore; false (and nothing changes) while one runs.
    // `completion(success)` runs on the GUI thread at the end.
    bool restoreSnapshot(const ProjectSnapshot& snapshot, bool createBackup, bool skipSafetyCheck,
                         const std::optional<QString>& password, Completion completion = {});
    void resetRestoreState();
    // Start-up, after a crash: puts right, on the worker, the restores cut
    // short in the registered and recorded project folders (each folder ends
    // all old or all new); removes what work cut short left (trial
    // extractions, partial archives, temporary files of history and settings
    // writes); has the backup engine record the archives completed but not
    // recorded. The user is told once when anything was found. `finished`
    // runs on the GUI thread at the end.
    void recoverInterruptedRestores(std::function<void()> finished = {});

    // ---- safety archive names
    // "PreRestore_to_<date>[_v<version>][_<description>]", spaces as "_",
    // no ":" and no path separators.
    static QString safetyBackupDescription(const ProjectSnapshot& snapshot);
    // The direct safety archive's file name: project name + "_" + the above +
    // ".zip", with room for a " (n)" within `maxBytes` (ArchiveNaming::fitted).
    static QString safetyArchiveFileName(const ProjectSnapshot& snapshot,
                                         int maxBytes = ArchiveNaming::MaxFileNameBytes);
    // Folder of the direct safety archives.
    QString safetyArchiveFolder() const;

signals:
    void projectSnapshotsChanged();
    void isRestoringChanged(bool restoring);
    void restoreProgressChanged(float progress);
    void currentRestoreProjectChanged(const QString& projectName);
    void restoreErrorChanged();
    void restoreStatusChanged();
    void restoreHistoryChanged();

private:
    struct Run;

    void setIsRestoring(bool value);
    void setRestoreProgress(float value);
    void setCurrentRestoreProject(const QString& value);
    void setRestoreError(const std::optional<QString>& value);
    void setRestoreStatus(const std::optional<QString>& value);
    void setStep(float progress, const QString& statusKey);

    void afterSafetyCheck(std::shared_ptr<Run> run);
    void createSafetyBackup(const ProjectSnapshot& snapshot, std::function<void(bool)> done);
    void startRestoreJob(std::shared_ptr<Run> run);
    void finishRestoreJob(const std::shared_ptr<Run>& run, RestoreJobOutcome outcome,
                          const RestoreArchiveAccess::Failure& extractionFailure);
    void failWithDetails(const std::shared_ptr<Run>& run, RollbackError error);
    void end(const std::shared_ptr<Run>& run, bool success);

    struct Recovery;
    // Stores the records of restores completed just before a crash; leaves
    // in `found` those it added.
    void recordCompletedRestores(Recovery& found);
    void reportRecovery(const Recovery& recovery, const BackupManager::UnrecordedArchives& archives);

    // A record of a restore of `snapshot`, made now, with a new id.
    static RestoreRecord makeRecord(const ProjectSnapshot& snapshot, bool success,
                                    const std::optional<QString>& errorMessage);
    // `id`: the one announced with the swap; null: a new one.
    void addRecord(const ProjectSnapshot& snapshot, bool success, const std::optional<QString>& errorMessage,
                   const QUuid& id = {});
    // Puts the records at the front of the history (the last given first),
    // keeps 100 and saves.
    void insertRecords(const QList<RestoreRecord>& oldestFirst);
    // The swaps' announcements of these records go once the history file holds them.
    void withdrawAnnouncedOnceStored(const QList<QUuid>& ids);
    void sendRestoreNotification(const QString& title, const QString& body, bool success,
                                 const std::optional<QString>& targetPath);
    void postNotification(const QString& title, const QString& body, const QVariantMap& userInfo);

    // The configuration whose exclusion rules made the snapshot: the one
    // recorded with its archive, else the project's, else the initial one.
    BackupConfiguration exclusionConfiguration(const ProjectSnapshot& snapshot) const;
    // A stored archive password for the snapshot, when there is one.
    std::optional<QString> storedPassword(const ProjectSnapshot& snapshot) const;
    // Paths the restore must never remove.
    QStringList protectedPaths(const ProjectSnapshot& snapshot) const;

    RestoreEnvironment& environment() const;
    RollbackSafetyManager& safety() const;

    Dependencies m_deps;
    std::unique_ptr<RestoreEnvironment> m_ownEnvironment;

    QMap<QString, QList<ProjectSnapshot>> m_projectSnapshots;
    bool m_isRestoring = false;
    float m_restoreProgress = 0.0f;
    QString m_currentRestoreProject;
    std::optional<QString> m_restoreError;
    std::optional<QString> m_restoreStatus;
    QList<RestoreRecord> m_restoreHistory;
    // False after an unreadable history file could not be moved aside: it is
    // then never overwritten.
    bool m_historyWritable = true;

    // Extraction progress handed from the worker to the GUI thread, latest
    // value only.
    ProgressRelay m_progressRelay;
};

} // namespace wisp
