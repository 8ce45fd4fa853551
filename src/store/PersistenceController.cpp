/*
 * Opens the SQLite store, checks that it fits, adds missing tables and wraps the connection in a
 * context. The order in open() matters: an existing file is read and its tables compared before
 * anything in it is changed, and the context is made last, on a store that passed. Each controller
 * has a connection name of its own, released by failWith when opening fails and by the destructor
 * otherwise. shared() keeps one controller for the process and ends the process if it cannot be
 * opened.
 */
#include "store/PersistenceController.h"

#include "util/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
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

PersistenceController::OpenFailure& openFailure()
{
    static PersistenceController::OpenFailure leave;
    return leave;
}

QString unresolved(const QString& error, const QString& details)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the error text is not
    // taken for a placeholder.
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
            // An installed handler is expected not to return; if it does, the message still goes
            // to stderr and the process exits with a failure status.
            if (openFailure())
                openFailure()(error);
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            std::fflush(stderr);
            std::exit(EXIT_FAILURE);
        }
        // Closed while the application object still exists: after it, Qt
        // SQL's own globals may be gone before a static destructor runs.
        static bool teardownAdded = false;
        // The flag keeps a reopening after resetForTesting() from adding the routine again.
        // Without an application object it stays false, so a later opening can still add it. The
        // routine empties whatever the slot holds at that time.
        if (!teardownAdded && QCoreApplication::instance()) {
            teardownAdded = true;
            qAddPostRoutine([] { sharedSlot().reset(); });
        }
    }
    return *slot;
}

void PersistenceController::installOpenFailure(OpenFailure leave)
{
    openFailure() = std::move(leave);
}

void PersistenceController::resetForTesting() { sharedSlot().reset(); }

std::unique_ptr<PersistenceController> PersistenceController::open(const QString& path, QString* error)
{
    // addDatabase replaces a connection of the same name, so a fresh UUID lets several stores be
    // open at once, even on the same path.
    const QString connection = QStringLiteral("Wisp_Backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Common way out for each failure below. The local handle is let go before removeDatabase,
    // because Qt expects no handle to a connection that is being removed.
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
    // The store holds archive passwords: a new one is the user's alone from
    // its first byte (SQLite gives its journal files the store's mode).
    if (!existed) {
        QFile created(path);
        // NewOnly makes the call fail if the file has appeared since the check above. The empty
        // file left here is a valid, empty database to SQLite.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !created.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return failWith(QStringLiteral("The store at %1 could not be created (%2).").arg(path, created.errorString()),
                            QStringLiteral("{path = \"%1\"}").arg(path));
    }
    if (!db.open())
        return failWith(db.lastError().text(), QStringLiteral("{path = \"%1\"}").arg(path));

    // Opening succeeds on any file; a read proves it is a database before any
    // statement may change it.
    {
        QSqlQuery probe(db);
        // The count always yields one row, so a missing row is treated like an error. A newly
        // created file gives 0 and passes.
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !probe.next()) {
            const QString text = probe.lastError().text();
            probe.finish();
            return failWith(QStringLiteral("The store at %1 could not be read (%2).").arg(path, text),
                            QStringLiteral("{reason = \"%1\"}").arg(text));
        }
    }
    // Each table either exists with every column this version reads, or is
    // made. Checked before anything is written: a file whose tables do not
    // fit is not ours to change.
    struct Table {
        const char* name;
        const char* create;
        QStringList columns;
    };
    // The column list must match the create statement, or a table made now would be refused at the
    // next opening. Existing tables are never altered, so a column added to a list makes stores
    // without it fail to open.
    const Table tables[] = {
        {"Project",
         "CREATE TABLE Project (uuid TEXT, name TEXT, path TEXT, isActive INTEGER NOT NULL DEFAULT 0, "
         "lastBackupDate INTEGER, backupFrequency TEXT, createdDate INTEGER, version TEXT, backupConfigData BLOB, "
         "pathBookmarkData BLOB, destinationBookmarkData BLOB)",
         {"uuid", "name", "path", "isActive", "lastBackupDate", "backupFrequency", "createdDate", "version",
          "backupConfigData", "pathBookmarkData", "destinationBookmarkData"}},
        {"BackupSession",
         "CREATE TABLE BackupSession (uuid TEXT, startTime INTEGER, endTime INTEGER, "
         "duration REAL NOT NULL DEFAULT 0, projectsBackedUp INTEGER NOT NULL DEFAULT 0, "
         "isCompleted INTEGER NOT NULL DEFAULT 0)",
         {"uuid", "startTime", "endTime", "duration", "projectsBackedUp", "isCompleted"}},
        {"CodingActivity",
         "CREATE TABLE CodingActivity (uuid TEXT, date INTEGER, activeTime REAL NOT NULL DEFAULT 0, "
         "projectsActive INTEGER NOT NULL DEFAULT 0, backupsPerformed INTEGER NOT NULL DEFAULT 0)",
         {"uuid", "date", "activeTime", "projectsActive", "backupsPerformed"}},
    };
    // Points into the array above and is filled completely before the first table is made, so a
    // misfit in the last table still stops all creation.
    QList<const Table*> missing;
    for (const Table& table : tables) {
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table.name))))
            return failWith(info.lastError().text(), QStringLiteral("{table = \"%1\"}").arg(QLatin1String(table.name)));
        QStringList present;
        while (info.next())
            present << info.value(1).toString();
        info.finish();
        if (present.isEmpty()) {
            missing << &table;
            continue;
        }
        for (const QString& column : table.columns) {
            // SQLite column names ignore case, so the comparison does too. Extra columns in the
            // file are accepted.
            if (!present.contains(column, Qt::CaseInsensitive))
                return failWith(QStringLiteral("The store at %1 does not fit this version: table %2 has no column %3.")
                                    .arg(path, QLatin1String(table.name), column),
                                QStringLiteral("{reason = \"incompatible model\"}"));
        }
    }
    if (!missing.isEmpty()) {
        // SQLite can roll back CREATE TABLE, so the missing tables appear together or not at all.
        if (!db.transaction())
            return failWith(db.lastError().text(), QStringLiteral("{reason = \"cannot begin\"}"));
        for (const Table* table : std::as_const(missing)) {
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(table->create))) {
                const QString text = q.lastError().text();
                q.finish();
                db.rollback();
                return failWith(text, QStringLiteral("{statement = \"%1\"}").arg(QLatin1String(table->create)));
            }
        }
        if (!db.commit()) {
            // Read before the rollback, which can replace the connection's last error.
            const QString text = db.lastError().text();
            db.rollback();
            return failWith(text, QStringLiteral("{reason = \"cannot commit\"}"));
        }
    }
    // A store an older version left readable by others is tightened, with its
    // journal files.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix))
            QFile::setPermissions(path + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Write-ahead logging with normal syncing: a commit no longer waits for a
    // full sync of the file on the GUI thread, and a crash still loses no
    // committed transaction that reached the log.
    {
        QSqlQuery pragma(db);
        // Must come after the commit, as SQLite cannot switch to write-ahead logging inside a
        // transaction. A refusal is only a warning, and the store opens anyway.
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            qWarning("[Persistence] journal_mode=WAL refused: %s", qPrintable(pragma.lastError().text()));
        pragma.finish();
        // Unlike the journal mode, which is stored in the file, this setting belongs to the
        // connection and has to be made at each opening.
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            qWarning("[Persistence] synchronous=NORMAL refused: %s", qPrintable(pragma.lastError().text()));
    }
    // Uses new because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<PersistenceController> controller(new PersistenceController());
    controller->m_path = path;
    controller->m_connectionName = connection;
    controller->m_context = std::make_unique<ManagedObjectContext>(db);
    return controller;
}

PersistenceController::~PersistenceController()
{
    // The context works on the connection, so it goes first. The inner block then ends the local
    // handle before removeDatabase, and the false argument keeps the lookup from opening the
    // connection again.
    m_context.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

} // namespace wisp
