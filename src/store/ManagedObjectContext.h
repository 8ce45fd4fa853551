#pragma once

#include "store/Entities.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <vector>

namespace wisp {

// The one context over the store (the GUI thread's "view context"): fetches
// return shared objects, inserts and deletes are pending until save(), and
// save() writes every inserted, changed or deleted object in one transaction.
class ManagedObjectContext : public QObject {
    Q_OBJECT
public:
    enum class Order { Ascending, Descending };

    explicit ManagedObjectContext(QSqlDatabase db, QObject* parent = nullptr);

    ProjectPtr insertProject();
    BackupSessionPtr insertBackupSession();
    CodingActivityPtr insertCodingActivity();

    // Every project, by creation date.
    QList<ProjectPtr> fetchProjects(Order byCreatedDate, QString* error = nullptr);
    // How many projects have exactly this name and path (0 or 1 in practice).
    int countProjects(const QString& name, const QString& path, QString* error = nullptr);
    // The newest sessions first, at most `limit`.
    QList<BackupSessionPtr> fetchBackupSessions(int limit, QString* error = nullptr);
    // The first coding-activity record whose date is on or after `since`.
    CodingActivityPtr fetchCodingActivity(const QDateTime& since, QString* error = nullptr);
    QList<CodingActivityPtr> fetchAllCodingActivities(QString* error = nullptr);

    void deleteObject(const ProjectPtr& p);
    void deleteObject(const BackupSessionPtr& s);
    void deleteObject(const CodingActivityPtr& a);

    bool hasChanges() const;
    bool save(QString* error = nullptr);
    // Forgets unsaved changes: changed objects get their saved values back,
    // inserted ones are dropped, deleted ones come back.
    void rollback();

    // Tests: fail the next save with this message.
    void failNextSaveForTesting(const QString& message) { m_failNextSave = message; }

signals:
    // After a save that wrote something.
    void didSave();

private:
    template <typename T>
    struct Registered {
        std::shared_ptr<T> object;
        std::optional<T> saved; // empty for inserted, not yet saved objects
        bool deleted = false;
    };

    template <typename T>
    std::shared_ptr<T> registerFetched(std::map<qint64, Registered<T>>& map, qint64 rowId, T&& value);
    bool saveProjects(QString* error);
    bool saveSessions(QString* error);
    bool saveActivities(QString* error);

    QSqlDatabase m_db;
    qint64 m_nextTemporaryId = -1;
    std::map<qint64, Registered<Project>> m_projects;
    std::map<qint64, Registered<BackupSession>> m_sessions;
    std::map<qint64, Registered<CodingActivity>> m_activities;
    QString m_failNextSave;
};

} // namespace wisp
