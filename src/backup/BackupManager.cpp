/*
 * Runs project backups and keeps the history of their outcomes. performBackup() settles
 * configuration, access, folder and archive name, createZipBackup() hands the writing to the
 * background worker, and finishArchive() records the result. A journal entry is written ahead of
 * the archive and cleared once the history file holds the record; recoverUnrecordedArchives()
 * deals with entries a crash left behind. A batch chains single backups, one after another. The
 * history list and the reserved targets are changed only outside the functions that run on the
 * worker, which get copies of what they need.
 */
#include "backup/BackupManager.h"

#include "backup/ArchiveNaming.h"
#include "backup/BackupArchiver.h"
#include "backup/BackupHistoryFile.h"
#include "backup/CloudSyncHandOff.h"
#include "backup/ExclusionRules.h"
#include "platform/NotificationCenter.h"
#include "store/LanguageManager.h"
#include "store/PermissionManager.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/Clock.h"
#include "util/FileNameFit.h"
#include "util/JsonValues.h"
#include "util/LogLine.h"
#include "util/SwapJournal.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace wisp {

namespace {

// What the writer's temporary file beside an archive adds to its path at
// most: ".<name>.XXXXXX".
constexpr int kTemporaryNameExtraBytes = 8;

// Held through a pointer, not as a plain static object, so that resetForTesting() can destroy the
// instance and put another in its place.
std::unique_ptr<BackupManager>& sharedInstance()
{
    static std::unique_ptr<BackupManager> instance;
    return instance;
}

std::filesystem::path fsPath(const QString& path)
{
    // encodeName() gives the bytes Qt itself uses for a file name, so std::filesystem and the Qt
    // calls mean the same file.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool isRegularFile(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a link to a file is not a regular file here and
    // deleteBackup() leaves it alone.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

const QString kUnreadableConfiguration = QStringLiteral("Stored backup configuration cannot be read");

} // namespace

// What one backup carries from performBackup() past the worker to finishArchive(). Name, paths and
// configuration are copies taken at the start, so editing the project while its archive is written
// does not change what gets recorded. The target stays in m_reservedTargets from createZipBackup()
// until finishArchive().
struct BackupManager::Job {
    QUuid recordId; // the id its record will have (also its journal entry's)
    ProjectPtr project;
    QString projectName;
    QString sourcePath;
    QString target;
    BackupConfiguration config;
    Completion completion;
};

// The state of one batch, handed from step to step by shared pointer. `index` is the project to
// back up next and moves on after a failure as well as after a success.
struct BackupManager::BatchState {
    QList<ProjectPtr> projects;
    std::optional<QString> description;
    int index = 0;
    BatchResult result;
    std::function<void(const BatchResult&)> completion;
};

// ---- construction --------------------------------------------------------------

BackupManager& BackupManager::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<BackupManager>();
    return *instance;
}

void BackupManager::resetForTesting(Dependencies deps)
{
    auto& instance = sharedInstance();
    // The old instance goes first: its destructor waits for archives still being written, so that
    // wait is over before the new one reads its history.
    instance.reset();
    instance = std::make_unique<BackupManager>(std::move(deps));
}

BackupManager::BackupManager(Dependencies deps, QObject* parent)
    : QObject(parent),
      m_backupDirectory(deps.backupDirectory.isEmpty() ? AppPaths::documentsWispFolder() : deps.backupDirectory),
      m_notifications(deps.notifications),
      m_permissions(deps.permissions),
      m_defaults(deps.defaults),
      m_canReadFolder(deps.canReadFolder ? std::move(deps.canReadFolder)
                                         : [](const QString& path) {
                                               // A folder whose entries cannot be reached cannot
                                               // be backed up either.
                                               const QByteArray native = QFile::encodeName(path);
                                               // On a folder, R_OK allows listing the names and
                                               // X_OK allows reaching the entries behind them; a
                                               // source that is not a folder needs only R_OK.
                                               return ::access(native.constData(), R_OK) == 0 &&
                                                      (!QFileInfo(path).isDir() ||
                                                       ::access(native.constData(), X_OK) == 0);
                                           }),
      m_journal(deps.journalDirectory),
      m_progressRelay(this, [this](float value) { setBackupProgress(value); })
{
    QDir().mkpath(m_backupDirectory);
    // Loading replaces the whole list, so it has to come before anything can add a record.
    loadBackupHistory();
    // Temporary archives a killed run left in the default folder (a project's
    // own destination is cleaned before the next archive is written there,
    // and by the start-up pass); counted for the start-up report.
    const QString folder = m_backupDirectory;
    // The first function runs on the worker and gets a copy of the path. The second adds the count
    // to the member, which recoverUnrecordedArchives() later reports and sets back to 0.
    BackgroundWorker::shared().run(
        this, [folder] { return ZipTool::removeStaleTemporaryArchives(folder); },
        [this](int removed) { m_leftoversRemovedAtStart += removed; });
}

// A target is reserved when its job starts and released in finishArchive(), so a non-empty set
// means that an archive is still under way.
BackupManager::~BackupManager()
{
    // Archive jobs report back to this object; let them end first.
    if (!m_reservedTargets.isEmpty())
        BackgroundWorker::shared().waitForIdle();
}

QString BackupManager::historyFilePath() const
{
    return BackupHistoryFile::inFolder(m_backupDirectory).path();
}

// ---- published state -----------------------------------------------------------

void BackupManager::setIsBackingUp(bool value)
{
    // Setting the value it already has sends no signal, so listeners hear of real changes only;
    // the two setters below keep the same rule.
    if (m_isBackingUp == value)
        return;
    m_isBackingUp = value;
    emit isBackingUpChanged(value);
}

void BackupManager::setBackupProgress(float value)
{
    // Comparing floats exactly is enough, as this only drops repeats of the same value.
    if (m_backupProgress == value)
        return;
    m_backupProgress = value;
    emit backupProgressChanged(value);
}

void BackupManager::setCurrentBackupProject(const QString& value)
{
    if (m_currentBackupProject == value)
        return;
    m_currentBackupProject = value;
    emit currentBackupProjectChanged(value);
}

// ---- single backup -------------------------------------------------------------

void BackupManager::finish(const Completion& completion, bool success)
{
    if (!completion)
        return;
    // Queued, so the completion runs from the event loop after performBackup() has returned, even
    // when the backup fails at once. Callers can rely on that order. The call is bound to this
    // object and is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(this, [completion, success] { completion(success); }, Qt::QueuedConnection);
}

void BackupManager::performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& configArg,
                                  const std::optional<QString>& description, Completion completion)
{
    // A record needs a name and a source path, so this is the one early failure that leaves none
    // in the history.
    if (!project || !project->path || !project->name) {
        finish(completion, false);
        return;
    }
    const QString path = *project->path;
    const QString name = *project->name;

    BackupConfiguration config;
    // A configuration given by the caller wins, and the stored one is then not even read. Without
    // stored data, `config` keeps its initial values.
    if (configArg) {
        config = *configArg;
    } else {
        const StoredBackupConfiguration stored = storedBackupConfiguration(*project);
        if (stored.state == StoredConfigState::Readable) {
            config = *stored.configuration;
        } else if (stored.state == StoredConfigState::Unreadable) {
            // Backing up with the initial values would drop the project's
            // password and destination without a word.
            logLine(QStringLiteral("Stored backup configuration cannot be read for project: ") + name + QStringLiteral(" (") +
                stored.error + QLatin1Char(')'));
            // Recorded without a configuration, as none could be read.
            addFailedBackupRecord(name, path, kUnreadableConfiguration, std::nullopt);
            sendNotification(QStringLiteral("Backup Failed"), QStringLiteral("Failed to backup ") + name, false,
                             std::nullopt);
            finish(completion, false);
            return;
        }
    }

    const QFileInfo source(path);
    if (!source.exists()) {
        logLine(QStringLiteral("Source directory does not exist: ") + path);
        // Up to the access check a failed record gets configArg, so it holds a configuration only
        // if the caller gave one. From the destination folder on, failed records hold the
        // configuration in use.
        addFailedBackupRecord(name, path, QStringLiteral("Source directory does not exist"), configArg);
        finish(completion, false);
        return;
    }

    PermissionManager& permissions = m_permissions ? *m_permissions : PermissionManager::shared();
    if (!m_canReadFolder(path)) {
        logLine(QStringLiteral("No permission to read directory: ") + path);
        // Stored bookmarks are tried first, and only when they do not help is access requested.
        // Access granted that way is saved as a bookmark for later runs; if saving fails, that is
        // logged and the backup goes on, since this run already has its access.
        if (permissions.restoreProjectBookmarks(*project)) {
            logLine(QStringLiteral("Restored bookmarks for project: ") + name);
        } else if (!permissions.requestDirectoryAccess(path)) {
            logLine(QStringLiteral("Permission denied for backup: ") + path);
            addFailedBackupRecord(name, path, QStringLiteral("No permission to read directory"), configArg);
            finish(completion, false);
            return;
        } else {
            logLine(QStringLiteral("Permission granted for backup: ") + path);
            if (!permissions.saveProjectPathBookmark(*project))
                logLine(QStringLiteral("Failed to persist security-scoped bookmark for project: ") + name);
        }
    }

    QString folder = m_backupDirectory;
    if (!config.destinationPath.isEmpty()) {
        folder = config.destinationPath;
        // Bookmark trouble with the destination does not end the backup. Whether the folder can be
        // used shows when it is created below and when the archive is written.
        if (!permissions.restoreProjectBookmarks(*project)) {
            logLine(QStringLiteral("Failed to restore destination bookmark, trying to create new one"));
            if (!permissions.saveDestinationBookmark(*project, config.destinationPath))
                logLine(QStringLiteral("Failed to persist destination bookmark for project: ") + name);
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(fsPath(folder), ec);
    // The last test reads `ec` after is_directory() has set it. If that call failed, its own error
    // stays as the reason; if it simply found something other than a folder, the reason becomes
    // not_a_directory, so the message below always has one.
    if (!ec && !std::filesystem::is_directory(fsPath(folder), ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        const QString reason = QString::fromStdString(ec.message());
        logLine(QStringLiteral("Failed to create destination directory: ") + reason);
        addFailedBackupRecord(name, path, QStringLiteral("Failed to create destination directory: ") + reason, config);
        finish(completion, false);
        return;
    }

    auto job = std::make_shared<Job>();
    // The id is fixed before any writing so that the journal entry and the history record share
    // it. Recovery after a crash goes by this id to see whether an archive is already recorded.
    job->recordId = QUuid::createUuid();
    job->project = project;
    job->projectName = name;
    job->sourcePath = path;
    job->config = config;
    job->completion = std::move(completion);
    const int limit = fileNameLimit(folder);
    // One moment for all the naming below: the copy numbers tried and the unshortened name used
    // for comparison carry the same date and time.
    const QDateTime now = Clock::now().toTimeZone(Clock::timeZone());
    job->target = uniqueArchivePath(folder, limit, now, name, config, description, project->version);
    // A name or path the file system cannot take fails here, with its reason,
    // before any work (a pattern whose own text is too long, a folder nested
    // too deep).
    const QString archiveName = QFileInfo(job->target).fileName();
    // The limits are in bytes, not characters: "é" as one character takes two bytes in UTF-8 and
    // "…" takes three.
    const int nameBytes = int(archiveName.toUtf8().size());
    const int pathBytes = int(QFile::encodeName(job->target).size());
    // PATH_MAX includes the terminating null. With a PATH_MAX of 4096, a path of 4087 bytes passes
    // (4087 + 8 = 4095) and one of 4088 does not, which agrees with the limit in the message, 4096
    // - 1 - 8 = 4087. The 8 bytes leave room for the writer's temporary name, which is longer than
    // the target's.
    QString tooLong;
    if (nameBytes > limit)
        tooLong = QStringLiteral("Archive name too long for the destination: %1 bytes, at most %2")
                      .arg(nameBytes)
                      .arg(limit);
    else if (pathBytes + kTemporaryNameExtraBytes >= PATH_MAX)
        tooLong = QStringLiteral("Archive path too long for the file system: %1 bytes, at most %2")
                      .arg(pathBytes)
                      .arg(PATH_MAX - 1 - kTemporaryNameExtraBytes);
    if (!tooLong.isEmpty()) {
        logLine(QStringLiteral("[Backup] ") + tooLong + QStringLiteral(": ") + job->target);
        addFailedBackupRecord(name, path, tooLong, config);
        // Told as a failed archive is: the name stood in the archive's way.
        sendNotification(QStringLiteral("Backup Failed"), QStringLiteral("Failed to backup ") + name, false,
                         std::nullopt);
        // The callback was moved into the job above, so it has to be called from there; the
        // parameter can no longer be relied on.
        finish(job->completion, false);
        return;
    }
    // The name without any limit, built only to find out whether the real one was shortened.
    // chopped(4) takes off ".zip": "App_x (2).zip" still starts with "App_x" and logs nothing,
    // while a name cut in the middle does not match and is logged with both forms.
    const QString wholeName = ArchiveNaming::fileName(name, config, description, project->version, now,
                                                      std::numeric_limits<int>::max());
    if (!archiveName.startsWith(wholeName.chopped(4))) // a copy number alone shortens nothing
        logLine(QStringLiteral("[Backup] Archive name shortened to fit the destination's file names (at most %1 "
                               "bytes): %2 (%3 bytes) -> %4")
                    .arg(limit)
                    .arg(wholeName)
                    .arg(wholeName.toUtf8().size())
                    .arg(archiveName));
    createZipBackup(std::move(job));
}

bool BackupManager::isTaken(const QString& path) const
{
    // An archive gets its target name only when it is complete, so lstat() cannot see one that is
    // still being written. The reserved set covers that time.
    if (m_reservedTargets.contains(path))
        return true;
    // Anything there, a dangling link included. A folder that cannot be
    // searched answers no name at all; the writer then reports the failure.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString BackupManager::uniqueArchivePath(const QString& folder, int limit, const QDateTime& now,
                                         const QString& projectName, const BackupConfiguration& config,
                                         const std::optional<QString>& description,
                                         const std::optional<QString>& version) const
{
    // Reserved targets are compared as text, so the folder is made absolute before the path is put
    // together.
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    for (int copy = 1;; ++copy) {
        // The copy number goes into fileName() instead of being added afterwards, so that it
        // counts against the limit. Copy 1 is the plain name; with "App.zip" and "App (2).zip"
        // taken, the third round gives "App (3).zip".
        const QString name = ArchiveNaming::fileName(projectName, config, description, version, now, limit, copy);
        if (!isTaken(base + name))
            return base + name;
    }
}

void BackupManager::createZipBackup(std::shared_ptr<Job> job)
{
    // Reserved before the job is handed over, so a backup started in the meantime cannot choose
    // the same name.
    m_reservedTargets.insert(job->target);
    logLine(QStringLiteral("Starting zip backup: ") + job->sourcePath + QStringLiteral(" -> ") + job->target);

    const QString source = job->sourcePath;
    const QString target = job->target;
    const BackupConfiguration config = job->config;
    m_progressRelay.start();
    auto report = m_progressRelay.reporter();
    auto progress = [report](quint64 entry, quint64 total) {
        // A total of 0 is divided as 1, which avoids dividing by zero; otherwise entry 3 of 4
        // reports 0.75.
        report(float(entry) / float(std::max<quint64>(total, 1)));
    };
    // The record the backup will make, journaled before the archive can be
    // renamed into place, so a crash before the record is saved loses no
    // archive.
    const ArchiveRecordJournal journal = m_journal;
    // The size is not known yet, so 0 is journaled, and recoverUnrecordedArchives() fills in the
    // real one if it comes to that. The layout is set in the callback below, and the id made by
    // successRecord() gives way to the job's.
    BackupRecord announced = successRecord(job->projectName, source, target, 0, config, std::nullopt);
    announced.id = job->recordId;
    // The worker's function holds copies and does not use this object. It is mutable because it
    // sets the layout in its own copy of the record.
    BackgroundWorker::shared().run(
        this,
        [source, target, config, progress, journal, announced]() mutable {
            // A restore of this folder that a crash cut short is put right
            // first, so the archive never holds a half-swapped folder.
            for (const QString& line : recoverInterruptedSwaps(source).logLines(source))
                logLine(line);
            // The callback refers to `announced` and `journal` by reference, which works because
            // write() calls it before returning. It runs before any of the archive is written, so
            // the entry is on disk earlier than the archive; recovery relies on this when it
            // compares their times.
            const BackupArchiver::Result result =
                BackupArchiver::write(source, target, config, progress, [&](bool relativeLayout) {
                    announced.archiveLayout = relativeLayout ? ArchiveLayout::relative : ArchiveLayout::root;
                    QString error;
                    // A failed announcement is logged and the archive is written all the same; the
                    // backup is worth more than its journal entry.
                    if (!journal.announce(announced, &error))
                        logLine(QStringLiteral("[Backup] Could not journal the archive to be written (") + error +
                            QStringLiteral("): a crash before its record is saved would leave it unlisted"));
                });
            // After a success the entry stays, until finishArchive() has the record saved in the
            // history.
            if (!result.ok)
                journal.clear(announced.id); // nothing reached the target
            return result;
        },
        [this, job](const BackupArchiver::Result& result) { finishArchive(job, result); });
}

void BackupManager::finishArchive(const std::shared_ptr<Job>& job, const BackupArchiver::Result& result)
{
    const bool ok = result.ok;
    // Released after success and failure alike. After a success the file itself now makes the name
    // count as taken; after a failure the name is free for the next attempt.
    m_reservedTargets.remove(job->target);
    // The last report of the writer may still be queued behind this result.
    m_progressRelay.flush();

    if (!ok) {
        logLine(QStringLiteral("ZipTool compression failed"));
        logLine(QStringLiteral("Zip backup failed: ") + job->target);
        // The writer discards an unfinished archive itself (it never reaches
        // the target name), so whatever is at the target now is not ours.
        addFailedBackupRecord(job->projectName, job->sourcePath, QStringLiteral("Backup operation failed"), job->config);
        sendNotification(QStringLiteral("Backup Failed"), QStringLiteral("Failed to backup ") + job->projectName, false,
                         std::nullopt);
        finish(job->completion, false);
        return;
    }

    logLine(QStringLiteral("Zip backup completed successfully: ") + job->target);
    const qint64 size = getFileSize(job->target);
    // Built anew, not taken from the journaled record, so it carries the final size and the time
    // of completion. The id must be the journaled one: with another, the entry would not be
    // matched to this record, and the next start would record the archive a second time.
    BackupRecord record = successRecord(job->projectName, job->sourcePath, job->target, size, job->config,
                                        result.relativeLayout ? ArchiveLayout::relative : ArchiveLayout::root);
    record.id = job->recordId;
    // insertRecord() hands the history to the file writer, so it has to come before the clearing,
    // which waits for that writer and then looks for the id in the file.
    insertRecord(record);
    clearJournalOnceStored({record.id});
    // A copy, because a reference into the list would not survive a change of the list.
    const BackupRecord stored = m_backupHistory.first();
    CloudSyncHandOff& cloud = CloudSyncHandOff::current();
    if (cloud.isEnabled() && cloud.syncOnBackup())
        cloud.syncBackup(stored);
    sendNotification(QStringLiteral("Backup Completed"), QStringLiteral("Successfully backed up ") + job->projectName,
                     true, job->target);
    finish(job->completion, true);
}

// ---- batch ---------------------------------------------------------------------

void BackupManager::backupProjects(const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   std::function<void(const BatchResult&)> completion)
{
    // An empty list needs no case of its own: the first step finds index 0 not below a count of 0
    // and goes straight to the end of the batch.
    auto state = std::make_shared<BatchState>();
    state->projects = projects;
    state->description = description;
    state->completion = std::move(completion);
    setIsBackingUp(true);
    setBackupProgress(0.0f);
    runBatchStep(std::move(state));
}

void BackupManager::runBatchStep(std::shared_ptr<BatchState> state)
{
    const int count = int(state->projects.size());
    if (state->index >= count) {
        setBackupProgress(1.0f);
        setCurrentBackupProject(localized(QStringLiteral("completed_status")));
        // The finished state stays visible for one second before the published values are reset.
        // The batch's completion does not wait for this, so it can run while isBackingUp is still
        // true.
        QTimer::singleShot(1000, Qt::PreciseTimer, this, [this] {
            setIsBackingUp(false);
            setBackupProgress(0.0f);
            setCurrentBackupProject(QString());
        });
        if (state->completion) {
            // Queued as in finish(), so the callback does not run inside this step.
            QMetaObject::invokeMethod(
                this, [state] { state->completion(state->result); }, Qt::QueuedConnection);
        }
        return;
    }
    const ProjectPtr project = state->projects.at(state->index);
    setCurrentBackupProject(project && project->name ? *project->name : QStringLiteral("Unknown Project"));
    // The share of projects already dealt with: the third of four starts at 2 / 4 = 0.5.
    setBackupProgress(float(state->index) / float(count));
    // With no configuration passed, each project is backed up with its own stored one. The next
    // step is started only from this callback, so a batch writes one archive at a time.
    performBackup(project, std::nullopt, state->description, [this, state, project](bool success) {
        if (success) {
            ++state->result.succeeded;
            state->result.succeededProjects.append(project);
        }
        ++state->index;
        // The next step starts from the event loop after 100 ms, not from within this one, so a
        // long list does not deepen the call stack.
        QTimer::singleShot(100, Qt::PreciseTimer, this, [this, state] { runBatchStep(state); });
    });
}

// ---- naming and exclusions -----------------------------------------------------

QString BackupManager::generateBackupFileName(const QString& projectName, const BackupConfiguration& config,
                                              const std::optional<QString>& description,
                                              const std::optional<QString>& version)
{
    // Uses the default limit of 255 bytes and copy number 1. The name of a real backup can differ,
    // since uniqueArchivePath() applies the destination's own limit and passes over names already
    // taken.
    return ArchiveNaming::fileName(projectName, config, description, version,
                                   Clock::now().toTimeZone(Clock::timeZone()));
}

QStringList BackupManager::getExclusionPatterns(const BackupConfiguration& config)
{
    return ExclusionRules::patterns(config);
}

bool BackupManager::matchesExclusionPattern(const QString& path, const QString& pattern)
{
    return ExclusionRules::matchesPattern(path, pattern);
}

bool BackupManager::shouldExcludeItem(const QString& itemPath, const BackupConfiguration& config)
{
    // Only the last part of the path is tested: "/work/app/.git" is judged by ".git", and the
    // folders above it have no say.
    return ExclusionRules::excludesName(QFileInfo(itemPath).fileName(), config);
}

qint64 BackupManager::getFileSize(const QString& path)
{
    struct stat st;
    // stat follows links, so the size is that of the file a link points to. A failure gives 0,
    // which a caller cannot tell from an empty file; finishArchive() still records the backup
    // then.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        logLine(QStringLiteral("Failed to get file size: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return 0;
    }
    return qint64(st.st_size);
}

// ---- history -------------------------------------------------------------------

void BackupManager::loadBackupHistory()
{
    const BackupHistoryFile file(historyFilePath());
    BackupHistoryFile::LoadResult loaded = file.load();
    // No file is the normal case before the first backup: the list stays empty and no signal is
    // sent.
    if (!loaded.fileExisted)
        return;
    if (loaded.ok) {
        m_backupHistory = std::move(loaded.records);
        emit backupHistoryChanged();
        return;
    }
    logLine(QStringLiteral("Failed to load backup history: ") + loaded.error);
    if (loaded.movedAsideTo.isEmpty()) {
        // Now saveBackupHistory() refuses to write, so the unreadable file is kept, and new
        // records live in memory only. Journal entries are then not cleared either, so their
        // archives can still be recorded by a later start.
        m_historyWritable = false;
        logLine(QStringLiteral("Failed to move the unreadable backup history aside; it will not be overwritten: ") +
            file.path());
    } else {
        logLine(QStringLiteral("Unreadable backup history moved to: ") + loaded.movedAsideTo);
    }
    m_backupHistory.clear();
    emit backupHistoryChanged();
}

void BackupManager::saveBackupHistory()
{
    if (!m_historyWritable) {
        logLine(QStringLiteral("Failed to save backup history: the unreadable history file is still in place"));
        return;
    }
    // Each save writes the whole list, so after a failure, which is only logged, the next
    // successful save brings the file up to date.
    BackupHistoryFile(historyFilePath()).saveInBackground(m_backupHistory, this, [](const QString& error) {
        logLine(QStringLiteral("Failed to save backup history: ") + error);
    });
}

void BackupManager::insertRecord(BackupRecord record)
{
    // New records go to the front and the oldest fall off the end once there are more than
    // maxHistoryRecords. Dropping a record this way does not touch its archive on disk.
    m_backupHistory.prepend(std::move(record));
    if (m_backupHistory.size() > maxHistoryRecords)
        m_backupHistory.resize(maxHistoryRecords);
    saveBackupHistory();
    emit backupHistoryChanged();
}

// The reference returned points into the history list and holds only until the list next changes;
// copy the record to keep it longer.
const BackupRecord& BackupManager::addBackupRecord(const QString& projectName, const QString& sourcePath,
                                                   const QString& backupPath, qint64 fileSize,
                                                   const std::optional<BackupConfiguration>& config,
                                                   std::optional<ArchiveLayout> layout)
{
    insertRecord(successRecord(projectName, sourcePath, backupPath, fileSize, config, layout));
    return m_backupHistory.first();
}

BackupRecord BackupManager::successRecord(const QString& projectName, const QString& sourcePath,
                                          const QString& backupPath, qint64 fileSize,
                                          const std::optional<BackupConfiguration>& config,
                                          std::optional<ArchiveLayout> layout) const
{
    BackupRecord record;
    // A fresh id for records without a journal entry; createZipBackup() and finishArchive()
    // replace it with the job's.
    record.id = QUuid::createUuid();
    record.projectName = projectName;
    record.sourcePath = sourcePath;
    record.backupPath = backupPath;
    record.archiveLayout = layout;
    // Whole seconds: the file keeps no fractions, so memory and file agree.
    record.timestamp = QDateTime::fromSecsSinceEpoch(Clock::now().toSecsSinceEpoch(), Qt::UTC);
    record.fileSize = fileSize;
    record.success = true;
    record.config = config;
    return record;
}

const BackupRecord& BackupManager::addFailedBackupRecord(const QString& projectName, const QString& sourcePath,
                                                         const QString& errorMessage,
                                                         const std::optional<BackupConfiguration>& config)
{
    // No backupPath is set here. An empty path is what makes deleteBackup() stop before it looks
    // for a file.
    BackupRecord record;
    record.id = QUuid::createUuid();
    record.projectName = projectName;
    record.sourcePath = sourcePath;
    record.timestamp = QDateTime::fromSecsSinceEpoch(Clock::now().toSecsSinceEpoch(), Qt::UTC);
    record.success = false;
    record.errorMessage = errorMessage;
    record.config = config;
    insertRecord(std::move(record));
    return m_backupHistory.first();
}

void BackupManager::deleteBackup(const BackupRecord& record)
{
    const BackupRecord doomed = record; // `record` may be an element of the list
    // Matched by id, since several records may share a name or even an archive path.
    m_backupHistory.removeIf([&](const BackupRecord& r) { return r.id == doomed.id; });
    saveBackupHistory();
    emit backupHistoryChanged();

    // By now the record is gone from the list, so the search below finds only other records that
    // use the same file.
    if (doomed.backupPath.isEmpty())
        return;
    // Another record (a second backup renamed onto the same path by an older
    // version, say) still needs the file.
    for (const BackupRecord& r : std::as_const(m_backupHistory)) {
        if (r.backupPath == doomed.backupPath)
            return;
    }
    if (isRegularFile(doomed.backupPath))
        QFile::remove(doomed.backupPath);
}

// ---- after a crash -------------------------------------------------------------

void BackupManager::clearJournalOnceStored(const QList<QUuid>& ids)
{
    if (!m_historyWritable)
        return; // the records never reach the file: the entries stay for the next start
    // Done on the worker because clearStored() blocks until the file writer is idle. The lambda
    // holds copies of the journal, the path and the ids, so it does not depend on this object.
    const ArchiveRecordJournal journal = m_journal;
    const QString path = historyFilePath();
    // A failed write leaves the entries for the next start.
    BackgroundWorker::shared().run([journal, path, ids] { journal.clearStored(ids, path); });
}

// Works through the journal entries that earlier runs left. On the worker, entries that are
// unreadable, already recorded, or without their archive are cleared; an archive that fails the
// test is removed and its entry cleared. Those that test sound come back as records, are added to
// the history, and keep their entries until the history file holds them. `done` gets the report
// afterwards, and also when nothing can be recorded.
void BackupManager::recoverUnrecordedArchives(ArchiveTester tester,
                                              std::function<void(const UnrecordedArchives&)> done)
{
    if (!tester || !m_historyWritable) {
        // Nothing could be recorded: the entries wait for a start that can.
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                UnrecordedArchives report;
                // Reads the count and sets it to 0 in one step, so the same leftovers are not
                // reported twice.
                report.leftovers = std::exchange(m_leftoversRemovedAtStart, 0);
                done(report);
            },
            Qt::QueuedConnection);
        return;
    }
    // A copy of the ids for the worker, which must not read the live list. Records added after
    // this point are caught by the second check, in the completion below.
    QSet<QUuid> known;
    for (const BackupRecord& record : std::as_const(m_backupHistory))
        known.insert(record.id);

    struct Found {
        UnrecordedArchives report;
        QList<BackupRecord> sound;
    };
    const ArchiveRecordJournal journal = m_journal;
    BackgroundWorker::shared().run(
        this,
        [journal, known, tester] {
            Found found;
            found.report.leftovers += journal.removeInterruptedWrites();
            for (const ArchiveRecordJournal::Entry& entry : journal.entries()) {
                if (!entry.record) {
                    logLine(QStringLiteral("[Backup] Removed an unreadable journal entry: ") + entry.file);
                    journal.removeUnreadable(entry);
                    ++found.report.leftovers;
                    continue;
                }
                BackupRecord record = *entry.record;
                if (known.contains(record.id)) { // recorded; the crash came before the entry was cleared
                    journal.clear(record.id);
                    continue;
                }
                const QString& archive = record.backupPath;
                // A backup cut short while writing left its partial archive beside the target.
                found.report.leftovers += ZipTool::removeStaleTemporaryArchives(QFileInfo(archive).absolutePath());
                struct stat st;
                // Nothing renamed into place; or a file older than the entry,
                // which is not the archive it announced.
                const auto older = [](const struct timespec& a, const struct timespec& b) {
                    // Seconds decide first, then nanoseconds: 10.2 s is older than 10.5 s. Equal
                    // times are not older, so an archive stamped at the same instant as its entry
                    // still counts as the one announced.
                    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
                };
                if (::lstat(QFile::encodeName(archive).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
                    older(st.st_mtim, entry.written)) {
                    // Only the entry goes. Whatever is at the path was not written by this backup
                    // and stays as it is.
                    journal.clear(record.id);
                    continue;
                }
                const std::optional<BackupConfiguration>& config = record.config;
                // Follows the rule of BackupArchiver::options(): an archive is encrypted only when
                // usePassword is set and the password is not empty. In other cases the tester is
                // told there is none.
                const std::optional<QString> password =
                    config && config->usePassword && !config->password.isEmpty() ? std::optional(config->password)
                                                                                 : std::nullopt;
                if (tester(archive, password)) {
                    // The record its backup would have made: made when the archive was complete.
                    record.fileSize = qint64(st.st_size);
                    record.timestamp = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtime), Qt::UTC);
                    // The entry is deliberately not cleared here: if the program ends before the
                    // history is saved, the next start finds this archive again.
                    found.sound.append(record);
                    continue;
                }
                // The entry is cleared below whether or not the file could be removed, so a file
                // that stays is logged once and not tested again at each start.
                if (::unlink(QFile::encodeName(archive).constData()) == 0) {
                    logLine(QStringLiteral("[Backup] Removed ") + archive +
                        QStringLiteral(": the archive of a backup cut short does not test sound"));
                    found.report.removed.append(archive);
                } else {
                    logLine(QStringLiteral("[Backup] Could not remove ") + archive +
                        QStringLiteral(", the archive of a backup cut short that does not test sound: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
                }
                journal.clear(record.id);
            }
            return found;
        },
        [this, done](Found found) {
            // Taken only now, not when the job was started, so that the constructor's own cleaning
            // is counted if it has reported by then.
            found.report.leftovers += std::exchange(m_leftoversRemovedAtStart, 0);
            // Oldest first, because each record is put at the front: sorted as 10:00, 11:00, they
            // end up in the list as 11:00, 10:00, the newest ahead.
            std::sort(found.sound.begin(), found.sound.end(),
                      [](const BackupRecord& a, const BackupRecord& b) { return a.timestamp < b.timestamp; });
            QList<QUuid> ids;
            for (const BackupRecord& record : std::as_const(found.sound)) {
                // A backup that ran meanwhile records itself.
                if (std::any_of(m_backupHistory.cbegin(), m_backupHistory.cend(),
                                [&](const BackupRecord& r) { return r.id == record.id; }))
                    continue;
                logLine(QStringLiteral("[Backup] Recorded ") + record.backupPath +
                    QStringLiteral(": its backup was cut short before the record was saved"));
                m_backupHistory.prepend(record);
                ids.append(record.id);
                found.report.recorded.append(record.backupPath);
            }
            // With nothing added, the file is not rewritten and no signal is sent. Otherwise the
            // list is cut to its limit once, after all the additions, and saved before the entries
            // are cleared, for the same reason as in finishArchive().
            if (!ids.isEmpty()) {
                if (m_backupHistory.size() > maxHistoryRecords)
                    m_backupHistory.resize(maxHistoryRecords);
                saveBackupHistory();
                emit backupHistoryChanged();
                clearJournalOnceStored(ids);
            }
            done(found.report);
        });
}

// ---- notifications -------------------------------------------------------------

void BackupManager::sendNotification(const QString& title, const QString& body, bool isSuccess,
                                     const std::optional<QString>& backupPath)
{
    UserDefaults& defaults = m_defaults ? *m_defaults : UserDefaults::standard();
    const QString key = isSuccess ? QStringLiteral("notifyOnCompletion") : QStringLiteral("notifyOnFailure");
    // A key that was never set counts as on, so only a stored false silences the notification.
    if (!defaults.boolean(key).value_or(true))
        return;

    QVariantMap userInfo;
    userInfo.insert(QStringLiteral("type"), isSuccess ? QStringLiteral("success") : QStringLiteral("failure"));
    // The path and the action go only with a success that has an archive; a failure leaves them
    // out even if a path is passed.
    if (isSuccess && backupPath) {
        userInfo.insert(QStringLiteral("backupPath"), *backupPath);
        userInfo.insert(QStringLiteral("action"), QStringLiteral("open_backup"));
    }

    NotificationCenter& center = m_notifications ? *m_notifications : NotificationCenter::shared();
    center.postIfAuthorized(title, body, userInfo,
                            {QStringLiteral("Notification permission not granted, cannot send notification"),
                             QStringLiteral("Notification sent successfully: "),
                             QStringLiteral("Failed to send notification: ")});
}

} // namespace wisp
