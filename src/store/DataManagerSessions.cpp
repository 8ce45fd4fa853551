// Backup sessions and batch backups of DataManager.
#include "store/DataManager.h"

#include "store/PersistenceController.h"
#include "store/ProjectBatchBackup.h"
#include "util/Clock.h"
#include "util/LogLine.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace wisp {

void DataManager::runBackupSession(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   std::function<void(bool)> completion)
{
    if (!ProjectBatchBackup::isInstalled()) {
        logLine(QStringLiteral("No backup engine to run the backup session: nothing backed up"));
        if (completion)
            completion(false);
        return;
    }
    // The session is saved as not completed before the batch starts, and finishBackupSession()
    // closes it.
    const BackupSessionPtr session = startBackupSession();
    // The manager may be destroyed while the batch runs; the pointer then turns null. The caller
    // still gets its answer, but the session is not closed.
    QPointer<DataManager> self(this);
    ProjectBatchBackup::run(projects, description, [self, session, completion](const QList<ProjectPtr>& succeeded) {
        if (!self) {
            if (completion)
                completion(!succeeded.isEmpty());
            return;
        }
        self->finishBackupSession(session, succeeded, completion);
    });
}

void DataManager::finishBackupSession(const BackupSessionPtr& session, const QList<ProjectPtr>& succeededProjects,
                                      const std::function<void(bool)>& completion)
{
    // Comes before the test for successes, so a session in which every backup failed is closed
    // too, with a count of 0.
    endBackupSession(session, int(succeededProjects.size()));
    if (succeededProjects.isEmpty()) {
        if (completion)
            completion(false);
        return;
    }
    // Only the projects whose own backup succeeded have a new backup.
    for (const ProjectPtr& project : succeededProjects) {
        // These pointers share the store's objects, so the saveContext() below writes the new
        // dates.
        if (project)
            project->lastBackupDate = Clock::now();
    }
    saveContext();
    loadProjects();

    const QDateTime now = Clock::now();
    recordSessionActivity(now, SessionTimeSource::detected);
    m_todayLastActiveAt = now;
    emit todayLastActiveAtChanged();
    saveTodaySessionTimes();
    // Called last, so the caller finds the dates and session times already updated; the reloaded
    // project list follows in a later event-loop turn.
    if (completion)
        completion(true);
}

BackupSessionPtr DataManager::startBackupSession()
{
    BackupSessionPtr session = m_store.viewContext().insertBackupSession();
    session->id = QUuid::createUuid();
    session->startTime = Clock::now();
    session->isCompleted = false;
    session->projectsBackedUp = 0;
    saveContext();
    return session;
}

void DataManager::endBackupSession(const BackupSessionPtr& session, int projectsBackedUp)
{
    if (!session)
        return;
    session->endTime = Clock::now();
    // startTime must be set, as startBackupSession() does. A run of 90500 ms gives 90.5.
    session->duration = double(session->startTime->msecsTo(*session->endTime)) / 1000.0;
    // Limited to the range of qint16 before narrowing, so a large count cannot turn negative.
    session->projectsBackedUp = qint16(std::clamp(projectsBackedUp, 0, 32767));
    session->isCompleted = true;
    saveContext();
    loadRecentBackupSessions();
    loadProjects();
}

void DataManager::loadRecentBackupSessions()
{
    QString error;
    const QList<BackupSessionPtr> fetched = m_store.viewContext().fetchBackupSessions(10, &error);
    if (!error.isEmpty()) {
        logLine(QStringLiteral("Error loading recent backup sessions: ") + error);
        return;
    }
    // Queued, so a caller still sees the previous list on return. The lambda holds its own copy of
    // the fetched list.
    QMetaObject::invokeMethod(
        this,
        [this, fetched] {
            m_recentBackupSessions = fetched;
            emit recentBackupSessionsChanged();
        },
        Qt::QueuedConnection);
}

} // namespace wisp
