#pragma once

#include "backup/BackupRecord.h"
#include "cloud/CloudProviderProtocol.h"
#include "cloud/CloudSyncConfiguration.h"
#include "cloud/CloudSyncRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace wisp {

// The fields of a backup record that cloud sync reads.
struct CloudSyncArchive {
    QUuid backupRecordId;
    QString projectName;
    QString backupPath; // the archive's full path
    qint64 fileSize = 0;
    bool success = true; // the backup succeeded

    static CloudSyncArchive from(const BackupRecord& record);
};

// The cloud sync engine: owns the cloud settings, builds the provider of the
// selected drive, uploads archives one run at a time on request, after each
// backup and on the auto-sync timer, and keeps the sync history
// (Documents/WispBackup/sync_history.json). GUI thread only; the file copies
// run on the background worker.
class CloudSyncManager : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // Builds a provider; default: CloudProviderRegistry::shared().make.
        std::function<CloudProviderPointer(const CloudProviderSetup&)> makeProvider;
        // The backup history, newest first; default: BackupManager's.
        std::function<QList<CloudSyncArchive>()> backupHistory;
        // Default: Documents/WispBackup/sync_history.json.
        QString syncHistoryPath;
    };

    static constexpr int maxHistoryRecords = 100;
    static constexpr int maxRecordsPerRun = 50;
    static constexpr int pauseBetweenUploadsMs = 100;

    static CloudSyncManager& shared();
    // Replaces the shared instance by one built with `deps` (tests).
    static void resetForTesting(Dependencies deps = {});

    // Makes the shared manager the backup engine's cloud hand-off (created on
    // the first successful backup if nothing made it before). The shell does
    // it at start-up with the other hooks; calling it again is harmless.
    static void registerBackupHandOff();

    explicit CloudSyncManager(Dependencies deps = {}, QObject* parent = nullptr);
    ~CloudSyncManager() override;

    // ---- published state
    const CloudSyncConfiguration& configuration() const { return m_configuration; }
    // Assigning a value with another provider switches provider (parks the old
    // tokens, restores the new one's, saves). Otherwise nothing is saved until
    // saveConfiguration().
    void setConfiguration(const CloudSyncConfiguration& configuration);
    CloudSyncStatus syncStatus() const { return m_syncStatus; }
    // True from the start to the end of a run (one upload, or sync-all).
    bool isSyncing() const { return m_isSyncing; }
    float syncProgress() const { return m_syncProgress; }
    QString currentSyncFile() const { return m_currentSyncFile; }
    const QList<CloudSyncRecord>& syncHistory() const { return m_syncHistory; }
    std::optional<QDateTime> lastSyncDate() const { return m_lastSyncDate; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // The outcome of the last sync-all run, for the status display
    // ("No backups to upload", "3 of 5 uploads failed", ...).
    std::optional<QString> syncMessage() const { return m_syncMessage; }

    // ---- operations
    // Persists the settings, updates the status, rebuilds the provider and
    // re-arms (or stops) the auto-sync timer. False when nothing was written.
    bool saveConfiguration();
    void switchProvider(const CloudSyncConfiguration& previous, CloudProvider to);
    // Tokens handed back by a provider after sign-in or refresh: parked under
    // `provider`, and made the current tokens only while `provider` is the
    // selected one; then saved.
    void storeCredentials(CloudProvider provider, const QString& accessToken, const QString& refreshToken,
                          const std::optional<QDateTime>& tokenExpiry);
    // Signs in to `drive` (none: the selected one) and returns the attempt's
    // id for cancelAuthentication(); 0 when refused at once because sync is
    // off (done has then already run, with no error). A sign-in still under
    // way is called off first. On success the drive becomes the selected one
    // with its new tokens (the previous drive's parked) and errorMessage
    // clears. A sign-in that fails or is called off leaves the settings and
    // every drive's tokens as they were; only a failure of the selected drive
    // sets errorMessage.
    quint64 authenticate(std::optional<CloudProvider> drive, const SignInOptions& options,
                         std::function<void(const AuthResult&)> done);
    // The selected drive; a browser that cannot be opened fails it at once.
    quint64 authenticate(std::function<void(bool)> done = {});
    // Calls off sign-in `attempt` if it is still under way.
    void cancelAuthentication(quint64 attempt);
    // Absent: the selected provider. Never creates anything.
    bool isAuthenticated(std::optional<CloudProvider> provider = std::nullopt) const;
    // Whether the iCloud Drive folder can be used, without touching it: the
    // localised text of the first check that fails (no folder chosen, missing,
    // not readable), none when it passes. Creates nothing and logs nothing, so
    // views may ask at any time.
    std::optional<QString> iCloudAccessProblem() const;
    // The explicit iCloud check: the folder is set, exists, is readable, and
    // the "WispBackup" folder can be made in it. The text is the localised
    // failure.
    std::pair<bool, std::optional<QString>> testICloudAccess();

    // Uploads one archive. While another run is going the upload waits and
    // runs after it. done(true) when uploaded.
    void syncBackup(const CloudSyncArchive& archive, std::function<void(bool)> done = {});
    void syncBackup(const BackupRecord& record, std::function<void(bool)> done = {});
    // Uploads the newest archives (up to 50) that the selected provider does
    // not have yet, skipping failed backups and missing files. Refused while
    // a run is going. A drive that is not signed in (or an iCloud Drive folder
    // that cannot be used) ends the request at once with that message and no
    // history records. done(number uploaded).
    void syncAllBackups(std::function<void(int)> done = {});

    // Start-up, on the GUI thread: what removes, on the worker, the partial
    // copies that copies into the iCloud Drive folder cut short by a crash
    // left where the archives of the backup history go (with or without
    // their project's folder, whichever drive is selected now); returns how
    // many went. Empty while no iCloud Drive folder is set. Such an archive
    // stays without an upload record, so the next sync run copies it again.
    std::function<int()> interruptedCopySweep() const;

    // The remote path of an archive under the current settings.
    QString cloudPath(const CloudSyncArchive& archive) const;
    static QString cloudPath(const CloudSyncConfiguration& configuration, const QString& projectName,
                             const QString& backupPath);

    QString syncHistoryPath() const { return m_syncHistoryPath; }
    void saveSyncHistory();
    // The history window's clear action.
    void clearSyncHistory();

    // The provider object of the selected drive (absent while sync is off).
    CloudProviderPointer cloudProvider() const { return m_cloudProvider; }
    bool isAutoSyncTimerActive() const { return m_syncTimer.isActive(); }

signals:
    void configurationChanged();
    void syncStatusChanged(wisp::CloudSyncStatus status);
    void isSyncingChanged(bool syncing);
    void syncProgressChanged(float progress);
    void currentSyncFileChanged(const QString& fileName);
    void syncHistoryChanged();
    void lastSyncDateChanged();
    void errorMessageChanged();
    void syncMessageChanged();

private:
    // One archive of a run, with the caller's completion.
    struct RunItem {
        CloudSyncArchive archive;
        std::function<void(bool)> done;
    };

    enum class ICloudFolderCheck { usable, noFolder, missing, unreadable };
    static ICloudFolderCheck checkICloudFolder(const QString& folder);
    static QString iCloudFolderProblemText(ICloudFolderCheck check);

    void loadConfiguration();
    void keepUnreadableSettingsAside(const QVariant& value, const QString& reason);
    void updateSyncStatus();
    CloudProviderSetup providerSetup(CloudProvider kind, const CloudProviderCredentials& credentials);
    void setupProvider();
    void setupAutoSync();
    void autoSyncTick();
    void armAutoSyncTimer();
    void loadSyncHistory();
    void insertRecord(const CloudSyncRecord& record);
    bool wasUploaded(const QUuid& backupRecordId, CloudProvider provider) const;

    void startRun(QList<RunItem> items, int skipped, bool wholeHistory, std::function<void(int)> done);
    void uploadNext();
    void finishRun();

    void setSyncStatus(CloudSyncStatus status);
    void setIsSyncing(bool syncing);
    void setSyncProgress(float progress);
    void setCurrentSyncFile(const QString& name);
    void setLastSyncDate(const std::optional<QDateTime>& date);
    void setErrorMessage(const std::optional<QString>& message);
    void setSyncMessage(const std::optional<QString>& message);

    Dependencies m_deps;
    QString m_syncHistoryPath;
    CloudSyncConfiguration m_configuration;
    CloudSyncStatus m_syncStatus = CloudSyncStatus::notConfigured;
    bool m_isSyncing = false;
    float m_syncProgress = 0.0f;
    QString m_currentSyncFile;
    QList<CloudSyncRecord> m_syncHistory;
    std::optional<QDateTime> m_lastSyncDate;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_syncMessage;

    bool m_isLoadingConfiguration = false;
    // Auto-sync keeps a wall-clock due time; the timer wakes at most a minute
    // apart to check it, so a suspend or a clock change is noticed.
    QTimer m_syncTimer;
    qint64 m_autoSyncIntervalMs = 0;
    QDateTime m_nextAutoSync;
    CloudProviderPointer m_cloudProvider;

    // The sign-in under way (kept until its completion), and the last id given.
    struct SignInUnderWay {
        quint64 id = 0;
        CloudProviderPointer provider;
    };
    SignInUnderWay m_signIn;
    quint64 m_lastSignInId = 0;

    // The run in progress (m_isSyncing): the archives still to upload (uploads
    // handed over after a backup join the end of it), and its counts.
    QList<RunItem> m_pending;
    int m_runTotal = 0;
    int m_runDone = 0;
    int m_runUploaded = 0;
    int m_runFailed = 0;
    int m_runSkipped = 0;
    bool m_runIsWholeHistory = false;
    std::function<void(int)> m_runDoneCallback;
};

} // namespace wisp
