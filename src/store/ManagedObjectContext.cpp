/*
 * Maps the rows of three SQL tables to shared in-memory objects and writes pending edits back. A
 * fetch registers each row under its rowid, next to a copy of its saved values, and merges in
 * objects inserted but not yet saved. Callers edit the shared objects directly, and comparing
 * object with copy is how hasChanges() and save() find the edits. Inserted objects sit in the same
 * maps under negative keys until a save gives them a rowid. The save helpers rely on the
 * transaction that save() opens around them.
 */
#include "store/ManagedObjectContext.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace wisp {

namespace {

// An absent value becomes a typed null QVariant, which is bound as SQL NULL and read back as
// absent by the matching helper below.
QVariant fromText(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString)); }
QVariant fromData(const std::optional<QByteArray>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QByteArray));
}
// Dates are stored as milliseconds since the epoch: 1.5 s after it is written as 1500. toDate()
// gives back the same instant in UTC, whatever time zone the original carried.
QVariant fromDate(const std::optional<QDateTime>& v)
{
    return v ? QVariant(v->toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}
// A null id is stored as NULL and comes back as a null QUuid; other ids are stored as text without
// braces, a form QUuid::fromString() accepts.
QVariant fromUuid(const QUuid& id)
{
    return id.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(id.toString(QUuid::WithoutBraces));
}

std::optional<QString> toText(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<QString>(v.toString()); }
std::optional<QByteArray> toData(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<QByteArray>(v.toByteArray());
}
std::optional<QDateTime> toDate(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}
QUuid toUuid(const QVariant& v) { return v.isNull() ? QUuid() : QUuid::fromString(v.toString()); }

bool fail(QString* error, const QSqlQuery& q)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

// Shared by the SELECT and the INSERT. readProject(), bindProject() and the UPDATE text in
// saveProjects() follow this order, and the INSERT has one placeholder for each of the eleven
// names, so a new column has to be added in all those places.
constexpr auto kProjectColumns =
    "uuid, name, path, isActive, lastBackupDate, backupFrequency, createdDate, version, "
    "backupConfigData, pathBookmarkData, destinationBookmarkData";

// `o` is the result column where the fields begin. fetchProjects() passes 1 because rowid takes
// column 0, so uuid is read from column 1 and destinationBookmarkData from column 11.
Project readProject(const QSqlQuery& q, int o)
{
    Project p;
    p.id = toUuid(q.value(o + 0));
    p.name = toText(q.value(o + 1));
    p.path = toText(q.value(o + 2));
    p.isActive = q.value(o + 3).toBool();
    p.lastBackupDate = toDate(q.value(o + 4));
    p.backupFrequency = toText(q.value(o + 5));
    p.createdDate = toDate(q.value(o + 6));
    p.version = toText(q.value(o + 7));
    p.backupConfigData = toData(q.value(o + 8));
    p.pathBookmarkData = toData(q.value(o + 9));
    p.destinationBookmarkData = toData(q.value(o + 10));
    return p;
}

// Binding is by position, so these calls must keep the order of kProjectColumns. The UPDATE adds
// the rowid afterwards, for its twelfth placeholder.
void bindProject(QSqlQuery& q, const Project& p)
{
    q.addBindValue(fromUuid(p.id));
    q.addBindValue(fromText(p.name));
    q.addBindValue(fromText(p.path));
    q.addBindValue(p.isActive ? 1 : 0);
    q.addBindValue(fromDate(p.lastBackupDate));
    q.addBindValue(fromText(p.backupFrequency));
    q.addBindValue(fromDate(p.createdDate));
    q.addBindValue(fromText(p.version));
    q.addBindValue(fromData(p.backupConfigData));
    q.addBindValue(fromData(p.pathBookmarkData));
    q.addBindValue(fromData(p.destinationBookmarkData));
}

BackupSession readSession(const QSqlQuery& q, int o)
{
    BackupSession s;
    s.id = toUuid(q.value(o + 0));
    s.startTime = toDate(q.value(o + 1));
    s.endTime = toDate(q.value(o + 2));
    s.duration = q.value(o + 3).toDouble();
    s.projectsBackedUp = static_cast<qint16>(q.value(o + 4).toInt());
    s.isCompleted = q.value(o + 5).toBool();
    return s;
}

// The order matches both the INSERT and the UPDATE in saveSessions(); a swapped pair would put
// values in the wrong columns.
void bindSession(QSqlQuery& q, const BackupSession& s)
{
    q.addBindValue(fromUuid(s.id));
    q.addBindValue(fromDate(s.startTime));
    q.addBindValue(fromDate(s.endTime));
    q.addBindValue(s.duration);
    q.addBindValue(static_cast<int>(s.projectsBackedUp));
    q.addBindValue(s.isCompleted ? 1 : 0);
}

CodingActivity readActivity(const QSqlQuery& q, int o)
{
    CodingActivity a;
    a.id = toUuid(q.value(o + 0));
    a.date = toDate(q.value(o + 1));
    a.activeTime = q.value(o + 2).toDouble();
    a.projectsActive = static_cast<qint16>(q.value(o + 3).toInt());
    a.backupsPerformed = static_cast<qint16>(q.value(o + 4).toInt());
    return a;
}

void bindActivity(QSqlQuery& q, const CodingActivity& a)
{
    q.addBindValue(fromUuid(a.id));
    q.addBindValue(fromDate(a.date));
    q.addBindValue(a.activeTime);
    q.addBindValue(static_cast<int>(a.projectsActive));
    q.addBindValue(static_cast<int>(a.backupsPerformed));
}

} // namespace

ManagedObjectContext::ManagedObjectContext(QSqlDatabase db, QObject* parent)
    : QObject(parent)
    , m_db(std::move(db))
{
}

// Keeps one object per rowid, so repeated fetches hand out the same pointer. For a row already
// registered, the values just read are thrown away.
template <typename T>
std::shared_ptr<T> ManagedObjectContext::registerFetched(std::map<qint64, Registered<T>>& map, qint64 rowId, T&& value)
{
    auto it = map.find(rowId);
    if (it != map.end())
        return it->second.object; // keep the in-memory object (and its unsaved changes)
    Registered<T> r;
    // The copy must be taken before the move on the next line empties `value`.
    r.saved = value;
    r.object = std::make_shared<T>(std::move(value));
    auto obj = r.object;
    map.emplace(rowId, std::move(r));
    return obj;
}

// The new object has no saved copy, which marks it as never written. Keys count down (-1, -2, ...)
// from one counter shared by the three maps, so their sign tells them from the rowids of stored
// rows. Caller and map share the object, so fields filled in after this call are what save()
// writes.
ProjectPtr ManagedObjectContext::insertProject()
{
    Registered<Project> r;
    r.object = std::make_shared<Project>();
    auto obj = r.object;
    m_projects.emplace(m_nextTemporaryId--, std::move(r));
    return obj;
}

BackupSessionPtr ManagedObjectContext::insertBackupSession()
{
    Registered<BackupSession> r;
    r.object = std::make_shared<BackupSession>();
    auto obj = r.object;
    m_sessions.emplace(m_nextTemporaryId--, std::move(r));
    return obj;
}

CodingActivityPtr ManagedObjectContext::insertCodingActivity()
{
    Registered<CodingActivity> r;
    r.object = std::make_shared<CodingActivity>();
    auto obj = r.object;
    m_activities.emplace(m_nextTemporaryId--, std::move(r));
    return obj;
}

QList<ProjectPtr> ManagedObjectContext::fetchProjects(Order order, QString* error)
{
    QSqlQuery q(m_db);
    // Both %2 places get the same direction, so projects created at the same moment also reverse
    // with the order.
    const QString sql = QStringLiteral("SELECT rowid, %1 FROM Project ORDER BY createdDate %2, rowid %2")
                            .arg(QLatin1String(kProjectColumns),
                                 order == Order::Ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    if (!q.exec(sql)) {
        fail(error, q);
        return {};
    }
    QList<ProjectPtr> result;
    while (q.next()) {
        auto it = m_projects.find(q.value(0).toLongLong());
        // Until save() runs, a deleted project still has its row in the table, so it has to be
        // hidden here.
        if (it != m_projects.end() && it->second.deleted)
            continue;
        result << registerFetched(m_projects, q.value(0).toLongLong(), readProject(q, 1));
    }
    // Inserted, unsaved projects take part in fetches as CoreData's do.
    QList<ProjectPtr> pending;
    for (auto& [id, r] : m_projects) {
        if (id < 0 && !r.deleted)
            pending << r.object;
    }
    result << pending;
    // Sorted again because the SQL order knows neither the pending projects nor unsaved edits to
    // createdDate. A project without a date counts as time 0. The sort is stable, so ties keep the
    // order they arrived in, stored rows before pending ones.
    std::stable_sort(result.begin(), result.end(), [order](const ProjectPtr& a, const ProjectPtr& b) {
        const qint64 ta = a->createdDate ? a->createdDate->toMSecsSinceEpoch() : 0;
        const qint64 tb = b->createdDate ? b->createdDate->toMSecsSinceEpoch() : 0;
        return order == Order::Ascending ? ta < tb : ta > tb;
    });
    return result;
}

int ManagedObjectContext::countProjects(const QString& name, const QString& path, QString* error)
{
    int count = 0;
    // Counting fetched objects instead of asking SQL takes unsaved inserts, renames and deletes
    // into account. A failed fetch gives an empty list and therefore 0, so only `error` tells it
    // from no match. A project whose name or path is absent matches nothing, not even an empty
    // string.
    for (const ProjectPtr& p : fetchProjects(Order::Ascending, error)) {
        if (p->name == name && p->path == path)
            ++count;
    }
    return count;
}

QList<BackupSessionPtr> ManagedObjectContext::fetchBackupSessions(int limit, QString* error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT rowid, uuid, startTime, endTime, duration, projectsBackedUp, isCompleted "
                               "FROM BackupSession ORDER BY startTime DESC, rowid DESC"))) {
        fail(error, q);
        return {};
    }
    QList<BackupSessionPtr> result;
    while (q.next()) {
        auto it = m_sessions.find(q.value(0).toLongLong());
        if (it != m_sessions.end() && it->second.deleted)
            continue;
        result << registerFetched(m_sessions, q.value(0).toLongLong(), readSession(q, 1));
    }
    for (auto& [id, r] : m_sessions) {
        if (id < 0 && !r.deleted)
            result << r.object;
    }
    // Newest first over stored and pending sessions together; one without a start time counts as
    // time 0.
    std::stable_sort(result.begin(), result.end(), [](const BackupSessionPtr& a, const BackupSessionPtr& b) {
        const qint64 ta = a->startTime ? a->startTime->toMSecsSinceEpoch() : 0;
        const qint64 tb = b->startTime ? b->startTime->toMSecsSinceEpoch() : 0;
        return ta > tb;
    });
    // The cut comes after the merge, which is why the SQL has no LIMIT: with a limit of 5, a newer
    // pending session must push out the oldest of five stored ones. A negative limit returns
    // everything.
    if (limit >= 0 && result.size() > limit)
        result.resize(limit);
    return result;
}

QList<CodingActivityPtr> ManagedObjectContext::fetchAllCodingActivities(QString* error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT rowid, uuid, date, activeTime, projectsActive, backupsPerformed "
                               "FROM CodingActivity ORDER BY rowid ASC"))) {
        fail(error, q);
        return {};
    }
    QList<CodingActivityPtr> result;
    while (q.next()) {
        auto it = m_activities.find(q.value(0).toLongLong());
        if (it != m_activities.end() && it->second.deleted)
            continue;
        result << registerFetched(m_activities, q.value(0).toLongLong(), readActivity(q, 1));
    }
    // Pending records follow the stored ones in key order, so the latest insert (-2) comes before
    // an earlier one (-1).
    for (auto& [id, r] : m_activities) {
        if (id < 0 && !r.deleted)
            result << r.object;
    }
    return result;
}

CodingActivityPtr ManagedObjectContext::fetchCodingActivity(const QDateTime& since, QString* error)
{
    // "First" means first in fetch order, not the earliest date: for a `since` of day 10, row 1
    // dated day 12 is returned ahead of row 2 dated day 11. Records without a date are skipped.
    for (const CodingActivityPtr& a : fetchAllCodingActivities(error)) {
        if (a->date && *a->date >= since)
            return a;
    }
    return nullptr;
}

// Only marks the entry, matching by pointer and not by content. The row goes at the next save(),
// and rollback() can still clear the mark. An object that is not registered here is ignored.
void ManagedObjectContext::deleteObject(const ProjectPtr& p)
{
    for (auto& [id, r] : m_projects)
        if (r.object == p)
            r.deleted = true;
}

void ManagedObjectContext::deleteObject(const BackupSessionPtr& s)
{
    for (auto& [id, r] : m_sessions)
        if (r.object == s)
            r.deleted = true;
}

void ManagedObjectContext::deleteObject(const CodingActivityPtr& a)
{
    for (auto& [id, r] : m_activities)
        if (r.object == a)
            r.deleted = true;
}

bool ManagedObjectContext::hasChanges() const
{
    auto changed = [](const auto& map) {
        for (const auto& [id, r] : map) {
            // The test for a missing copy must come before the comparison, which dereferences it.
            // An object inserted and then deleted also counts as a change, until a save drops it.
            if (r.deleted || !r.saved || !(*r.saved == *r.object))
                return true;
        }
        return false;
    };
    return changed(m_projects) || changed(m_sessions) || changed(m_activities);
}

bool ManagedObjectContext::saveProjects(QString* error)
{
    // Built beside the old map because inserted projects change key, from a temporary one to their
    // rowid. An early return on failure leaves m_projects untouched.
    std::map<qint64, Registered<Project>> next;
    for (auto& [id, r] : m_projects) {
        QSqlQuery q(m_db);
        if (r.deleted) {
            // A project deleted before its first save has no row to remove; leaving it out of
            // `next` is enough.
            if (id > 0) {
                q.prepare(QStringLiteral("DELETE FROM Project WHERE rowid = ?"));
                q.addBindValue(id);
                if (!q.exec())
                    return fail(error, q);
            }
            continue;
        }
        if (id < 0) {
            q.prepare(QStringLiteral("INSERT INTO Project (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
                          .arg(QLatin1String(kProjectColumns)));
            bindProject(q, *r.object);
            if (!q.exec())
                return fail(error, q);
            Registered<Project> saved{r.object, *r.object, false};
            // The same object is registered again under its real rowid, so pointers held by
            // callers stay valid and a later fetch finds it.
            next.emplace(q.lastInsertId().toLongLong(), std::move(saved));
            continue;
        }
        // Unedited projects cost no SQL, but are still carried over below.
        if (!(*r.saved == *r.object)) {
            q.prepare(QStringLiteral("UPDATE Project SET uuid=?, name=?, path=?, isActive=?, lastBackupDate=?, "
                                     "backupFrequency=?, createdDate=?, version=?, backupConfigData=?, "
                                     "pathBookmarkData=?, destinationBookmarkData=? WHERE rowid = ?"));
            bindProject(q, *r.object);
            q.addBindValue(id);
            if (!q.exec())
                return fail(error, q);
        }
        // The copy is renewed from what was just written, so hasChanges() sees this project as
        // unchanged from here on.
        next.emplace(id, Registered<Project>{r.object, *r.object, false});
    }
    m_projects = std::move(next);
    return true;
}

// Same steps as saveProjects(). It runs after it, so a failure here comes when m_projects has
// already been replaced; save() puts that map back.
bool ManagedObjectContext::saveSessions(QString* error)
{
    std::map<qint64, Registered<BackupSession>> next;
    for (auto& [id, r] : m_sessions) {
        QSqlQuery q(m_db);
        if (r.deleted) {
            if (id > 0) {
                q.prepare(QStringLiteral("DELETE FROM BackupSession WHERE rowid = ?"));
                q.addBindValue(id);
                if (!q.exec())
                    return fail(error, q);
            }
            continue;
        }
        if (id < 0) {
            q.prepare(QStringLiteral("INSERT INTO BackupSession (uuid, startTime, endTime, duration, "
                                     "projectsBackedUp, isCompleted) VALUES (?,?,?,?,?,?)"));
            bindSession(q, *r.object);
            if (!q.exec())
                return fail(error, q);
            next.emplace(q.lastInsertId().toLongLong(), Registered<BackupSession>{r.object, *r.object, false});
            continue;
        }
        if (!(*r.saved == *r.object)) {
            q.prepare(QStringLiteral("UPDATE BackupSession SET uuid=?, startTime=?, endTime=?, duration=?, "
                                     "projectsBackedUp=?, isCompleted=? WHERE rowid = ?"));
            bindSession(q, *r.object);
            q.addBindValue(id);
            if (!q.exec())
                return fail(error, q);
        }
        // Reached by changed and unchanged sessions alike; leaving one out would unregister it,
        // and the next fetch would build a second object for its row.
        next.emplace(id, Registered<BackupSession>{r.object, *r.object, false});
    }
    m_sessions = std::move(next);
    return true;
}

bool ManagedObjectContext::saveActivities(QString* error)
{
    std::map<qint64, Registered<CodingActivity>> next;
    for (auto& [id, r] : m_activities) {
        QSqlQuery q(m_db);
        if (r.deleted) {
            if (id > 0) {
                q.prepare(QStringLiteral("DELETE FROM CodingActivity WHERE rowid = ?"));
                q.addBindValue(id);
                if (!q.exec())
                    return fail(error, q);
            }
            continue;
        }
        if (id < 0) {
            q.prepare(QStringLiteral("INSERT INTO CodingActivity (uuid, date, activeTime, projectsActive, "
                                     "backupsPerformed) VALUES (?,?,?,?,?)"));
            bindActivity(q, *r.object);
            if (!q.exec())
                return fail(error, q);
            next.emplace(q.lastInsertId().toLongLong(), Registered<CodingActivity>{r.object, *r.object, false});
            continue;
        }
        if (!(*r.saved == *r.object)) {
            q.prepare(QStringLiteral("UPDATE CodingActivity SET uuid=?, date=?, activeTime=?, projectsActive=?, "
                                     "backupsPerformed=? WHERE rowid = ?"));
            bindActivity(q, *r.object);
            q.addBindValue(id);
            if (!q.exec())
                return fail(error, q);
        }
        next.emplace(id, Registered<CodingActivity>{r.object, *r.object, false});
    }
    // Swapped in only after each record went through.
    m_activities = std::move(next);
    return true;
}

bool ManagedObjectContext::save(QString* error)
{
    // Checked before hasChanges(), so the forced failure also happens when there is nothing to
    // write. The message is cleared, so it strikes once.
    if (!m_failNextSave.isEmpty()) {
        if (error)
            *error = m_failNextSave;
        m_failNextSave.clear();
        return false;
    }
    if (!hasChanges())
        return true;
    // Work on copies so a failed transaction leaves the registration as it was.
    auto projects = m_projects;
    auto sessions = m_sessions;
    auto activities = m_activities;
    if (!m_db.transaction()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    // The chain stops at the first failure, and the commit is tried only when the three tables are
    // written.
    if (!saveProjects(error) || !saveSessions(error) || !saveActivities(error) || !m_db.commit()) {
        if (error && error->isEmpty())
            *error = m_db.lastError().text();
        m_db.rollback();
        // If sessions fail after projects succeeded, m_projects already holds rowids that the
        // database has just undone. The old maps bring back the temporary keys and the earlier
        // saved copies. They point to the same objects, so the user's edits survive and save() can
        // be tried again.
        m_projects = std::move(projects);
        m_sessions = std::move(sessions);
        m_activities = std::move(activities);
        return false;
    }
    // Emitted after the commit, when hasChanges() is false again.
    emit didSave();
    return true;
}

void ManagedObjectContext::rollback()
{
    auto reset = [](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            // A negative key means there are no saved values to return to. erase() yields the next
            // entry, so the loop must not advance again.
            if (it->first < 0) {
                it = map.erase(it);
                continue;
            }
            it->second.deleted = false;
            if (it->second.saved)
                *it->second.object = *it->second.saved;
            ++it;
        }
    };
    reset(m_projects);
    reset(m_sessions);
    reset(m_activities);
}

} // namespace wisp
