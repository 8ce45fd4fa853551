// Backup sessions and batch backups of DataManager.
// Placeholder bodies until the batch backup is built on the backup engine.
#include "store/DataManager.h"

#include "store/PersistenceController.h"
#include "util/Clock.h"

#include <QTextStream>
#include <QUuid>

namespace wisp {

void DataManager::runBackupSession(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   std::function<void(bool)> completion)
{
    Q_UNUSED(projects);
    Q_UNUSED(description);
    const BackupSessionPtr session = startBackupSession();
    endBackupSession(session, 0);
    if (completion)
        completion(false);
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
    session->duration = double(session->startTime->msecsTo(*session->endTime)) / 1000.0;
    session->projectsBackedUp = qint16(projectsBackedUp);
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
        QTextStream(stdout) << "Error loading recent backup sessions: " << error << Qt::endl;
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, fetched] {
            m_recentBackupSessions = fetched;
            emit recentBackupSessionsChanged();
        },
        Qt::QueuedConnection);
}

} // namespace wisp
