// Today's coding activity and session times of DataManager: the day's
// activity record, the first and last activity times, the per-project cache of
// folder changes, and the 10 s tick that feeds them.
#include "store/DataManager.h"

#include "store/PersistenceController.h"
#include "store/ProjectChangeScan.h"
#include "store/UserActivityProbe.h"
#include "store/UserDefaults.h"
#include "util/Clock.h"
#include "util/LogLine.h"
#include "util/PoolJob.h"

#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace wisp {

namespace {

using Changes = QList<QPair<QString, QDateTime>>;

// A change younger than this counts as coding going on now.
constexpr double kRecentChangeSeconds = 300.0;
// Cache entries older than this are dropped; projects changed since count as recently active.
constexpr double kCacheLifetimeSeconds = 86400.0;

// The three names are only prefixes: todayKey() appends the current day, as in
// todayFirstActivityAt_20250314. Each day so has its own entries, and a load after midnight cannot
// pick up yesterday's.
const QString kFirstActivityKey = QStringLiteral("todayFirstActivityAt");
const QString kLastActiveKey = QStringLiteral("todayLastActiveAt");
const QString kFirstSourceKey = QStringLiteral("todayFirstActivitySource");

// The day is taken in Clock's zone, whatever zone t carries: 23:30 UTC already belongs to the next
// day when that zone is one hour ahead. Day comparisons here go through this, so both sides use
// one zone.
QDate localDate(const QDateTime& t) { return t.toTimeZone(Clock::timeZone()).date(); }

// startOfDay() gives the first moment that exists on that date, which is later than 00:00 where a
// daylight-saving change skips midnight.
QDateTime startOfToday() { return localDate(Clock::now()).startOfDay(Clock::timeZone()); }

// Takes qint64 so that callers can add before clamping: 32760 + 10 becomes 32767 instead of
// wrapping to a negative count.
qint16 clampToInt16(qint64 value)
{
    return qint16(std::clamp<qint64>(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

double secondsSince1970(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

// Rounds instead of truncating, because a fraction such as .123 s has no exact double. Truncation
// could bring a saved time back one millisecond early.
QDateTime fromSecondsSince1970(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Clock::timeZone());
}

// The latest change in each folder that has one, in the folders' order.
Changes scanFolders(const QList<QString>& folders, const std::optional<QSet<QString>>& extensions)
{
    // A folder without a dated file adds no entry, so the result can be shorter than the input;
    // each date therefore travels with its folder. This runs on pool threads and must not touch
    // DataManager's members.
    Changes changes;
    for (const QString& folder : folders) {
        if (const auto latest = latestModificationDate(folder, kChangeScanMaxDepth, kChangeScanMaxFiles, extensions))
            changes.append({folder, *latest});
    }
    return changes;
}

bool isRecentChange(const QDateTime& change, const QDateTime& now)
{
    // The limit is exclusive: 299.9 s counts, 300 s does not. A change later than `now` gives a
    // negative age and counts too, as for a file saved while the scan that followed the tick was
    // still running.
    return double(change.msecsTo(now)) / 1000.0 < kRecentChangeSeconds;
}

} // namespace

// Copies the paths out as plain strings, so a worker can walk the folders without reading Project
// objects that the GUI thread may be changing.
QList<QString> DataManager::activityFolderPaths(const QList<ProjectPtr>& projects) const
{
    QList<QString> paths;
    for (const ProjectPtr& project : projects) {
        if (project && project->isActive && project->path)
            paths << *project->path;
    }
    return paths;
}

void DataManager::setTodayFirstActivityAt(const std::optional<QDateTime>& at)
{
    // QDateTime compares moments, so the same instant given in another zone counts as unchanged
    // and emits nothing.
    if (m_todayFirstActivityAt == at)
        return;
    m_todayFirstActivityAt = at;
    emit todayFirstActivityAtChanged();
}

void DataManager::setTodayLastActiveAt(const std::optional<QDateTime>& at)
{
    if (m_todayLastActiveAt == at)
        return;
    m_todayLastActiveAt = at;
    emit todayLastActiveAtChanged();
}

void DataManager::setTodayFirstActivitySource(SessionTimeSource source)
{
    if (m_todayFirstActivitySource == source)
        return;
    m_todayFirstActivitySource = source;
    emit todayFirstActivitySourceChanged();
}

void DataManager::loadTodayActivity()
{
    QString error;
    CodingActivityPtr record = m_store.viewContext().fetchCodingActivity(startOfToday(), &error);
    // On a failed fetch the record held so far stays in place and no signal goes out.
    if (!error.isEmpty()) {
        logLine(QStringLiteral("Error loading today's activity: ") + error);
        return;
    }
    m_todayActivity = record;
    // Emitted even when the fetch yields the object already held: recordTodayActivity() changes
    // its fields in place, so the pointer alone does not tell whether the content is new.
    emit todayActivityChanged();
}

void DataManager::recordTodayActivity(int projectsActive, int backupsPerformed, double activeTime)
{
    // A record loaded before midnight belongs to that day: find or start today's instead.
    if (m_todayActivity && !(m_todayActivity->date && localDate(*m_todayActivity->date) == localDate(Clock::now()))) {
        // Dropped before the load, because loadTodayActivity() keeps the old record when its fetch
        // fails. Without the reset, today's time could then be added to the earlier day; with it,
        // the branch below starts a new record.
        m_todayActivity.reset();
        loadTodayActivity();
    }
    if (m_todayActivity) {
        m_todayActivity->activeTime += activeTime;
        // Active projects are the day's peak, not a sum: after 3, a tick with 2 leaves 3. Time and
        // backups add up instead.
        m_todayActivity->projectsActive = clampToInt16(std::max<qint64>(m_todayActivity->projectsActive, projectsActive));
        m_todayActivity->backupsPerformed = clampToInt16(qint64(m_todayActivity->backupsPerformed) + backupsPerformed);
    } else {
        CodingActivityPtr record = m_store.viewContext().insertCodingActivity();
        record->id = QUuid::createUuid();
        // The same value loadTodayActivity() looks the record up by, so the two must stay in step.
        record->date = startOfToday();
        record->activeTime = activeTime;
        record->projectsActive = clampToInt16(projectsActive);
        record->backupsPerformed = clampToInt16(backupsPerformed);
        m_todayActivity = record;
    }
    saveContext();
    // The field changes above emit nothing themselves; this reload is what announces them.
    loadTodayActivity();
}

void DataManager::saveTodaySessionTimes()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString firstKey = todayKey(kFirstActivityKey);
    const QString lastKey = todayKey(kLastActiveKey);
    const QString sourceKey = todayKey(kFirstSourceKey);
    // An absent value removes its key, so that a later load does not bring back a time that has
    // been reset.
    if (m_todayFirstActivityAt)
        defaults.set(firstKey, secondsSince1970(*m_todayFirstActivityAt));
    else
        defaults.remove(firstKey);
    if (m_todayLastActiveAt)
        defaults.set(lastKey, secondsSince1970(*m_todayLastActiveAt));
    else
        defaults.remove(lastKey);
    // The unknown source is not written; a missing key stands for it.
    if (m_todayFirstActivitySource != SessionTimeSource::unknown)
        defaults.set(sourceKey, rawValue(m_todayFirstActivitySource));
    else
        defaults.remove(sourceKey);
}

void DataManager::loadTodaySessionTimes()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // A missing key leaves the member as it is; loading does not clear a time already set.
    if (const auto first = defaults.real(todayKey(kFirstActivityKey)))
        setTodayFirstActivityAt(fromSecondsSince1970(*first));
    if (const auto last = defaults.real(todayKey(kLastActiveKey)))
        setTodayLastActiveAt(fromSecondsSince1970(*last));
    std::optional<SessionTimeSource> source;
    if (const auto raw = defaults.string(todayKey(kFirstSourceKey)))
        source = sessionTimeSourceFromRawValue(*raw);
    // A first time stored without a readable source is taken as detected, which keeps a later file
    // scan from replacing it. This needs the first time to be loaded already, hence the order.
    if (!source)
        source = m_todayFirstActivityAt ? SessionTimeSource::detected : SessionTimeSource::unknown;
    setTodayFirstActivitySource(*source);
}

// Detected activity outranks inferred. With 08:10 inferred, a detection at 09:00 makes the first
// time 09:00; a further detection at 09:10 changes nothing, and neither does an inferred 07:50.
// Nothing is saved here: callers follow up with saveTodaySessionTimes().
void DataManager::recordSessionActivity(const QDateTime& at, SessionTimeSource source)
{
    // A first time from another day is replaced outright, whatever its source, so the ranking
    // below applies within one day only.
    if (m_todayFirstActivityAt && localDate(*m_todayFirstActivityAt) != localDate(at)) {
        setTodayFirstActivityAt(at);
        setTodayFirstActivitySource(source);
        return;
    }
    if (source == SessionTimeSource::detected) {
        if (m_todayFirstActivitySource != SessionTimeSource::detected) {
            setTodayFirstActivityAt(at);
            setTodayFirstActivitySource(SessionTimeSource::detected);
        }
        return;
    }
    if (m_todayFirstActivitySource == SessionTimeSource::detected)
        return;
    // Between inferred times the earlier one wins, so repeated scans can only move the first time
    // back.
    if (!m_todayFirstActivityAt || at < *m_todayFirstActivityAt) {
        setTodayFirstActivityAt(at);
        setTodayFirstActivitySource(SessionTimeSource::inferred);
    }
}

void DataManager::resetTodaySessionIfNewDay(const QDateTime& now)
{
    // The first activity time alone decides; while there is none, a last active time is left
    // untouched.
    if (!m_todayFirstActivityAt || localDate(*m_todayFirstActivityAt) == localDate(now))
        return;
    setTodayFirstActivityAt(std::nullopt);
    setTodayLastActiveAt(std::nullopt);
    setTodayFirstActivitySource(SessionTimeSource::unknown);
    // The keys carry the current date, so this clears today's entries and leaves those stored
    // under yesterday's.
    saveTodaySessionTimes();
}

void DataManager::inferTodaySessionFromFileChanges()
{
    // At start-up the project list is not published yet: read it from the store.
    QList<ProjectPtr> projects = m_projects;
    if (projects.isEmpty()) {
        QString error;
        projects = m_store.viewContext().fetchProjects(ManagedObjectContext::Order::Descending, &error);
    }
    // The folders are walked on a worker thread: with many projects on a slow
    // disk the walk takes seconds, and the first window must not wait for it.
    // The first activity tick waits for the walk (it is a scan in progress).
    const QList<QString> folders = activityFolderPaths(projects);
    // Taken before the walk, so a walk that runs past midnight is still judged against the day it
    // started on.
    const QDateTime dayStart = startOfToday();
    m_activityScanRunning = true;
    PoolJob::run(
        QThreadPool::globalInstance(), [folders] { return scanFolders(folders, sourceFileExtensionSet()); }, this,
        [this, dayStart](const Changes& changes) {
            // Cleared before the results are used; until then performActivityCheck() returns at
            // once.
            m_activityScanRunning = false;
            finishSessionInference(changes, dayStart);
        });
}

void DataManager::finishSessionInference(const Changes& changes, const QDateTime& dayStart)
{
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> latest;
    for (const auto& [path, changed] : changes) {
        Q_UNUSED(path);
        // Each folder reports only its latest change, so `earliest` is the earliest of those, not
        // the day's first edit. With folders at 23:50 yesterday, 08:10 and 11:30, the first is
        // skipped and the result is 08:10 to 11:30.
        if (changed < dayStart)
            continue;
        const QDateTime local = changed.toTimeZone(Clock::timeZone());
        if (!earliest || local < *earliest)
            earliest = local;
        if (!latest || local > *latest)
            latest = local;
    }
    if (earliest)
        recordSessionActivity(*earliest, SessionTimeSource::inferred);
    // A last active time already loaded or recorded is kept; the scan only fills a gap.
    if (!m_todayLastActiveAt && latest)
        setTodayLastActiveAt(latest);
    saveTodaySessionTimes();
}

void DataManager::startActivityTimer()
{
    // A second call thus restarts the tick instead of leaving two timers that would both count
    // time. Deleting a null pointer does nothing.
    delete m_activityTimer;
    m_activityTimer = nullptr;

    // Input is watched from now on; this tick runs the watch's checks.
    UserActivityProbe::shared().takeOverChecks();

    // Resets the starting point, so the first tick counts from here and not from an earlier run.
    m_lastActivityCheck = Clock::now();
    m_lastActivityCheckMs = Clock::monotonicMs();
    m_activityTimer = new QTimer(this);
    m_activityTimer->setInterval(int(m_activityCheckInterval * 1000));
    connect(m_activityTimer, &QTimer::timeout, this, &DataManager::performActivityCheck);
    m_activityTimer->start();
}

void DataManager::performActivityCheck()
{
    // A tick whose scans are still running (a slow disk) covers this one too.
    if (m_activityScanRunning)
        return;
    const QDateTime tickTime = Clock::now();
    // A tick 10.2 s after the last check yields 10.2 s, one an hour after it yields the cap of 20
    // s. Skipped ticks do not move the stored time, so the next one that runs covers them up to
    // the cap.
    const qint64 tickMs = Clock::monotonicMs();
    // Measured on the monotonic clock, so a clock change adds or takes away
    // nothing, and capped, so a tick after a suspend adds no more than a
    // couple of ordinary ticks.
    const double elapsed =
        std::clamp(double(tickMs - m_lastActivityCheckMs) / 1000.0, 0.0, 2.0 * m_activityCheckInterval);

    // Both day changes are handled before the scan and the idle test, so yesterday's values
    // disappear after midnight even when nobody is working.
    resetTodaySessionIfNewDay(tickTime);
    if (m_todayActivity && !(m_todayActivity->date && localDate(*m_todayActivity->date) == localDate(tickTime)))
        loadTodayActivity(); // a new day: yesterday's record is no longer today's

    const QList<QString> folders = activityFolderPaths(m_projects);
    // Moved forward whether or not the tick turns out idle; otherwise idle time would be credited
    // to the next active tick.
    m_lastActivityCheck = tickTime;
    m_lastActivityCheckMs = tickMs;
    m_activityScanRunning = true;
    PoolJob::run(
        QThreadPool::globalInstance(), [folders] { return scanFolders(folders, sourceFileExtensionSet()); }, this,
        [this, tickTime, elapsed](const Changes& changes) {
            m_activityScanRunning = false;
            finishActivityCheck(changes, tickTime, elapsed);
        });
}

void DataManager::finishActivityCheck(const Changes& changes, const QDateTime& tickTime, double elapsedSeconds)
{
    // Done before the idle test, so old entries are pruned on idle ticks as well.
    updateProjectActivityCache(changes, tickTime);

    // Checked now rather than trusting a flag that may have stayed on since
    // the last input.
    const bool userActive = UserActivityProbe::shared().checkUserActive();
    // The scans just made answer whether a source file changed recently.
    const bool recentChange = std::any_of(changes.cbegin(), changes.cend(),
                                          [&](const auto& change) { return isRecentChange(change.second, tickTime); });
    if (!userActive && !recentChange)
        return; // idle: nothing recorded

    // The whole interval counts as active. Backups are passed as 0 because a tick performs none.
    recordTodayActivity(activeProjectsCount(), 0, elapsedSeconds);
    recordSessionActivity(tickTime, SessionTimeSource::detected);
    // The time of the tick, not of the scan's end, so a slow disk does not push the last activity
    // later.
    setTodayLastActiveAt(tickTime);
    saveTodaySessionTimes();
}

bool DataManager::hasRecentFileActivity()
{
    const QDateTime now = Clock::now();
    // Walks the folders on the calling thread and stops at the first recent change, so it is
    // slowest when there is none.
    for (const QString& folder : activityFolderPaths(m_projects)) {
        const auto latest =
            latestModificationDate(folder, kChangeScanMaxDepth, kChangeScanMaxFiles, sourceFileExtensionSet());
        if (latest && isRecentChange(*latest, now))
            return true;
    }
    return false;
}

void DataManager::updateProjectActivityCache(const Changes& changes, const QDateTime& now)
{
    bool changed = false;
    for (const auto& [path, date] : changes) {
        auto it = m_projectActivityCache.find(path);
        // An equal date is no change, so rescanning untouched folders emits nothing.
        if (it == m_projectActivityCache.end() || *it < date) {
            m_projectActivityCache.insert(path, date);
            changed = true;
        }
    }
    if (changed)
        emit projectActivityCacheChanged();
    // Pruning comes last, so a result for a project removed during the scan is taken out again at
    // once.
    pruneProjectActivityCache(now);
}

void DataManager::pruneProjectActivityCache(const QDateTime& now)
{
    const QDateTime cutoff = now.addMSecs(-qint64(kCacheLifetimeSeconds * 1000));
    QSet<QString> known;
    for (const ProjectPtr& project : m_projects) {
        // Inactive projects count as known: switching a project off keeps its entry until it ages
        // out.
        if (project && project->path)
            known.insert(*project->path);
    }
    bool changed = false;
    for (auto it = m_projectActivityCache.begin(); it != m_projectActivityCache.end();) {
        if (!known.contains(it.key()) || *it < cutoff) {
            // erase() returns the next entry, so the iterator must not be advanced as well.
            it = m_projectActivityCache.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        emit projectActivityCacheChanged();
}

void DataManager::refreshProjectActivityCache(const QList<ProjectPtr>& projects)
{
    const QList<QString> folders = activityFolderPaths(projects);
    if (folders.isEmpty())
        return;
    // Passes no extension set, unlike the tick. It also leaves m_activityScanRunning alone, so it
    // can overlap a tick's scan; as the later date wins, the order in which they finish does not
    // matter.
    PoolJob::run(QThreadPool::globalInstance(), [folders] { return scanFolders(folders, std::nullopt); }, this,
                 [this](const Changes& changes) {
                     if (changes.isEmpty())
                         return; // nothing found: the cache stays as it is
                     updateProjectActivityCache(changes, Clock::now());
                 });
}

QList<DataManager::ProjectActivity> DataManager::recentlyActiveProjects(int limit) const
{
    if (limit <= 0)
        return {};
    // Checked again here, since entries may have passed 24 h since the last pruning.
    const QDateTime cutoff = Clock::now().addMSecs(-qint64(kCacheLifetimeSeconds * 1000));
    QList<ProjectActivity> found;
    for (const ProjectPtr& project : m_projects) {
        if (!project || !project->isActive || !project->path)
            continue;
        const auto it = m_projectActivityCache.constFind(*project->path);
        if (it != m_projectActivityCache.cend() && !(*it < cutoff))
            found.append({project, it->toTimeZone(Clock::timeZone())});
    }
    // Stable, so projects with equal dates keep their order in m_projects. The cut to `limit` must
    // follow the sort, or newer changes could be lost.
    std::stable_sort(found.begin(), found.end(),
                     [](const ProjectActivity& a, const ProjectActivity& b) { return a.lastActivity > b.lastActivity; });
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

} // namespace wisp
