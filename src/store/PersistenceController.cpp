#include "store/PersistenceController.h"

#include "util/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace wisp {

namespace {

std::unique_ptr<PersistenceController>& sharedSlot()
{
    static std::unique_ptr<PersistenceController> instance;
    return instance;
}

QString unresolved(const QString& error, const QString& details)
{
    return QStringLiteral("Unresolved error %1, %2").arg(error, details);
}

} // namespace

QString PersistenceController::defaultStorePath()
{
    return AppPaths::dataDirectory() + QStringLiteral("/Wisp_Backup.sqlite");
}

PersistenceController& PersistenceController::shared()
{
    auto& slot = sharedSlot();
    if (!slot) {
        QString error;
        slot = open(defaultStorePath(), &error);
        if (!slot) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            std::fflush(stderr);
            std::exit(EXIT_FAILURE);
        }
        // Closed while the application object still exists: after it, Qt
        // SQL's own globals may be gone before a static destructor runs.
        static bool teardownAdded = false;
        if (!teardownAdded && QCoreApplication::instance()) {
            teardownAdded = true;
            qAddPostRoutine([] { sharedSlot().reset(); });
        }
    }
    return *slot;
}

void PersistenceController::resetSharedForTesting() { sharedSlot().reset(); }

std::unique_ptr<PersistenceController> PersistenceController::open(const QString& path, QString* error)
{
    const QString connection = QStringLiteral("Wisp_Backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    auto failWith = [&](const QString& what, const QString& details) -> std::unique_ptr<PersistenceController> {
        if (error)
            *error = unresolved(what, details);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        return nullptr;
    };
    const bool existed = QFileInfo::exists(path);
    if (existed && !QFileInfo(path).isFile())
        return failWith(QStringLiteral("The store at %1 is not a file.").arg(path), QStringLiteral("{}"));
    if (!db.open())
        return failWith(db.lastError().text(), QStringLiteral("{path = \"%1\"}").arg(path));

    // Opening succeeds on any file; a read proves it is a database before any
    // statement may change it.
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !probe.next()) {
            const QString text = probe.lastError().text();
            probe.finish();
            return failWith(QStringLiteral("The store at %1 could not be read (%2).").arg(path, text),
                            QStringLiteral("{reason = \"%1\"}").arg(text));
        }
    }
    const char* schema[] = {
        "CREATE TABLE IF NOT EXISTS Project (uuid TEXT, name TEXT, path TEXT, isActive INTEGER NOT NULL DEFAULT 0, "
        "lastBackupDate INTEGER, backupFrequency TEXT, createdDate INTEGER, version TEXT, backupConfigData BLOB, "
        "pathBookmarkData BLOB, destinationBookmarkData BLOB)",
        "CREATE TABLE IF NOT EXISTS BackupSession (uuid TEXT, startTime INTEGER, endTime INTEGER, "
        "duration REAL NOT NULL DEFAULT 0, projectsBackedUp INTEGER NOT NULL DEFAULT 0, "
        "isCompleted INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS CodingActivity (uuid TEXT, date INTEGER, activeTime REAL NOT NULL DEFAULT 0, "
        "projectsActive INTEGER NOT NULL DEFAULT 0, backupsPerformed INTEGER NOT NULL DEFAULT 0)",
    };
    for (const char* statement : schema) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(statement)))
            return failWith(q.lastError().text(), QStringLiteral("{statement = \"%1\"}").arg(QLatin1String(statement)));
    }
    // The tables must have the columns this version reads.
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT uuid, name, path, isActive, lastBackupDate, backupFrequency, createdDate, "
                                   "version, backupConfigData, pathBookmarkData, destinationBookmarkData FROM Project "
                                   "LIMIT 0")))
            return failWith(q.lastError().text(), QStringLiteral("{reason = \"incompatible model\"}"));
    }
    std::unique_ptr<PersistenceController> controller(new PersistenceController());
    controller->m_path = path;
    controller->m_connectionName = connection;
    controller->m_context = std::make_unique<ManagedObjectContext>(db);
    return controller;
}

PersistenceController::~PersistenceController()
{
    m_context.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

} // namespace wisp
