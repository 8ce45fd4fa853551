#pragma once

#include "backup/ArchiveRecordJournal.h"
#include "backup/BackupArchiver.h"
#include "backup/BackupConfiguration.h"
#include "backup/BackupRecord.h"
#include "store/Entities.h"
#include "util/ProgressRelay.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace wisp {

class NotificationCenter;
class PermissionManager;
class UserDefaults;

// Who BackupManager works with (tests pass their own).
struct BackupManagerDependencies {
    // Default: Documents/WispBackup (created when missing).
    QString backupDirectory;
    // The records of archives being written; empty: the app's data folder.
    QString journalDirectory;
    NotificationCenter* notifications = nullptr; // null: NotificationCenter::shared()
    PermissionManager* permissions = nullptr;    // null: PermissionManager::shared()
    UserDefaults* defaults = nullptr;            // null: UserDefaults::standard()
    // Whether the project folder may be read (and, for a folder, entered);
    // default: access(2). Tests
    // replace it (a process running as root can read every folder).
    std::function<bool(const QString& path)> canReadFolder;
};

// The backup engine: backs a project folder up into one named zip archive in
// its destination folder, keeps the backup history (newest first, at most 100
// records, mirrored in "backup_history.json" in the backup directory),
// deletes backups, notifies the user and hands new archives to cloud sync.
//
// Lives on the GUI thread, which alone changes the published state and
// writes the history. Archives are written on the background worker, one
// job at a time; backups asked for while one runs wait their turn.
class BackupManager : public QObject {
    Q_OBJECT
public:
    using BackupRecord = wisp::BackupRecord;

    static constexpr int maxHistoryRecords = 100;

    using Dependencies = BackupManagerDependencies;

    static BackupManager& shared();
    // Replaces the shared instance by one built with `deps` (tests).
    static void resetForTesting(Dependencies deps = {});

    // Creates the backup directory and loads the history.
    explicit BackupManager(Dependencies deps = {}, QObject* parent = nullptr);
    ~BackupManager() override;

    // ---- published state
    // A batch is running (set and cleared by backupProjects only).
    bool isBackingUp() const { return m_isBackingUp; }
    // 0.0 to 1.0: the batch's position, and the archive writer's progress
    // while an archive is written.
    float backupProgress() const { return m_backupProgress; }
    // The project the batch is on; the "completed_status" text for a second
    // at its end; empty when idle.
    QString currentBackupProject() const { return m_currentBackupProject; }
    const QList<BackupRecord>& backupHistory() const { return m_backupHistory; }

    QString backupDirectory() const { return m_backupDirectory; }
    QString historyFilePath() const;
    // Archives being written or waiting to be written.
    int pendingArchiveCount() const { return int(m_reservedTargets.size()); }

    // ---- backups
    // Backs one project up. config: none = the project's stored configuration
    // (the initial values when it has none; a stored configuration that
    // cannot be read fails the backup). description: none = the
    // configuration's default description. `completion(success)` runs on the
    // GUI thread once the outcome is recorded.
    using Completion = std::function<void(bool success)>;
    void performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& config = std::nullopt,
                       const std::optional<QString>& description = std::nullopt, Completion completion = {});

    struct BatchResult {
        int succeeded = 0;
        // The projects whose backup succeeded, in list order.
        QList<ProjectPtr> succeededProjects;
    };
    // Backs the projects up one after the other (0.1 s apart) with their own
    // configurations and the same description, publishing the batch state.
    void backupProjects(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                        std::function<void(const BatchResult&)> completion = {});

    // ---- naming and exclusions (pure)
    // The archive's file name for a backup made now (Clock), ".zip" included.
    static QString generateBackupFileName(const QString& projectName, const BackupConfiguration& config,
                                          const std::optional<QString>& description,
                                          const std::optional<QString>& version);
    static QStringList getExclusionPatterns(const BackupConfiguration& config);
    static bool matchesExclusionPattern(const QString& path, const QString& pattern);
    // By the item's name (last path component) only.
    static bool shouldExcludeItem(const QString& itemPath, const BackupConfiguration& config);
    // Size in bytes of the item at `path`; 0 when it cannot be read.
    static qint64 getFileSize(const QString& path);

    // ---- history
    void loadBackupHistory();
    void saveBackupHistory();
    // Records a success at the front of the history and saves; returns it.
    const BackupRecord& addBackupRecord(const QString& projectName, const QString& sourcePath,
                                        const QString& backupPath, qint64 fileSize,
                                        const std::optional<BackupConfiguration>& config,
                                        std::optional<ArchiveLayout> layout = std::nullopt);
    const BackupRecord& addFailedBackupRecord(const QString& projectName, const QString& sourcePath,
                                              const QString& errorMessage,
                                              const std::optional<BackupConfiguration>& config);
    // Removes every record with the record's id and saves; removes the
    // archive when it is a regular file that no remaining record names.
    void deleteBackup(const BackupRecord& record);

    // ---- after a crash
    // Whether an archive tests sound (a trial extraction); runs on the worker.
    using ArchiveTester = std::function<bool(const QString& archive, const std::optional<QString>& password)>;
    struct UnrecordedArchives {
        QStringList recorded; // archives completed before a crash, now in the history
        QStringList removed;  // archives that did not test sound, removed
        int leftovers = 0;    // partial archives and journal files removed
    };
    // Start-up: an archive a crash left complete but unrecorded gets the
    // record its backup would have made, once `tester` finds it sound; one
    // that does not test sound is removed, as are the partial archives of
    // backups cut short. `done` runs on the GUI thread.
    void recoverUnrecordedArchives(ArchiveTester tester, std::function<void(const UnrecordedArchives&)> done);

    // ---- notifications
    // Posts the outcome of a backup when the switches "notifyOnCompletion" /
    // "notifyOnFailure" allow it (absent: allowed) and notifications are
    // authorised. User info: "type" ("success"/"failure"); for a success with
    // a path also "action" = "open_backup" and "backupPath".
    void sendNotification(const QString& title, const QString& body, bool isSuccess,
                          const std::optional<QString>& backupPath);

signals:
    void isBackingUpChanged(bool backingUp);
    void backupProgressChanged(float progress);
    void currentBackupProjectChanged(const QString& projectName);
    void backupHistoryChanged();

private:
    struct Job;
    struct BatchState;

    void setIsBackingUp(bool value);
    void setBackupProgress(float value);
    void setCurrentBackupProject(const QString& value);

    // An archive path in `folder` that is free: on disk and among the
    // archives still to be written.
    // Its name fits `limit` bytes when the naming pattern allows.
    QString uniqueArchivePath(const QString& folder, int limit, const QDateTime& now, const QString& projectName,
                              const BackupConfiguration& config, const std::optional<QString>& description,
                              const std::optional<QString>& version) const;
    bool isTaken(const QString& path) const;
    // Reserves the job's target and writes the archive on the background
    // worker; the outcome comes back through finishArchive() on this thread.
    void createZipBackup(std::shared_ptr<Job> job);
    void finishArchive(const std::shared_ptr<Job>& job, const BackupArchiver::Result& result);
    void postWriterProgress(float value);
    void runBatchStep(std::shared_ptr<BatchState> state);
    void finish(const Completion& completion, bool success);
    void insertRecord(BackupRecord record);
    BackupRecord successRecord(const QString& projectName, const QString& sourcePath, const QString& backupPath,
                               qint64 fileSize, const std::optional<BackupConfiguration>& config,
                               std::optional<ArchiveLayout> layout) const;
    // Clears the journal entries once the history file on disk holds their
    // records (the file is written in the background).
    void clearJournalOnceStored(const QList<QUuid>& ids);

    QString m_backupDirectory;
    NotificationCenter* m_notifications = nullptr;
    PermissionManager* m_permissions = nullptr;
    UserDefaults* m_defaults = nullptr;
    std::function<bool(const QString&)> m_canReadFolder;

    bool m_isBackingUp = false;
    float m_backupProgress = 0.0f;
    QString m_currentBackupProject;
    QList<BackupRecord> m_backupHistory;
    // False after an unreadable history file could not be moved aside: the
    // file is then never overwritten.
    bool m_historyWritable = true;

    ArchiveRecordJournal m_journal;
    // Partial archives the construction removed from the default folder,
    // until the start-up report takes them.
    int m_leftoversRemovedAtStart = 0;
    QSet<QString> m_reservedTargets;
    // Writer progress handed from the worker to the GUI thread, latest value
    // only.
    ProgressRelay m_progressRelay;
};

} // namespace wisp
