/*
 * Builds a home full of repeatable sample data, varied by index arithmetic instead of chance.
 * Projects come first, because the archives are packed from the first one and the backup records
 * cycle through them. Restore and sync records are then derived from the backup records, and the
 * latest successful backup per path is carried over to the stored projects at the end. The first
 * failure that is checked ends the run with its error text, leaving what was already written in
 * place.
 */
#include "ViewsFixture.h"

#include "backup/BackupConfiguration.h"
#include "backup/BackupHistoryFile.h"
#include "cloud/SyncHistoryFile.h"
#include "restore/RestoreHistoryFile.h"
#include "store/DataManager.h"
#include "store/ManagedObjectContext.h"
#include "store/PersistenceController.h"
#include "util/AppPaths.h"
#include "util/Clock.h"
#include "zip/ZipTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <unistd.h>

namespace wisp::bench {

namespace {

// Names as people give them: mostly short, a few long or not in Latin script.
QString projectName(int i)
{
    static const QStringList stems = {QStringLiteral("Client Portal"), QStringLiteral("api-gateway"),
                                      QStringLiteral("Mobile App"),    QStringLiteral("infra scripts"),
                                      QStringLiteral("Thesis"),        QStringLiteral("design-system"),
                                      QStringLiteral("Game Jam"),      QStringLiteral("data pipeline")};
    // With 300 projects each of the three special forms comes up four times, this one at 5, 102,
    // 199 and 296.
    if (i % 97 == 5)
        return QStringLiteral("项目 %1 数据分析与可视化平台").arg(i);
    if (i % 97 == 6)
        return QStringLiteral("مشروع %1 لإدارة النسخ الاحتياطية").arg(i);
    // For 7 the phrase is 34 characters with its trailing space; seven copies less the last space
    // make a 237-character name.
    if (i % 97 == 7)
        return QStringLiteral("A project with a very long name %1 ").arg(i).repeated(7).trimmed();
    // The stem repeats every eight projects but the number keeps names apart: 12 gives "Thesis
    // 012".
    return QStringLiteral("%1 %2").arg(stems[i % stems.size()]).arg(i, 3, 10, QLatin1Char('0'));
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // Drops the last path component, so "/a/b/c.txt" makes "/a/b"; QFile does not create missing
    // folders itself.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A small source tree: what the folder checks and scans of the views meet.
bool makeProjectFolder(const QString& folder, int i)
{
    const QByteArray text = QByteArray("// file of project ") + QByteArray::number(i) + "\n";
    return writeFile(folder + QStringLiteral("/README.md"), "# project\n" + text) &&
           writeFile(folder + QStringLiteral("/src/main.cpp"), text.repeated(20)) &&
           writeFile(folder + QStringLiteral("/src/util.cpp"), text.repeated(40)) &&
           writeFile(folder + QStringLiteral("/docs/notes.txt"), text.repeated(5));
}

BackupConfiguration configurationFor(int i)
{
    BackupConfiguration config;
    config.alwaysAskForDescription = false;
    // Projects 3, 10, 17 and so on are encrypted. The password must stay the same as the one the
    // AES template archive is written with, or their linked archives would not open with the
    // stored configuration.
    if (i % 7 == 3) {
        config.usePassword = true;
        config.password = QStringLiteral("bench-password");
        config.encryptionMethod = EncryptionMethod::aes256;
    }
    // The bound matches the nine entries of the table below, and each project gets a key of its
    // own so that no two share a combination. Project 3 has both a password and a hot key.
    if (i < 9) { // a few hot keys: ⌘⇧1 … ⌘⇧9
        static const quint16 digitKeyCodes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
        config.hotKeyEnabled = true;
        config.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
        config.hotKeyKeyCode = digitKeyCodes[i];
    }
    return config;
}

QString hardLink(const QString& from, const QString& to)
{
    QDir().mkpath(to.section(QLatin1Char('/'), 0, -2));
    // A link costs no space for the archive's data but fails across file systems, where a copy
    // takes over. Neither replaces an existing file, so a target that is already there ends in the
    // error.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to))
        return QStringLiteral("cannot make ") + to;
    return {};
}

} // namespace

QString writeViewsFixture(const QString& home, const ViewsFixtureSize& size)
{
    // Read once, so that all record times are offsets from the same moment.
    const QDateTime now = Clock::now();
    DataManager& data = DataManager::shared();

    // ---- projects (through the registry, as the editor adds them)
    struct Made {
        QString name;
        QString path;
        BackupConfiguration config;
    };
    // Keeps what the records need in creation order, so a record finds its project by index and
    // its configuration tells which archive fits.
    QList<Made> made;
    for (int i = 0; i < size.projects; ++i) {
        const QString folder = home + QStringLiteral("/projects/project-%1").arg(i, 4, 10, QLatin1Char('0'));
        if (!makeProjectFolder(folder, i))
            return QStringLiteral("cannot write the project folder ") + folder;
        // Every third project has no version; the others vary, for instance 7 gets "3.7".
        const std::optional<QString> version =
            i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("%1.%2").arg(i % 4).arg(i % 10));
        const BackupConfiguration config = configurationFor(i);
        if (data.addProject(projectName(i), folder, version, config) != ProjectSaveOutcome::saved)
            return QStringLiteral("cannot add the project ") + projectName(i);
        made.append({projectName(i), folder, config});
    }
    QCoreApplication::processEvents(); // the project list is published a turn later

    // ---- two small archives every successful record links to
    const QString wisp = AppPaths::documentsWispFolder();
    const QString plainArchive = home + QStringLiteral("/archives/plain.zip");
    const QString aesArchive = home + QStringLiteral("/archives/aes.zip");
    QDir().mkpath(home + QStringLiteral("/archives"));
    // Both archives pack the first project's folder, whichever project a record names.
    // size.projects must be at least 1: first() here and the remainder by made.size() below need
    // an entry.
    if (!ZipTool::createZipFileAtPath(plainArchive, made.first().path, true) ||
        !ZipTool::createZipFileAtPath(aesArchive, made.first().path, QStringLiteral("bench-password")))
        return QStringLiteral("cannot write the template archives");

    // ---- backup history, newest first
    QList<BackupRecord> backups;
    QMap<QString, QDateTime> lastBackup;
    for (int r = 0; r < size.backupRecords; ++r) {
        // Goes round the projects, so with 100 records and 300 projects the first 100 get one
        // record each and the rest none.
        const int p = r % made.size();
        const Made& project = made[p];
        BackupRecord record;
        record.id = QUuid::createUuid();
        record.projectName = project.name;
        record.sourcePath = project.path;
        // Starts two minutes ago and steps back 37 minutes a record: record 1 is 39 minutes old.
        // The steps also keep the archive names of one project distinct.
        record.timestamp = now.addSecs(-120 - qint64(r) * 37 * 60);
        // Cuts the milliseconds, so the record's time equals the whole-second time in its
        // archive's name.
        record.timestamp = record.timestamp.addMSecs(-record.timestamp.time().msec());
        record.config = project.config;
        // Records 7, 27, 47 and so on fail; they get an error text and no archive path.
        record.success = r % 20 != 7;
        if (record.success) {
            record.backupPath = wisp + QStringLiteral("/%1/%2_%3.zip")
                                          .arg(QFileInfo(project.path).fileName(), QFileInfo(project.path).fileName(),
                                               record.timestamp.toString(QStringLiteral("yyyyMMdd_HHmmss")));
            const QString from = project.config.usePassword ? aesArchive : plainArchive;
            if (const QString error = hardLink(from, record.backupPath); !error.isEmpty())
                return error;
            record.fileSize = QFileInfo(from).size();
            record.archiveLayout = ArchiveLayout::root;
            // Records run from new to old, so the first success met for a path is its latest
            // backup and older ones must not replace it.
            if (!lastBackup.contains(project.path))
                lastBackup.insert(project.path, record.timestamp);
        } else {
            record.errorMessage = QStringLiteral("The project folder could not be read");
        }
        backups.append(record);
    }
    QString error;
    if (!BackupHistoryFile::inFolder(wisp).save(backups, &error))
        return QStringLiteral("cannot write the backup history: ") + error;

    // ---- restore history
    QList<RestoreRecord> restores;
    for (int r = 0; r < size.restoreRecords; ++r) {
        // The maximum avoids a remainder by zero; with no backups, value() gives a default record
        // and the restores carry its empty fields.
        const BackupRecord& from = backups.value(r % std::max<qsizetype>(1, backups.size()));
        RestoreRecord record;
        record.id = QUuid::createUuid();
        record.projectName = from.projectName;
        record.sourcePath = from.sourcePath;
        record.restoredFromPath = from.backupPath;
        record.timestamp = now.addSecs(-300 - qint64(r) * 53 * 60);
        // Fails records 4, 19, 34 and so on, a different rhythm from the backups.
        record.success = r % 15 != 4;
        if (!record.success)
            record.errorMessage = QStringLiteral("The archive could not be read");
        if (r % 4 == 0)
            record.description = QStringLiteral("before the refactoring");
        restores.append(record);
    }
    if (!RestoreHistoryFile::inFolder(wisp).save(restores, &error))
        return QStringLiteral("cannot write the restore history: ") + error;

    // ---- sync history
    QList<CloudSyncRecord> syncs;
    // The emptiness test guards the remainder below; without backups the sync history is saved
    // empty.
    for (int r = 0; r < size.syncRecords && !backups.isEmpty(); ++r) {
        const BackupRecord& from = backups[r % backups.size()];
        CloudSyncRecord record;
        record.id = QUuid::createUuid();
        // Ties the sync to its backup by id, so it must be the id already saved in the backup
        // history.
        record.backupRecordId = from.id;
        record.projectName = from.projectName;
        record.localPath = from.backupPath;
        record.syncTimestamp = from.timestamp.addSecs(20);
        // A failed backup has no archive to sync, so its sync fails as well: record 5 fails by its
        // own pattern, record 7 because of its backup.
        record.success = from.success && r % 12 != 5;
        if (record.success) {
            record.cloudPath = QStringLiteral("/WispBackup/") + QFileInfo(from.backupPath).fileName();
            record.fileSize = from.fileSize;
        } else {
            record.errorMessage = QStringLiteral("The drive folder is not available");
        }
        syncs.append(record);
    }
    if (!SyncHistoryFile::inFolder(wisp).save(syncs, &error))
        return QStringLiteral("cannot write the sync history: ") + error;

    // ---- the store: ages of the projects, last backups, sessions
    ManagedObjectContext& context = data.persistenceController().viewContext();
    const QList<ProjectPtr> projects = data.projects();
    for (int i = 0; i < projects.size(); ++i) {
        const ProjectPtr& project = projects[i];
        // Spreads the ages one day apart, following the order in which the manager lists the
        // projects.
        project->createdDate = now.addDays(-1 - i);
        // The keys are the project folders made above, so a project without a path does not match
        // and the dereference below has a value. Projects with no successful backup keep their
        // date as it is.
        if (lastBackup.contains(project->path.value_or(QString())))
            project->lastBackupDate = lastBackup.value(*project->path);
    }
    for (int s = 0; s < size.sessions; ++s) {
        const BackupSessionPtr session = context.insertBackupSession();
        session->id = QUuid::createUuid();
        // One session an hour going back, the first an hour ago. The end time and the duration
        // below both say 40 seconds and must change together.
        session->startTime = now.addSecs(-3600 * (s + 1));
        session->endTime = session->startTime->addSecs(40);
        session->duration = 40;
        // Cycles through 1, 2 and 3 projects.
        session->projectsBackedUp = qint16(1 + s % 3);
        session->isCompleted = true;
    }
    // One save writes both the changed project dates and the new sessions; until then they exist
    // only in the context.
    if (!context.save(&error))
        return QStringLiteral("cannot save the store: ") + error;
    // The first count is capped by the number of projects, so a small fixture does not claim more
    // than it has: 5 projects give 5, 300 give 12.
    data.recordTodayActivity(std::min(size.projects, 12), 7, 2.5 * 3600);
    return {};
}

} // namespace wisp::bench
