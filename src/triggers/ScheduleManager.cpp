/*
 * Runs the automatic backups: keeps the schedule configuration, sets timers or Git watchers from
 * it, and decides at each trigger whether a backup session starts and for which projects. The
 * constructor loads the stored configuration and, if it is enabled, calls startSchedule(), which
 * clears earlier timers and watchers before adding new ones. Timers lead straight to
 * performScheduledBackup(), while commits pass handleGitCommit() first; both then go through work
 * hours, project selection and runBatch(). Callbacks hold a QPointer because they can arrive after
 * the manager is gone. The published next backup time is worked out separately and drives no
 * timer.
 */
#include "triggers/ScheduleManager.h"

#include "backup/BackupManager.h"
#include "platform/GitRunner.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "triggers/ScheduleLog.h"
#include "util/LogLine.h"
#include "util/Clock.h"
#include "util/PoolJob.h"
#include "util/SafeFormatter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace wisp {

namespace {

const QString kConfigurationKey = QStringLiteral("ScheduleConfiguration");
const QString kLastScheduledBackupKey = QStringLiteral("lastScheduledBackup");

std::unique_ptr<ScheduleManager>& sharedSlot()
{
    static std::unique_ptr<ScheduleManager> slot;
    return slot;
}

// `hour`:00:00 on `date` in `zone`. An hour that the clocks skip that day (a
// daylight-saving gap) gives the first time after the gap.
std::optional<QDateTime> localTime(const QDate& date, int hour, const QTimeZone& zone)
{
    // Tries the hour itself, then steps of 15 minutes up to three hours later. With a gap from
    // 02:00 to 03:00, hour 2 gives 03:00. The date check refuses a result that has moved to
    // another day, and if no step fits there is no value.
    for (int minutes = 0; minutes <= 180; minutes += 15) {
        const QDateTime candidate(date, QTime(hour, 0).addSecs(minutes * 60), zone);
        if (candidate.isValid() && candidate.date() == date)
            return candidate;
    }
    return std::nullopt;
}

// Callers test this before narrowing the 64-bit setting to int, so the cast cannot change the
// value and QTime gets an hour it accepts.
bool isHour(qint64 hour)
{
    return hour >= 0 && hour <= 23;
}

bool isWeekday(qint64 day)
{
    return day >= 1 && day <= 7;
}

// Where the search for a calendar timer's next time starts after it fired:
// the last second of the day it fired on, or now when that is later. So a
// timer never fires twice on one day, also when the clocks go back and its
// hour comes round a second time.
QDateTime searchStartAfterFiring(const QDateTime& fired)
{
    const QTimeZone zone = Clock::timeZone();
    // For a timer that fired on Monday at 09:00 this is Monday 23:59:59, so a daily search finds
    // Monday's 09:00 already past and takes Tuesday's. Going back one second from the next day's
    // start stays right on days of 23 or 25 hours.
    const QDateTime endOfDay = fired.toTimeZone(zone).date().addDays(1).startOfDay(zone).addSecs(-1);
    // When a firing is handled late, for instance after the machine slept for several days, now is
    // the later value, and the missed days are passed over instead of being made up one by one.
    return std::max(endOfDay, Clock::now());
}

} // namespace

// ---- shared instance

ScheduleManager& ScheduleManager::shared()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<ScheduleManager>();
        // Torn down while the application object still exists (its watchers need it).
        static bool teardownAdded = false;
        // The flag outlives the manager, so building a new one after the slot was emptied does not
        // register the routine twice. Without an application object nothing is registered, and a
        // later build tries again.
        if (!teardownAdded && QCoreApplication::instance()) {
            teardownAdded = true;
            qAddPostRoutine([] { sharedSlot().reset(); });
        }
    }
    return *slot;
}

void ScheduleManager::setSharedForTesting(std::unique_ptr<ScheduleManager> manager)
{
    // The previous manager is destroyed by this assignment, which ends its timers and watchers.
    // Passing null empties the slot, and the next shared() call builds a fresh manager.
    sharedSlot() = std::move(manager);
}

// ---- creation

ScheduleManager::ScheduleManager(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Dependencies left empty get the application-wide ones. The function defaults fetch the
    // shared object when they are called, not here. This has to be complete before
    // loadConfiguration() reads m_defaults and setupActivityBasedSchedule() calls into m_deps.
    m_defaults = m_deps.defaults ? m_deps.defaults : &UserDefaults::standard();
    m_timerSource = m_deps.timers ? m_deps.timers : &TimerSource::system();
    m_git = m_deps.git ? m_deps.git : &GitRunner::system();
    if (!m_deps.activeProjects)
        m_deps.activeProjects = [] { return DataManager::shared().activeProjects(); };
    if (!m_deps.runBackupSession) {
        m_deps.runBackupSession = [](const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                     std::function<void(bool)> completion) {
            DataManager::shared().runBackupSession(projects, description, std::move(completion));
        };
    }
    if (!m_deps.sendNotification) {
        m_deps.sendNotification = [](const QString& title, const QString& body, bool isSuccess) {
            BackupManager::shared().sendNotification(title, body, isSuccess, std::nullopt);
        };
    }
    if (!m_deps.startActivityMonitoring)
        m_deps.startActivityMonitoring = [] { ActivityDetectionManager::shared().startMonitoring(); };
    if (!m_deps.currentActivityLevel)
        m_deps.currentActivityLevel = [] { return ActivityDetectionManager::shared().currentActivityLevel(); };

    loadConfiguration();
    m_lastAppliedConfig = m_scheduleConfig;
    // Comes before the isEnabled test, so activity monitoring starts with the schedule switched
    // off too. Commits seen by watchers set up here are then dropped by the isEnabled test in
    // handleGitCommit().
    setupActivityBasedSchedule();
    if (!m_scheduleConfig.isEnabled) {
        logLine(QStringLiteral("⏸️ Schedule is disabled, skipping initialization"));
        return;
    }
    logLine(QStringLiteral("🚀 Initializing schedule with config: type=") + rawValue(m_scheduleConfig.scheduleType)
                + QStringLiteral(", interval=") + scheduleLogInterval(m_scheduleConfig.timeInterval));
    logLine(QStringLiteral("🔍 ScheduleConfig details: isEnabled=") + scheduleLogBool(m_scheduleConfig.isEnabled)
                + QStringLiteral(", scheduleType=") + scheduleLogTypeCaseName(m_scheduleConfig.scheduleType)
                + QStringLiteral(", timeInterval=") + scheduleLogIntervalCaseName(m_scheduleConfig.timeInterval));
    intervalCheck();
    updateNextScheduledBackup(false);
    startSchedule();
}

ScheduleManager::~ScheduleManager()
{
    // Does part of stopSchedule() directly, without its signals and log lines, so no listener is
    // called while the manager is being destroyed. The timers are invalidated one by one because
    // m_timerSource was given the same shared pointers.
    for (const ScheduleTimerPtr& timer : std::as_const(m_timers))
        timer->invalidate();
    stopWatchers();
}

// ---- published state

void ScheduleManager::setScheduleConfig(const ScheduleConfiguration& config)
{
    m_scheduleConfig = config;
    emit scheduleConfigChanged();
}

void ScheduleManager::setRunning(bool running)
{
    // Signals real changes only. Calling startSchedule() while running still gives two signals,
    // false and then true, because it goes through stopSchedule() first.
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

void ScheduleManager::setNextScheduledBackup(const std::optional<QDateTime>& date)
{
    m_nextScheduledBackup = date;
    emit nextScheduledBackupChanged();
}

int ScheduleManager::timerCount() const
{
    return int(m_timers.size());
}

QStringList ScheduleManager::watchedPaths() const
{
    QStringList paths;
    for (const auto& watcher : m_fileWatchers)
        paths << watcher->path();
    return paths;
}

// ---- lifecycle

void ScheduleManager::intervalCheck()
{
    // Catches a number that is no TimeInterval case; stored JSON cannot bring one in, since
    // fromJson() refuses unknown names. The correction below changes the member alone: nothing is
    // saved and no signal is sent.
    if (allTimeIntervals().contains(m_scheduleConfig.timeInterval))
        return;
    logLine(QStringLiteral("❌ Invalid timeInterval: ") + scheduleLogInterval(m_scheduleConfig.timeInterval)
                + QStringLiteral(", using default"));
    logLine(QStringLiteral("🔍 Available intervals: ") + scheduleLogAllIntervals());
    m_scheduleConfig.timeInterval = TimeInterval::everyHour;
}

void ScheduleManager::startSchedule()
{
    if (!m_scheduleConfig.isEnabled) {
        logLine(QStringLiteral("Schedule not enabled, skipping start"));
        return;
    }
    intervalCheck();
    // Stopping first keeps a second start from leaving a double set of timers. It also clears the
    // next backup time, which is why updateNextScheduledBackup(false) below works out a new one
    // instead of keeping the old.
    stopSchedule();
    setRunning(true);
    setupTimeBasedSchedule();
    setupActivityBasedSchedule();
    updateNextScheduledBackup(false);
    logLine(QStringLiteral("Backup schedule started with type: ") + rawValue(m_scheduleConfig.scheduleType)
                + QStringLiteral(", interval: ") + scheduleLogInterval(m_scheduleConfig.timeInterval));
    logLine(QStringLiteral("Next backup scheduled for: ") + scheduleLogDate(m_nextScheduledBackup));
}

void ScheduleManager::stopSchedule()
{
    setRunning(false);
    const int invalidated = int(m_timers.size());
    for (const ScheduleTimerPtr& timer : std::as_const(m_timers))
        timer->invalidate();
    m_timers.clear();
    stopWatchers();
    setNextScheduledBackup(std::nullopt);
    logLine(QStringLiteral("Backup schedule stopped - ") + QString::number(invalidated)
                + QStringLiteral(" timers invalidated"));
}

void ScheduleManager::updateConfiguration(const ScheduleConfiguration& config)
{
    // Compares with the settings last applied, not with m_scheduleConfig, which
    // setScheduleConfig() can have changed already. This is a reference, so the comparison must be
    // finished before m_lastAppliedConfig is overwritten below. Settings such as priorityProjects
    // and notifyOnSchedule are left out: they are read anew at each run and need no new timers.
    const ScheduleConfiguration& applied = m_lastAppliedConfig;
    const bool timingChanged = applied.scheduleType != config.scheduleType
        || applied.timeInterval != config.timeInterval || applied.dailyBackupTime != config.dailyBackupTime
        || applied.weeklyBackupTime != config.weeklyBackupTime || applied.weeklyBackupDay != config.weeklyBackupDay
        || applied.workHoursStart != config.workHoursStart || applied.workHoursEnd != config.workHoursEnd
        || applied.workDays != config.workDays;
    setScheduleConfig(config);
    saveConfiguration();
    m_lastAppliedConfig = m_scheduleConfig;
    // A schedule that is not running stays stopped and uses the new values at its next start. If
    // the new configuration is disabled, startSchedule() returns early and the schedule ends up
    // stopped.
    if (m_isRunning && timingChanged) {
        stopSchedule();
        startSchedule();
    }
}

void ScheduleManager::setupTimeBasedSchedule()
{
    // An activity-based schedule gets watchers and no timer, whatever timeInterval says.
    if (m_scheduleConfig.scheduleType == ScheduleType::activityBased) {
        setupGitWatchers();
        return;
    }
    switch (m_scheduleConfig.timeInterval) {
    case TimeInterval::daily:
        createDailyTimer();
        break;
    case TimeInterval::weekly:
        createWeeklyTimer();
        break;
    default:
        createIntervalTimer();
        break;
    }
}

void ScheduleManager::addTimer(const ScheduleTimerPtr& timer)
{
    m_timers.append(timer);
    m_timerSource->add(timer);
}

void ScheduleManager::createIntervalTimer()
{
    const double seconds = timeIntervalSeconds(m_scheduleConfig.timeInterval);
    QPointer<ScheduleManager> self(this);
    // The first run is one full interval away: an hourly schedule started at 10:20 fires at 11:20.
    // The factor 1000 gives the milliseconds that addMSecs() takes.
    const QDateTime first = Clock::now().addMSecs(qint64(seconds * 1000.0));
    addTimer(TimerSource::makeRepeating(first, seconds, [self] {
        if (self)
            self->performScheduledBackup(std::nullopt, std::nullopt);
    }));
    logLine(QStringLiteral("Created interval timer with ") + scheduleLogSeconds(seconds)
                + QStringLiteral(" seconds interval"));
}

void ScheduleManager::createDailyTimer()
{
    const qint64 hour = m_scheduleConfig.dailyBackupTime;
    if (!isHour(hour)) {
        logLine(QStringLiteral("⚠️ Invalid dailyBackupTime: ") + QString::number(hour)
                    + QStringLiteral(" (expected 0-23), daily backup not scheduled"));
        return;
    }
    const std::optional<QDateTime> first = nextDailyTime(Clock::now(), hour);
    if (!first)
        return;
    // The timer keeps its own copy of the hour, so a new setting needs a new timer;
    // updateConfiguration() restarts a running schedule when the hour changes.
    QPointer<ScheduleManager> self(this);
    // Each firing sets the next calendar occurrence of the hour, so the
    // backup keeps its time of day when the clocks change.
    addTimer(std::make_shared<ScheduleTimer>(
        *first,
        [hour](const QDateTime& fired) { return nextDailyTime(searchStartAfterFiring(fired), hour); },
        [self] {
            if (self)
                self->performDailyBackup();
        }));
}

void ScheduleManager::createWeeklyTimer()
{
    const qint64 day = m_scheduleConfig.weeklyBackupDay;
    const qint64 hour = m_scheduleConfig.weeklyBackupTime;
    if (!isWeekday(day) || !isHour(hour)) {
        logLine(QStringLiteral("⚠️ Invalid weekly backup time: day ") + QString::number(day)
                    + QStringLiteral(" (expected 1-7), hour ") + QString::number(hour)
                    + QStringLiteral(" (expected 0-23); weekly backup not scheduled"));
        return;
    }
    // Works as the daily timer does. After a firing on Monday the search starts at Monday
    // 23:59:59, so nextWeeklyTime() still sees Monday as today, finds its hour past and returns
    // the Monday after.
    const std::optional<QDateTime> first = nextWeeklyTime(Clock::now(), day, hour);
    if (!first)
        return;
    QPointer<ScheduleManager> self(this);
    addTimer(std::make_shared<ScheduleTimer>(
        *first,
        [day, hour](const QDateTime& fired) { return nextWeeklyTime(searchStartAfterFiring(fired), day, hour); },
        [self] {
            if (self)
                self->performWeeklyBackup();
        }));
}

void ScheduleManager::setupActivityBasedSchedule()
{
    // Commits are watched for the activity-based type alone, but activity monitoring starts for
    // both types.
    if (m_scheduleConfig.scheduleType == ScheduleType::activityBased)
        setupGitWatchers();
    m_deps.startActivityMonitoring();
}

void ScheduleManager::stopWatchers()
{
    for (const auto& watcher : m_fileWatchers)
        watcher->stop();
    m_fileWatchers.clear();
}

void ScheduleManager::setupGitWatchers()
{
    // Starting from an empty list lets this be called repeatedly: startSchedule() gets here twice
    // for an activity-based schedule and still ends with a single set of watchers. The set is a
    // snapshot, so a project added or moved later is picked up only by another call.
    stopWatchers();
    const QList<ProjectPtr> projects = m_deps.activeProjects();
    for (const ProjectPtr& project : projects) {
        if (!project)
            continue;
        const QString name = project->name.value_or(QStringLiteral("Unknown"));
        if (!project->path) {
            logLine(QStringLiteral("Project ") + name + QStringLiteral(" has no path, skipping Git monitoring"));
            continue;
        }
        const QString path = *project->path;
        if (!isValidGitRepository(path)) {
            logLine(QStringLiteral("Project ") + name + QStringLiteral(" at ") + path
                        + QStringLiteral(" is not a valid Git repository, skipping"));
            continue;
        }
        // The callback holds a shared pointer to the project, which keeps it alive while it is
        // watched. The zero-length timer moves the handling to a later turn of the event loop:
        // stopWatchers() destroys watchers, and one must not be destroyed while its own callback
        // is running. With the manager as context object, a pending call is dropped if the manager
        // goes first.
        QPointer<ScheduleManager> self(this);
        auto watcher = std::make_unique<GitCommitWatcher>(
            path,
            [self, project] {
                // Later, outside the watcher's own call.
                QTimer::singleShot(0, self, [self, project] {
                    if (self)
                        self->handleGitCommit(project);
                });
            },
            m_git, m_deps.gitTimeoutMs);
        watcher->start();
        m_fileWatchers.push_back(std::move(watcher));
    }
}

void ScheduleManager::performDailyBackup()
{
    // Daily runs pass the same work-hours test as other triggers: with work hours 9 to 18, a
    // firing at 18:00 is skipped, since the end hour is excluded.
    performScheduledBackup(std::nullopt, std::nullopt);
}

void ScheduleManager::performWeeklyBackup()
{
    performScheduledBackup(std::nullopt, std::nullopt);
}

// ---- next times

std::optional<QDateTime> ScheduleManager::nextDailyTime(const QDateTime& now, qint64 hour)
{
    if (!isHour(hour))
        return std::nullopt;
    const QTimeZone zone = Clock::timeZone();
    const QDateTime local = now.toTimeZone(zone);
    // Today, tomorrow and the day after are tried; the third covers a date for which localTime()
    // has no result. The comparison is strict: at exactly 09:00:00 with hour 9 the answer is
    // tomorrow's 09:00, so a time just reached is not given out again.
    for (int days = 0; days <= 2; ++days) {
        const std::optional<QDateTime> candidate = localTime(local.date().addDays(days), int(hour), zone);
        if (candidate && now < *candidate)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QDateTime> ScheduleManager::nextWeeklyTime(const QDateTime& now, qint64 weekday, qint64 hour)
{
    if (!isWeekday(weekday) || !isHour(hour))
        return std::nullopt;
    const QTimeZone zone = Clock::timeZone();
    const QDate today = now.toTimeZone(zone).date();
    // Starting with today, at most seven days on.
    QDate day;
    for (int offset = 0; offset < 7; ++offset) {
        if (today.addDays(offset).dayOfWeek() == weekday) {
            day = today.addDays(offset);
            break;
        }
    }
    if (!day.isValid())
        return std::nullopt;
    // Steps of seven days keep the weekday. On Monday at 10:00 with weekday 1 and hour 9, week 0
    // gives 09:00 today, which is past, so week 1 gives next Monday. Week 2 serves when
    // localTime() has no result for a date.
    for (int weeks = 0; weeks <= 2; ++weeks) {
        const std::optional<QDateTime> candidate = localTime(day.addDays(7 * weeks), int(hour), zone);
        if (candidate && now < *candidate)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QDateTime> ScheduleManager::calculateNextDailyBackup()
{
    const qint64 hour = m_scheduleConfig.dailyBackupTime;
    logLine(QStringLiteral("📅 Daily backup time: ") + QString::number(hour) + QStringLiteral(":00"));
    const QDateTime now = Clock::now();
    const QTimeZone zone = Clock::timeZone();
    // Worked out apart from nextDailyTime() so that the log can tell today from tomorrow. The
    // range test comes first, and an hour such as 24 ends here with no value.
    const std::optional<QDateTime> today =
        isHour(hour) ? localTime(now.toTimeZone(zone).date(), int(hour), zone) : std::nullopt;
    if (!today) {
        logLine(QStringLiteral("❌ Failed to create date from components"));
        return std::nullopt;
    }
    if (now < *today) {
        logLine(QStringLiteral("📅 Scheduled for today: ") + scheduleLogDate(today));
        return today;
    }
    const std::optional<QDateTime> next = nextDailyTime(now, hour);
    if (!next) {
        logLine(QStringLiteral("❌ Failed to calculate tomorrow's backup time"));
        return std::nullopt;
    }
    logLine(QStringLiteral("📅 Scheduled for tomorrow: ") + scheduleLogDate(next));
    return next;
}

std::optional<QDateTime> ScheduleManager::calculateNextWeeklyBackup()
{
    return nextWeeklyTime(Clock::now(), m_scheduleConfig.weeklyBackupDay, m_scheduleConfig.weeklyBackupTime);
}

void ScheduleManager::refreshNextScheduledBackup()
{
    if (m_scheduleConfig.scheduleType == ScheduleType::timeBased)
        updateNextScheduledBackup(true);
}

void ScheduleManager::updateNextScheduledBackup(bool forceUpdate)
{
    logLine(QStringLiteral("🔄 updateNextScheduledBackup called with forceUpdate: ") + scheduleLogBool(forceUpdate));
    logLine(QStringLiteral("📊 Current config - type: ") + rawValue(m_scheduleConfig.scheduleType)
                + QStringLiteral(", interval: ") + scheduleLogInterval(m_scheduleConfig.timeInterval));
    intervalCheck();
    if (m_scheduleConfig.scheduleType == ScheduleType::activityBased) {
        logLine(QStringLiteral("⏸️ Not time-based schedule, setting next backup to nil"));
        setNextScheduledBackup(std::nullopt);
        return;
    }
    const QDateTime now = Clock::now();
    // Without force, a time still ahead is kept. Calls that follow a finished or skipped run pass
    // true, so that the time is worked out again.
    if (!forceUpdate && m_nextScheduledBackup && *m_nextScheduledBackup > now) {
        logLine(QStringLiteral("⏭️ Keeping existing valid backup time: ") + scheduleLogDate(m_nextScheduledBackup));
        return;
    }
    const TimeInterval interval = m_scheduleConfig.timeInterval;
    const double seconds = timeIntervalSeconds(interval);
    logLine(QStringLiteral("🕐 Updating next backup time for interval: ") + rawValue(interval));
    logLine(QStringLiteral("🔍 TimeInterval enum cases: ") + scheduleLogAllIntervals());
    logLine(QStringLiteral("🔍 Current timeInterval: ") + scheduleLogIntervalCaseName(interval));
    logLine(QStringLiteral("⏰ Interval seconds: ") + scheduleLogSeconds(seconds));
    std::optional<QDateTime> next;
    // Daily and weekly follow the calendar, while the other intervals count from now: at 10:20,
    // every2Hours gives 12:20, but daily at hour 9 gives tomorrow 09:00.
    if (interval == TimeInterval::daily) {
        logLine(QStringLiteral("📅 Calculating daily backup time"));
        next = calculateNextDailyBackup();
    } else if (interval == TimeInterval::weekly) {
        logLine(QStringLiteral("📅 Calculating weekly backup time"));
        next = calculateNextWeeklyBackup();
    } else {
        logLine(QStringLiteral("⏰ Calculating interval backup time: ") + rawValue(interval));
        next = now.addMSecs(qint64(seconds * 1000.0));
    }
    setNextScheduledBackup(next);
    logLine(QStringLiteral("Updated next backup time to: ") + scheduleLogDate(next));
}

// ---- the run

bool ScheduleManager::isWithinWorkHours(bool logDetails)
{
    const QDateTime now = Clock::now().toTimeZone(Clock::timeZone());
    const int hour = now.time().hour();
    const int weekday = now.date().dayOfWeek(); // Monday = 1
    const ScheduleConfiguration& config = m_scheduleConfig;
    if (logDetails) {
        logLine(QStringLiteral("🕐 Work time check - Current: ") + QString::number(hour)
                    + QStringLiteral(":00, Weekday (Mon=1): ") + QString::number(weekday));
        logLine(QStringLiteral("🕐 Work hours: ") + QString::number(config.workHoursStart) + QStringLiteral(":00 - ")
                    + QString::number(config.workHoursEnd) + QStringLiteral(":00"));
        logLine(QStringLiteral("🕐 Work days: ") + scheduleLogWorkDays(config.workDays));
    }
    // Whole hours are compared, with the end excluded: 9 to 18 admits 09:00 up to 17:59 and
    // refuses 18:00. The start has to be below the end for any hour to match, and an empty
    // workDays set matches no day.
    const bool inHours = config.workHoursStart <= hour && hour < config.workHoursEnd;
    const bool workDay = config.workDays.count(weekday) > 0;
    if (logDetails) {
        if (!inHours)
            logLine(QStringLiteral("❌ Outside work hours"));
        else if (workDay)
            logLine(QStringLiteral("✅ Within work time"));
        else
            logLine(QStringLiteral("❌ Not a work day"));
    }
    return inHours && workDay;
}

void ScheduleManager::updateActivityLevel()
{
    const ActivityLevel level = m_deps.currentActivityLevel();
    if (level == m_currentActivityLevel)
        return;
    m_currentActivityLevel = level;
    emit currentActivityLevelChanged();
}

bool ScheduleManager::shouldPerformBackup()
{
    if (!isWithinWorkHours(true))
        return false;
    // Reads the cached level, so handleGitCommit() calls updateActivityLevel() first. A low level
    // holds back activity-based schedules and has no effect on time-based ones.
    return !(m_currentActivityLevel == ActivityLevel::Low
             && m_scheduleConfig.scheduleType == ScheduleType::activityBased);
}

void ScheduleManager::handleGitCommit(const ProjectPtr& project)
{
    if (!project)
        return;
    // Commits start backups only while automatic backups are switched on.
    if (!m_scheduleConfig.isEnabled) {
        logLine(QStringLiteral("⏸️ Schedule is disabled, ignoring commit in ")
                    + project->name.value_or(QStringLiteral("Unknown")));
        return;
    }
    if (m_scheduleConfig.activityTriggers.isEmpty())
        return;
    // Recorded before the work-hours and level tests, so a commit that starts no backup still
    // counts as activity.
    m_lastActivityTime = Clock::now();
    emit lastActivityTimeChanged();
    updateActivityLevel();
    // The first of two work-hours tests: performScheduledBackup() makes its own after the delay
    // and the message lookup. A commit at 17:59:59 can pass here and be refused there once it is
    // 18:00.
    if (!shouldPerformBackup())
        return;
    if (!project->path) {
        performScheduledBackup(QList<ProjectPtr>{project}, std::nullopt);
        return;
    }
    // Let git finish writing the commit before its message is read.
    const QString path = *project->path;
    // The context object drops the wait if the manager is destroyed, and the QPointer covers the
    // later message callback. The path is a copy, so changing the project's path during the wait
    // does not redirect the lookup.
    QPointer<ScheduleManager> self(this);
    QTimer::singleShot(m_deps.commitSettleMs, this, [self, project, path] {
        if (!self)
            return;
        self->commitDescription(path, [self, project](const std::optional<QString>& description) {
            if (self)
                self->performScheduledBackup(QList<ProjectPtr>{project}, description);
        });
    });
}

void ScheduleManager::commitDescription(const QString& path, OptionalTextCallback done)
{
    // The wisp:: prefix is needed: inside the class the plain name finds this member, which hides
    // the free function. The two filter wrappers below do the same.
    wisp::commitDescription(path, *m_git, m_deps.gitTimeoutMs, this, std::move(done));
}

void ScheduleManager::skip(const QString& line, const std::function<void()>& finished)
{
    // Common end of runs that start no backup. The next time is renewed because the one that set
    // off this run may have just passed, and `finished`, which may be empty, comes last so that
    // its caller sees the renewed time.
    logLine(line);
    refreshNextScheduledBackup();
    if (finished)
        finished();
}

void ScheduleManager::performScheduledBackup(const std::optional<QList<ProjectPtr>>& projects,
                                             const std::optional<QString>& description,
                                             std::function<void()> finished)
{
    logLine(QStringLiteral("🔄 Scheduled backup triggered at ") + scheduleLogDate(Clock::now()));
    if (!isWithinWorkHours(true)) {
        skip(QStringLiteral("⏰ Not in work hours, skipping backup"), finished);
        return;
    }
    // A list passed in, as from a commit, replaces the active projects as candidates but still
    // goes through the priority filter below: a commit in a project the user did not pick backs up
    // nothing.
    const QList<ProjectPtr> candidates = projects ? *projects : m_deps.activeProjects();
    if (candidates.isEmpty()) {
        skip(QStringLiteral("❌ No active projects found, skipping backup"), finished);
        return;
    }
    // An empty priority list selects nothing: scheduled runs back up only
    // the projects the user picked.
    const QList<ProjectPtr> selected =
        m_scheduleConfig.priorityProjects.isEmpty() ? QList<ProjectPtr>() : filterPriorityProjects(candidates);
    if (m_scheduleConfig.scheduleType == ScheduleType::timeBased && m_scheduleConfig.onlyBackupWhenChanged) {
        QPointer<ScheduleManager> self(this);
        filterChangedProjectsInBackground(
            selected, [self, selected, description, finished](const QList<ProjectPtr>& changed) {
                // With the manager gone there is no state left to update, but a waiting caller is
                // still told that the run is over.
                if (!self) {
                    if (finished)
                        finished();
                    return;
                }
                if (changed.isEmpty()) {
                    self->skip(QStringLiteral("ℹ️ No projects changed since last backup; skipping scheduled run"),
                               finished);
                    return;
                }
                self->backUpSelected(selected, changed, description, finished);
            });
        return;
    }
    backUpSelected(selected, selected, description, std::move(finished));
}

void ScheduleManager::backUpSelected(const QList<ProjectPtr>& selected, const QList<ProjectPtr>& toBackUp,
                                     const std::optional<QString>& description, std::function<void()> finished)
{
    // Tests `selected`, not `toBackUp`: after a change scan the latter is known to hold something,
    // so this catches the direct call with an empty selection.
    if (selected.isEmpty()) {
        skip(QStringLiteral("❌ No projects selected in schedule settings, skipping backup"), finished);
        return;
    }
    logLine(QStringLiteral("📦 Performing scheduled backup for ") + QString::number(toBackUp.size())
                + QStringLiteral(" projects:"));
    for (const ProjectPtr& project : toBackUp) {
        logLine(QStringLiteral("  - ") + project->name.value_or(QStringLiteral("Unknown")) + QStringLiteral(": ")
                    + project->path.value_or(QStringLiteral("No path")));
    }
    // A commit's message becomes the description; timer runs, and commits that yielded no message,
    // get "Schedule".
    runBatch(toBackUp, description ? description : std::optional<QString>(QStringLiteral("Schedule")),
             std::move(finished));
}

void ScheduleManager::runBatch(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                               std::function<void()> finished)
{
    const qint64 count = projects.size();
    QPointer<ScheduleManager> self(this);
    m_deps.runBackupSession(projects, description, [self, count, finished](bool success) {
        if (!self) {
            if (finished)
                finished();
            return;
        }
        if (success) {
            logLine(QStringLiteral("✅ Scheduled backup completed successfully"));
            // Stored on success only, so the saved time belongs to the last run that worked. The
            // next time is worked out again after either outcome.
            self->m_defaults->set(kLastScheduledBackupKey, Clock::now());
            self->updateNextScheduledBackup(true);
            if (self->m_scheduleConfig.notifyOnSchedule)
                self->sendScheduleNotification(true, count);
        } else {
            logLine(QStringLiteral("❌ Scheduled backup failed"));
            if (self->m_scheduleConfig.notifyOnSchedule)
                self->sendScheduleNotification(false, count);
            self->updateNextScheduledBackup(true);
        }
        if (finished)
            finished();
    });
}

// ---- selection

QList<ProjectPtr> ScheduleManager::filterPriorityProjects(const QList<ProjectPtr>& projects) const
{
    return wisp::filterPriorityProjects(projects, m_scheduleConfig.priorityProjects);
}

QList<ProjectPtr> ScheduleManager::filterChangedProjects(const QList<ProjectPtr>& projects) const
{
    return wisp::filterChangedProjects(projects, m_deps.changeScan);
}

void ScheduleManager::filterChangedProjectsInBackground(const QList<ProjectPtr>& projects,
                                                        std::function<void(const QList<ProjectPtr>&)> done)
{
    // The pool works on copies, so a project changed here meanwhile is never
    // read while it is written.
    QList<ProjectPtr> copies;
    // Null entries stay in the list as nulls, so that copies and originals have the same
    // positions.
    for (const ProjectPtr& project : projects)
        copies << (project ? std::make_shared<Project>(*project) : ProjectPtr());
    const ChangeScanFunction scan = m_deps.changeScan;
    // The result comes in a later turn, even for a scan over at once.
    PoolJob::run(
        QThreadPool::globalInstance(),
        [copies, scan] {
            const QList<ProjectPtr> passed = wisp::filterChangedProjects(copies, scan);
            QList<qsizetype> indexes;
            // Results travel back as positions, because the caller needs its own objects and not
            // the copies. indexOf() compares pointers, and each copy is an object of its own: of
            // A, B and C with only C changed, the pool returns 2, and entry 2 of the originals is
            // C.
            for (const ProjectPtr& copy : passed)
                indexes << copies.indexOf(copy);
            return indexes;
        },
        this,
        [projects, done = std::move(done)](const QList<qsizetype>& indexes) {
            QList<ProjectPtr> changed;
            for (qsizetype index : indexes)
                changed << projects.at(index);
            done(changed);
        });
}

void ScheduleManager::sendScheduleNotification(bool success, qint64 count)
{
    if (success) {
        m_deps.sendNotification(localized(QStringLiteral("schedule_notification_success_title")),
                                format(localized(QStringLiteral("schedule_notification_success_body")), count),
                                true);
    } else {
        m_deps.sendNotification(localized(QStringLiteral("schedule_notification_failed_title")),
                                localized(QStringLiteral("schedule_notification_failed_body")), false);
    }
}

// ---- renamed projects

void ScheduleManager::followProjectRename(const QString& oldName, const QString& newName,
                                          const QList<ProjectPtr>& projects)
{
    // Tells whether some project still has the old name, in which case an entry in the priority
    // list can stand for that project too.
    const bool stillCarried = std::any_of(projects.cbegin(), projects.cend(),
                                          [&](const ProjectPtr& p) { return p && p->name == oldName; });
    const std::optional<QStringList> renamed =
        renamedPriorityProjects(m_scheduleConfig.priorityProjects, oldName, newName, stillCarried);
    if (!renamed)
        return;
    // Works on a copy and goes through updateConfiguration(), so the new list is saved and
    // announced. The list is not a timing setting, so running timers are left as they are.
    ScheduleConfiguration config = m_scheduleConfig;
    config.priorityProjects = *renamed;
    logLine(QStringLiteral("✏️ Scheduled project renamed: ") + oldName + QStringLiteral(" → ") + newName);
    updateConfiguration(config);
}

void ScheduleManager::followProjectRenames(DataManager& data)
{
    // With `this` as context the connection ends with the manager, and it also ends with `data` as
    // the sender, so the captured reference is not used after its object. The project list is read
    // when the signal comes, not now.
    connect(&data, &DataManager::projectRenamed, this, [this, &data](const QString& oldName, const QString& newName) {
        followProjectRename(oldName, newName, data.projects());
    });
}

// ---- stored configuration

void ScheduleManager::loadConfiguration()
{
    logLine(QStringLiteral("📥 Loading schedule configuration..."));
    const std::optional<QByteArray> data = m_defaults->data(kConfigurationKey);
    std::optional<ScheduleConfiguration> stored;
    if (data)
        stored = ScheduleConfiguration::fromJsonData(*data);
    // Missing data and data that fromJsonData() refuses are treated alike: the struct's defaults
    // stay in force and nothing is written back.
    if (stored) {
        setScheduleConfig(*stored);
        logLine(QStringLiteral("✅ Loaded saved configuration: type=") + rawValue(m_scheduleConfig.scheduleType)
                    + QStringLiteral(", interval=") + scheduleLogInterval(m_scheduleConfig.timeInterval)
                    + QStringLiteral(", enabled=") + scheduleLogBool(m_scheduleConfig.isEnabled));
        return;
    }
    logLine(QStringLiteral("⚠️ No saved configuration found, using defaults: type=")
                + rawValue(m_scheduleConfig.scheduleType) + QStringLiteral(", interval=")
                + scheduleLogInterval(m_scheduleConfig.timeInterval) + QStringLiteral(", enabled=")
                + scheduleLogBool(m_scheduleConfig.isEnabled));
}

void ScheduleManager::saveConfiguration()
{
    // The whole configuration is one value under one key, so a save replaces all settings
    // together.
    m_defaults->set(kConfigurationKey, m_scheduleConfig.toJsonData());
}

} // namespace wisp
