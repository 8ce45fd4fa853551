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
#include "util/BackgroundWorker.h"
#include "util/Clock.h"
#include "util/LogLine.h"
#include "util/SwapJournal.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace wisp {

namespace {

std::unique_ptr<BackupManager>& sharedInstance()
{
    static std::unique_ptr<BackupManager> instance;
    return instance;
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool isRegularFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

const QString kUnreadableConfiguration = QStringLiteral("Stored backup configuration cannot be read");

} // namespace

struct BackupManager::Job {
    ProjectPtr project;
    QString projectName;
    QString sourcePath;
    QString target;
    BackupConfiguration config;
    Completion completion;
};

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
                                               return ::access(native.constData(), R_OK) == 0 &&
                                                      (!QFileInfo(path).isDir() ||
                                                       ::access(native.constData(), X_OK) == 0);
                                           }),
      m_progressRelay(this, [this](float value) { setBackupProgress(value); })
{
    QDir().mkpath(m_backupDirectory);
    loadBackupHistory();
    // Temporary archives a killed run left in the default folder (a project's
    // own destination is cleaned before the next archive is written there).
    const QString folder = m_backupDirectory;
    BackgroundWorker::shared().run([folder] { return ZipTool::removeStaleTemporaryArchives(folder); });
}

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
    if (m_isBackingUp == value)
        return;
    m_isBackingUp = value;
    emit isBackingUpChanged(value);
}

void BackupManager::setBackupProgress(float value)
{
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
    QMetaObject::invokeMethod(this, [completion, success] { completion(success); }, Qt::QueuedConnection);
}

void BackupManager::performBackup(const ProjectPtr& project, const std::optional<BackupConfiguration>& configArg,
                                  const std::optional<QString>& description, Completion completion)
{
    if (!project || !project->path || !project->name) {
        finish(completion, false);
        return;
    }
    const QString path = *project->path;
    const QString name = *project->name;

    BackupConfiguration config;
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
        addFailedBackupRecord(name, path, QStringLiteral("Source directory does not exist"), configArg);
        finish(completion, false);
        return;
    }

    PermissionManager& permissions = m_permissions ? *m_permissions : PermissionManager::shared();
    if (!m_canReadFolder(path)) {
        logLine(QStringLiteral("No permission to read directory: ") + path);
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
        if (!permissions.restoreProjectBookmarks(*project)) {
            logLine(QStringLiteral("Failed to restore destination bookmark, trying to create new one"));
            if (!permissions.saveDestinationBookmark(*project, config.destinationPath))
                logLine(QStringLiteral("Failed to persist destination bookmark for project: ") + name);
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(fsPath(folder), ec);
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
    job->project = project;
    job->projectName = name;
    job->sourcePath = path;
    job->config = config;
    job->completion = std::move(completion);
    job->target = uniqueArchivePath(folder, name, config, description, project->version);
    createZipBackup(std::move(job));
}

bool BackupManager::isTaken(const QString& path) const
{
    if (m_reservedTargets.contains(path))
        return true;
    // Anything there, a dangling link included. A folder that cannot be
    // searched answers no name at all; the writer then reports the failure.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString BackupManager::uniqueArchivePath(const QString& folder, const QString& projectName,
                                         const BackupConfiguration& config, const std::optional<QString>& description,
                                         const std::optional<QString>& version) const
{
    const QDateTime now = Clock::now().toTimeZone(Clock::timeZone());
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    for (int copy = 1;; ++copy) {
        // Room for the " (n)" of a later copy comes out of the description.
        const int numberBytes = copy > 1 ? int(QStringLiteral(" (%1)").arg(copy).toUtf8().size()) : 0;
        const QString name = ArchiveNaming::withCopyNumber(
            ArchiveNaming::fileName(projectName, config, description, version, now,
                                    ArchiveNaming::MaxFileNameBytes - numberBytes),
            copy);
        if (!isTaken(base + name))
            return base + name;
    }
}

void BackupManager::createZipBackup(std::shared_ptr<Job> job)
{
    m_reservedTargets.insert(job->target);
    logLine(QStringLiteral("Starting zip backup: ") + job->sourcePath + QStringLiteral(" -> ") + job->target);

    const QString source = job->sourcePath;
    const QString target = job->target;
    const BackupConfiguration config = job->config;
    m_progressRelay.start();
    auto report = m_progressRelay.reporter();
    auto progress = [report](quint64 entry, quint64 total) {
        report(float(entry) / float(std::max<quint64>(total, 1)));
    };
    BackgroundWorker::shared().run(
        this,
        [source, target, config, progress] {
            // A restore of this folder that a crash cut short is put right
            // first, so the archive never holds a half-swapped folder.
            for (const QString& line : recoverInterruptedSwaps(source).logLines(source))
                logLine(line);
            return BackupArchiver::write(source, target, config, progress);
        },
        [this, job](const BackupArchiver::Result& result) { finishArchive(job, result); });
}

void BackupManager::finishArchive(const std::shared_ptr<Job>& job, const BackupArchiver::Result& result)
{
    const bool ok = result.ok;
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
    const BackupRecord stored =
        addBackupRecord(job->projectName, job->sourcePath, job->target, size, job->config,
                        result.relativeLayout ? ArchiveLayout::relative : ArchiveLayout::root);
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
        QTimer::singleShot(1000, Qt::PreciseTimer, this, [this] {
            setIsBackingUp(false);
            setBackupProgress(0.0f);
            setCurrentBackupProject(QString());
        });
        if (state->completion) {
            QMetaObject::invokeMethod(
                this, [state] { state->completion(state->result); }, Qt::QueuedConnection);
        }
        return;
    }
    const ProjectPtr project = state->projects.at(state->index);
    setCurrentBackupProject(project && project->name ? *project->name : QStringLiteral("Unknown Project"));
    setBackupProgress(float(state->index) / float(count));
    performBackup(project, std::nullopt, state->description, [this, state, project](bool success) {
        if (success) {
            ++state->result.succeeded;
            state->result.succeededProjects.append(project);
        }
        ++state->index;
        QTimer::singleShot(100, Qt::PreciseTimer, this, [this, state] { runBatchStep(state); });
    });
}

// ---- naming and exclusions -----------------------------------------------------

QString BackupManager::generateBackupFileName(const QString& projectName, const BackupConfiguration& config,
                                              const std::optional<QString>& description,
                                              const std::optional<QString>& version)
{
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
    return ExclusionRules::excludesName(QFileInfo(itemPath).fileName(), config);
}

qint64 BackupManager::getFileSize(const QString& path)
{
    struct stat st;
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
    if (!loaded.fileExisted)
        return;
    if (loaded.ok) {
        m_backupHistory = std::move(loaded.records);
        emit backupHistoryChanged();
        return;
    }
    logLine(QStringLiteral("Failed to load backup history: ") + loaded.error);
    if (loaded.movedAsideTo.isEmpty()) {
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
    BackupHistoryFile(historyFilePath()).saveInBackground(m_backupHistory, this, [](const QString& error) {
        logLine(QStringLiteral("Failed to save backup history: ") + error);
    });
}

void BackupManager::insertRecord(BackupRecord record)
{
    m_backupHistory.prepend(std::move(record));
    if (m_backupHistory.size() > maxHistoryRecords)
        m_backupHistory.resize(maxHistoryRecords);
    saveBackupHistory();
    emit backupHistoryChanged();
}

const BackupRecord& BackupManager::addBackupRecord(const QString& projectName, const QString& sourcePath,
                                                   const QString& backupPath, qint64 fileSize,
                                                   const std::optional<BackupConfiguration>& config,
                                                   std::optional<ArchiveLayout> layout)
{
    BackupRecord record;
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
    insertRecord(std::move(record));
    return m_backupHistory.first();
}

const BackupRecord& BackupManager::addFailedBackupRecord(const QString& projectName, const QString& sourcePath,
                                                         const QString& errorMessage,
                                                         const std::optional<BackupConfiguration>& config)
{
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
    m_backupHistory.removeIf([&](const BackupRecord& r) { return r.id == doomed.id; });
    saveBackupHistory();
    emit backupHistoryChanged();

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

// ---- notifications -------------------------------------------------------------

void BackupManager::sendNotification(const QString& title, const QString& body, bool isSuccess,
                                     const std::optional<QString>& backupPath)
{
    UserDefaults& defaults = m_defaults ? *m_defaults : UserDefaults::standard();
    const QString key = isSuccess ? QStringLiteral("notifyOnCompletion") : QStringLiteral("notifyOnFailure");
    if (!defaults.boolean(key).value_or(true))
        return;

    QVariantMap userInfo;
    userInfo.insert(QStringLiteral("type"), isSuccess ? QStringLiteral("success") : QStringLiteral("failure"));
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
