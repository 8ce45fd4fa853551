#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace wisp {

class PermissionManager;
class PersistenceController;
class ProjectHotKeyRegistrar;

// What became of adding or updating a project.
enum class ProjectSaveOutcome {
    saved,
    duplicate,          // another project has this name and path; nothing written
    folderUnavailable,  // the folder cannot be reached and access was not granted; nothing written
    storeFailed,        // the store could not be saved (logged); an added project is dropped
};

// Who DataManager calls for hot keys and folder access (tests pass fakes).
struct DataManagerDependencies {
    ProjectHotKeyRegistrar* hotKeys = nullptr;   // null: ProjectHotKeyRegistrar::shared() at each use
    PermissionManager* permissions = nullptr;    // null: PermissionManager::shared() at each use
};

// The facade over the object store: the project list and the other
// store-backed state the views show, project create/update/delete, the
// projects' hot keys and folder access, backup sessions and today's coding
// activity. GUI thread only.
//
// Published state is announced by the *Changed() signals. A list fetched from
// the store is published in a later event-loop turn, so a caller that reads
// projects() right after loadProjects() still sees the previous list.
class DataManager : public QObject {
    Q_OBJECT
public:
    // How today's first activity time was obtained.
    enum class SessionTimeSource { unknown, inferred, detected };
    static QString rawValue(SessionTimeSource source); // "unknown", "inferred", "detected"
    static std::optional<SessionTimeSource> sessionTimeSourceFromRawValue(const QString& raw);

    using Dependencies = DataManagerDependencies;

    // The process's manager over PersistenceController::shared(), made on first use.
    static DataManager& shared();
    // Tests: drop the shared manager; the next shared() makes a new one.
    static void resetForTesting();
    // Tests: make `manager` the shared one (owned from now on).
    static void setSharedForTesting(std::unique_ptr<DataManager> manager);

    // Loads the projects, sessions and today's activity, removes duplicate
    // projects and starts the activity timer.
    explicit DataManager(PersistenceController& store, const Dependencies& dependencies = {},
                         QObject* parent = nullptr);
    ~DataManager() override;

    PersistenceController& persistenceController() const { return m_store; }

    // ---- published state ----
    // Every stored project, newest createdDate first, as of the last load.
    const QList<ProjectPtr>& projects() const { return m_projects; }
    CodingActivityPtr todayActivity() const { return m_todayActivity; }
    const QList<BackupSessionPtr>& recentBackupSessions() const { return m_recentBackupSessions; }
    std::optional<QDateTime> todayFirstActivityAt() const { return m_todayFirstActivityAt; }
    std::optional<QDateTime> todayLastActiveAt() const { return m_todayLastActiveAt; }
    SessionTimeSource todayFirstActivitySource() const { return m_todayFirstActivitySource; }
    // Last file change per project path.
    const QMap<QString, QDateTime>& projectActivityCache() const { return m_projectActivityCache; }

    // ---- projects ----
    // Fetches the projects and, in a later event-loop turn, publishes them and
    // re-registers hot keys, restores folder access and refreshes the activity cache.
    void loadProjects();
    ProjectSaveOutcome addProject(const QString& name, const QString& path, const std::optional<QString>& version,
                                  const std::optional<BackupConfiguration>& configuration, bool isActive = true);
    // Absent name, path, isActive or configuration keep their values; the
    // version is always written (absent clears it). A store that cannot be
    // saved leaves the changes on the record (a later save writes them). A new
    // name is announced with projectRenamed().
    ProjectSaveOutcome updateProject(const ProjectPtr& project, const std::optional<QString>& name,
                       const std::optional<QString>& path, const std::optional<QString>& version,
                       std::optional<bool> isActive, const std::optional<BackupConfiguration>& configuration);
    void deleteProject(const ProjectPtr& project);
    bool projectExists(const QString& name, const QString& path);
    // Keeps the oldest project of each name and path pair.
    void removeDuplicateProjects();
    void registerProjectHotKeys(const QList<ProjectPtr>& projects);
    void restoreProjectBookmarks(const QList<ProjectPtr>& projects);
    // Saves the view context; false (logged) when that failed.
    bool saveContext();
    QList<ProjectPtr> activeProjects() const;
    int activeProjectsCount() const;
    std::optional<QDateTime> latestBackupDate() const;
    QString projectsCountText() const;
    // prefix + "_" + today as yyyyMMdd.
    QString todayKey(const QString& prefix) const;

    // ---- backup sessions (DataManagerSessions.cpp) ----
    // Backs the projects up in order as one session, through the engine's
    // batch run (ProjectBatchBackup); `completion` (may be empty) gets true
    // when at least one backup succeeded. With no engine installed nothing
    // runs, no session is recorded and `completion` gets false (logged).
    void runBackupSession(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                          std::function<void(bool)> completion = {});
    BackupSessionPtr startBackupSession();
    void endBackupSession(const BackupSessionPtr& session, int projectsBackedUp);
    void loadRecentBackupSessions();

    // ---- coding activity (DataManagerActivity.cpp) ----
    // A project and when its folder last changed.
    struct ProjectActivity {
        ProjectPtr project;
        QDateTime lastActivity;
    };
    void loadTodayActivity();
    // Adds to today's record, creating it (or moving on from an earlier day's) as needed.
    void recordTodayActivity(int projectsActive, int backupsPerformed, double activeTime);
    void loadTodaySessionTimes();
    void saveTodaySessionTimes();
    void recordSessionActivity(const QDateTime& at, SessionTimeSource source);
    void resetTodaySessionIfNewDay(const QDateTime& now);
    void inferTodaySessionFromFileChanges();
    void finishSessionInference(const QList<QPair<QString, QDateTime>>& changes, const QDateTime& dayStart);
    // Starts the 10 s tick (and the input watch of UserActivityProbe).
    void startActivityTimer();
    // One tick: the project folders are scanned off the GUI thread; the
    // decision and the recording follow on the GUI thread.
    void performActivityCheck();
    bool hasRecentFileActivity();
    // Merges folder changes into the cache (the later date wins), then drops
    // entries older than 24 h or of folders no project has.
    void updateProjectActivityCache(const QList<QPair<QString, QDateTime>>& changes, const QDateTime& now);
    void pruneProjectActivityCache(const QDateTime& now);
    // Scans the projects' folders off the GUI thread and merges the results into the cache.
    void refreshProjectActivityCache(const QList<ProjectPtr>& projects);
    // Active projects whose folder changed within the last 24 h, newest change first, at most `limit`.
    QList<ProjectActivity> recentlyActiveProjects(int limit) const;

signals:
    void projectsChanged();
    // A project's name changed from `oldName` to `newName` (both set, and
    // different). Emitted after the save (also a failed one); projects() already
    // shows the new name on that project.
    void projectRenamed(const QString& oldName, const QString& newName);
    void todayActivityChanged();
    void recentBackupSessionsChanged();
    void todayFirstActivityAtChanged();
    void todayLastActiveAtChanged();
    void todayFirstActivitySourceChanged();
    void projectActivityCacheChanged();

private:
    ProjectHotKeyRegistrar& hotKeys() const;
    PermissionManager& permissions() const;
    void publishProjects(const QList<ProjectPtr>& fetched);

    PersistenceController& m_store;
    Dependencies m_dependencies;
    QList<ProjectPtr> m_projects;

    // ---- backup sessions (DataManagerSessions.cpp) ----
    QList<BackupSessionPtr> m_recentBackupSessions;
    void finishBackupSession(const BackupSessionPtr& session, const QList<ProjectPtr>& succeededProjects,
                             const std::function<void(bool)>& completion);
    // ---- end backup sessions ----

    // ---- coding activity (DataManagerActivity.cpp) ----
    CodingActivityPtr m_todayActivity;
    std::optional<QDateTime> m_todayFirstActivityAt;
    std::optional<QDateTime> m_todayLastActiveAt;
    SessionTimeSource m_todayFirstActivitySource = SessionTimeSource::unknown;
    QMap<QString, QDateTime> m_projectActivityCache;
    QTimer* m_activityTimer = nullptr;
    QDateTime m_lastActivityCheck;
    double m_activityCheckInterval = 10.0;
    qint64 m_lastActivityCheckMs = 0; // the tick time on the monotonic clock
    bool m_activityScanRunning = false;
    void finishActivityCheck(const QList<QPair<QString, QDateTime>>& changes, const QDateTime& tickTime,
                             double elapsedSeconds);
    QList<QString> activityFolderPaths(const QList<ProjectPtr>& projects) const;
    void setTodayFirstActivityAt(const std::optional<QDateTime>& at);
    void setTodayLastActiveAt(const std::optional<QDateTime>& at);
    void setTodayFirstActivitySource(SessionTimeSource source);
    // ---- end coding activity ----
};

} // namespace wisp
