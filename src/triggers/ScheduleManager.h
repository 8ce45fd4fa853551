#pragma once

#include "platform/TimerSource.h"
#include "store/Entities.h"
#include "triggers/ActivityDetectionManager.h"
#include "triggers/GitCommitWatcher.h"
#include "triggers/ScheduleConfiguration.h"
#include "triggers/ScheduledProjectSelection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wisp {

class DataManager;
class GitRunner;
class UserDefaults;

// Who ScheduleManager works with. Every empty member stands for the
// process's own service (tests pass fakes).
struct ScheduleManagerDependencies {
    TimerSource* timers = nullptr;  // null: TimerSource::system()
    GitRunner* git = nullptr;       // null: GitRunner::system()
    UserDefaults* defaults = nullptr; // null: UserDefaults::standard()
    // DataManager::shared().activeProjects()
    std::function<QList<ProjectPtr>()> activeProjects;
    // DataManager::shared().runBackupSession(): completion(true) when at least one project was backed up.
    std::function<void(const QList<ProjectPtr>&, const std::optional<QString>&, std::function<void(bool)>)>
        runBackupSession;
    // BackupManager::shared().sendNotification(title, body, isSuccess, no path)
    std::function<void(const QString& title, const QString& body, bool isSuccess)> sendNotification;
    // ActivityDetectionManager::shared().startMonitoring() / currentActivityLevel()
    std::function<void()> startActivityMonitoring;
    std::function<ActivityLevel()> currentActivityLevel;
    // latestModificationDate()
    ChangeScanFunction changeScan;
    int gitTimeoutMs = kGitTimeoutMs;
    // Pause between a commit and reading its description.
    int commitSettleMs = 300;
};

// Owns automatic backups: holds the schedule configuration, turns it into
// running triggers (one timer for a time-based schedule; one git watcher per
// repository for an activity-based one, plus activity monitoring) and runs the
// scheduled backups they lead to. GUI thread only.
//
// Timers keep wall-clock due times: a daily or weekly backup is set for the
// next calendar occurrence of its hour each time it fires, so it keeps its
// time of day across daylight-saving changes, and no timer fires early.
class ScheduleManager : public QObject {
    Q_OBJECT
public:
    using Dependencies = ScheduleManagerDependencies;

    // The process's schedule, made on first use (the shell makes it at start-up).
    static ScheduleManager& shared();
    // Tests: install `manager` as the shared one (null: the next shared() makes a new one).
    static void setSharedForTesting(std::unique_ptr<ScheduleManager> manager);

    // Loads the stored configuration, builds the activity triggers and, when
    // the schedule is enabled, starts it.
    explicit ScheduleManager(Dependencies deps = {}, QObject* parent = nullptr);
    ~ScheduleManager() override;

    // ---- published state
    bool isRunning() const { return m_isRunning; }
    std::optional<QDateTime> nextScheduledBackup() const { return m_nextScheduledBackup; }
    std::optional<QDateTime> lastActivityTime() const { return m_lastActivityTime; }
    ActivityLevel currentActivityLevel() const { return m_currentActivityLevel; }
    const ScheduleConfiguration& scheduleConfig() const { return m_scheduleConfig; }
    // Publishes an edited configuration without storing or applying it; the
    // next updateConfiguration() does that.
    void setScheduleConfig(const ScheduleConfiguration& config);

    // Timers and watchers in force (tests, diagnostics).
    int timerCount() const;
    QList<ScheduleTimerPtr> timers() const { return m_timers; }
    QStringList watchedPaths() const;
    const std::vector<std::unique_ptr<GitCommitWatcher>>& fileWatchers() const { return m_fileWatchers; }

    // ---- lifecycle
    void startSchedule();
    void stopSchedule();
    // Makes `config` current and stores it; rebuilds the triggers of a running
    // schedule when its timing changed.
    void updateConfiguration(const ScheduleConfiguration& config);

    // ---- runs
    // A new commit in `project`'s repository.
    void handleGitCommit(const ProjectPtr& project);
    // One scheduled run: no list = the active projects; no description = "Schedule".
    // `finished` (may be empty) runs when the run has ended. The changed-only
    // filter scans the folders off this thread, so such a run goes on later.
    void performScheduledBackup(const std::optional<QList<ProjectPtr>>& projects,
                                const std::optional<QString>& description, std::function<void()> finished = {});
    void refreshNextScheduledBackup();
    bool shouldPerformBackup();
    bool isWithinWorkHours(bool logDetails);
    void updateActivityLevel();
    void updateNextScheduledBackup(bool forceUpdate);
    std::optional<QDateTime> calculateNextDailyBackup();
    std::optional<QDateTime> calculateNextWeeklyBackup();
    void loadConfiguration();
    void saveConfiguration();
    // The description of a commit-triggered backup (see commitDescription()).
    void commitDescription(const QString& path, OptionalTextCallback done);
    // The timers' actions.
    void performDailyBackup();
    void performWeeklyBackup();

    // ---- selection (see ScheduledProjectSelection.h)
    // Keeps a renamed project scheduled: its new name takes the old one's
    // place in priorityProjects (stored at once). `projects` is every project
    // after the rename; the old name stays while one of them still carries it.
    void followProjectRename(const QString& oldName, const QString& newName, const QList<ProjectPtr>& projects);
    // Follows every rename `data` announces, for the life of both.
    void followProjectRenames(DataManager& data);
    QList<ProjectPtr> filterPriorityProjects(const QList<ProjectPtr>& projects) const;
    QList<ProjectPtr> filterChangedProjects(const QList<ProjectPtr>& projects) const;
    // The same filter with its folder scans on the thread pool; `done` gets
    // the result on this thread (not when the manager is gone by then).
    void filterChangedProjectsInBackground(const QList<ProjectPtr>& projects,
                                           std::function<void(const QList<ProjectPtr>&)> done);
    void sendScheduleNotification(bool success, qint64 count);

    // The first daily or weekly time strictly after `now` (nothing when the
    // hour or weekday is out of range). Weekdays count Monday = 1 to Sunday = 7.
    static std::optional<QDateTime> nextDailyTime(const QDateTime& now, qint64 hour);
    static std::optional<QDateTime> nextWeeklyTime(const QDateTime& now, qint64 weekday, qint64 hour);

signals:
    void isRunningChanged(bool running);
    void nextScheduledBackupChanged();
    void lastActivityTimeChanged();
    void currentActivityLevelChanged();
    void scheduleConfigChanged();

private:
    void intervalCheck();
    void setupTimeBasedSchedule();
    void createIntervalTimer();
    void createDailyTimer();
    void createWeeklyTimer();
    void setupActivityBasedSchedule();
    void setupGitWatchers();
    void stopWatchers();
    void addTimer(const ScheduleTimerPtr& timer);
    void setRunning(bool running);
    void setNextScheduledBackup(const std::optional<QDateTime>& date);
    void backUpSelected(const QList<ProjectPtr>& selected, const QList<ProjectPtr>& toBackUp,
                        const std::optional<QString>& description, std::function<void()> finished);
    void runBatch(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                  std::function<void()> finished);
    void skip(const QString& line, const std::function<void()>& finished);

    Dependencies m_deps;
    UserDefaults* m_defaults;
    TimerSource* m_timerSource;
    GitRunner* m_git;

    bool m_isRunning = false;
    std::optional<QDateTime> m_nextScheduledBackup;
    std::optional<QDateTime> m_lastActivityTime;
    ActivityLevel m_currentActivityLevel = ActivityLevel::Low;
    ScheduleConfiguration m_scheduleConfig;
    QList<ScheduleTimerPtr> m_timers;
    std::vector<std::unique_ptr<GitCommitWatcher>> m_fileWatchers;
    ScheduleConfiguration m_lastAppliedConfig;
};

} // namespace wisp
