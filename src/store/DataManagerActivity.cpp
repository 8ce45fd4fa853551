// Today's coding activity and session times of DataManager.
// Placeholder bodies until activity tracking is built.
#include "store/DataManager.h"

namespace wisp {

void DataManager::loadTodayActivity() {}

void DataManager::recordTodayActivity(int projectsActive, int backupsPerformed, double activeTime)
{
    Q_UNUSED(projectsActive);
    Q_UNUSED(backupsPerformed);
    Q_UNUSED(activeTime);
}

void DataManager::loadTodaySessionTimes() {}

void DataManager::saveTodaySessionTimes() {}

void DataManager::recordSessionActivity(const QDateTime& at, SessionTimeSource source)
{
    Q_UNUSED(at);
    Q_UNUSED(source);
}

void DataManager::resetTodaySessionIfNewDay(const QDateTime& now) { Q_UNUSED(now); }

void DataManager::inferTodaySessionFromFileChanges() {}

void DataManager::startActivityTimer() {}

void DataManager::performActivityCheck() {}

bool DataManager::hasRecentFileActivity() { return false; }

void DataManager::updateProjectActivityCache(const QList<QPair<QString, QDateTime>>& changes, const QDateTime& now)
{
    Q_UNUSED(changes);
    Q_UNUSED(now);
}

void DataManager::pruneProjectActivityCache(const QDateTime& now) { Q_UNUSED(now); }

void DataManager::refreshProjectActivityCache(const QList<ProjectPtr>& projects) { Q_UNUSED(projects); }

QList<ProjectPtr> DataManager::recentlyActiveProjects(int limit) const
{
    Q_UNUSED(limit);
    return {};
}

} // namespace wisp
