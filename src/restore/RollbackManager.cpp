/*
 * Runs restores one at a time, keeps their history and finishes what an interrupted run left
 * behind. restoreSnapshot() leads through an optional safety check and an optional safety archive
 * to a RestoreJob on the background worker, whose outcome returns to finishRestoreJob(). A shared
 * Run carries the request across these asynchronous steps, and end() resets the published state
 * before it tells the caller. At start-up, recoverInterruptedRestores() settles open swaps, adds
 * committed but unrecorded restores to the history and reports the result in one notification.
 */
#include "restore/RollbackManager.h"

#include "backup/ArchiveNaming.h"
#include "backup/BackupHistoryFile.h"
#include "backup/ExclusionRules.h"
#include "platform/NotificationCenter.h"
#include "restore/RestoreEnvironment.h"
#include "restore/RestoreHistoryFile.h"
#include "restore/LeftoverSweep.h"
#include "restore/RestoreFailureText.h"
#include "restore/RestoreJob.h"
#include "restore/RollbackSafetyManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/AtomicFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/Clock.h"
#include "util/DateTextFormatter.h"
#include "util/FileNameBytes.h"
#include "util/FileNameFit.h"
#include "util/LogLine.h"
#include "util/SafeFormatter.h"
#include "util/SwapJournal.h"
#include "util/ThreadHandoff.h"
#include "zip/ZipTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

namespace wisp {

namespace {

// Follows links, so a project folder reached through a link counts as a folder.
bool isDirectory(const QString& path)
{
    struct stat st;
    return ::stat(fileNameBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Does not follow links, so a link pointing nowhere still counts as a name that is taken.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(fileNameBytes(path).constData(), &st) == 0;
}

// The canonical form when the path exists, else the cleaned one.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// Plain code-point order, no locale rules.
bool codePointLess(const QString& a, const QString& b)
{
    // QString compares UTF-16 units, which would place U+1F600 (stored as a surrogate pair
    // starting at D83D) before U+FF01. Comparing whole code points puts it after.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Keeps a text to a single path component: a project named "A/B" becomes "A-B" instead of pointing
// into a subfolder.
QString withoutSeparators(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return text;
}

// "PreRestore_to_<date>", the part of a safety archive's name that says when
// the snapshot was made.
QString preRestoreText(const ProjectSnapshot& snapshot)
{
    QString dateText = DateTextFormatter::mediumDateShortTime(snapshot.timestamp);
    // A time such as 10:30 becomes 10-30, which keeps colons out of the file name.
    dateText.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("PreRestore_to_") + dateText;
}

// "[v<version>][_<description>]": what a safety archive's name says of the
// snapshot besides its date.
QString snapshotDetails(const ProjectSnapshot& snapshot)
{
    // Version "1.2" with description "before merge" gives "v1.2_before merge"; the space is
    // replaced later, in safetyName(). Empty texts count as absent, so no stray underscore
    // appears.
    QStringList details;
    if (snapshot.version && !snapshot.version->isEmpty())
        details << QStringLiteral("v") + *snapshot.version;
    if (snapshot.description && !snapshot.description->isEmpty())
        details << *snapshot.description;
    return details.join(QLatin1Char('_'));
}

// Joined by "_", spaces as "_", no path separators.
QString safetyName(const QStringList& parts)
{
    QString text = parts.join(QLatin1Char('_'));
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    return withoutSeparators(text);
}

// Takes over only the settings that decide which files are left out; name, destination and
// password of `into` stay as they are. A new exclusion setting has to be added here too, or safety
// archives will not follow it.
void copyExclusions(BackupConfiguration& into, const BackupConfiguration& from)
{
    into.excludeDSStore = from.excludeDSStore;
    into.excludeMACOSX = from.excludeMACOSX;
    into.excludeGit = from.excludeGit;
    into.excludeNodeModules = from.excludeNodeModules;
    into.excludeVSCode = from.excludeVSCode;
    into.excludeIdea = from.excludeIdea;
    into.excludeLogs = from.excludeLogs;
    into.excludeTmpFiles = from.excludeTmpFiles;
    into.includeHiddenFiles = from.includeHiddenFiles;
    into.customExclusions = from.customExclusions;
}

} // namespace

// One restore from its start to its end.
struct RollbackManager::Run {
    ProjectSnapshot snapshot;
    bool createBackup = false;
    std::optional<QString> password;
    Completion completion;
    // Has to be the id inside the announced record. The start-up pass compares ids to tell whether
    // a restore is already in the history.
    QUuid recordId; // of the record a success makes, announced with the swap
};

// ---- construction --------------------------------------------------------------

RollbackManager& RollbackManager::shared()
{
    // Lives as long as the process; never destroyed after the application.
    static RollbackManager* instance = new RollbackManager({.notifications = &NotificationCenter::shared()});
    return *instance;
}

// Fills in whatever the caller left out of deps before the first load. The two loads come last
// because they read the environment and the history folder chosen here.
RollbackManager::RollbackManager(Dependencies deps, QObject* parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_progressRelay(this, [this](float value) {
          // A report that arrives once the restore has ended is dropped, so it cannot move the
          // progress of an idle manager.
          if (m_isRestoring)
              setRestoreProgress(value);
      })
{
    Q_ASSERT_X(m_deps.notifications, "RollbackManager", "built without a notification centre");
    if (!m_deps.environment)
        m_ownEnvironment = std::make_unique<RestoreEnvironmentDefault>();
    if (m_deps.historyFolder.isEmpty())
        m_deps.historyFolder = AppPaths::documentsWispFolder();
    if (!m_deps.extractor)
        m_deps.extractor = &RestoreArchiveAccess::extract;
    if (!m_deps.safetyZipper) {
        m_deps.safetyZipper = [](const QString& archivePath, const QString& folder) {
            return ZipTool::createZipFileAtPath(archivePath, folder, /*keepParentDirectory=*/true,
                                                /*compressionLevel=*/9, QString(), /*aes=*/false, {});
        };
    }
    loadSnapshots();
    loadRestoreHistory();
}

RollbackManager::~RollbackManager()
{
    // The restore job reports back to this object; let it end first.
    if (m_isRestoring)
        BackgroundWorker::shared().waitForIdle();
}

RestoreEnvironment& RollbackManager::environment() const
{
    return m_deps.environment ? *m_deps.environment : *m_ownEnvironment;
}

RollbackSafetyManager& RollbackManager::safety() const
{
    return m_deps.safety ? *m_deps.safety : RollbackSafetyManager::shared();
}

// ---- published state -----------------------------------------------------------

void RollbackManager::setIsRestoring(bool value)
{
    if (m_isRestoring == value)
        return;
    m_isRestoring = value;
    emit isRestoringChanged(value);
}

void RollbackManager::setRestoreProgress(float value)
{
    // There is no test for an equal value, so repeated values are signalled as well.
    m_restoreProgress = value;
    emit restoreProgressChanged(value);
}

void RollbackManager::setCurrentRestoreProject(const QString& value)
{
    if (m_currentRestoreProject == value)
        return;
    m_currentRestoreProject = value;
    emit currentRestoreProjectChanged(value);
}

void RollbackManager::setRestoreError(const std::optional<QString>& value)
{
    if (m_restoreError == value)
        return;
    m_restoreError = value;
    emit restoreErrorChanged();
}

void RollbackManager::setRestoreStatus(const std::optional<QString>& value)
{
    m_restoreStatus = value;
    emit restoreStatusChanged();
}

void RollbackManager::setStep(float progress, const QString& statusKey)
{
    setRestoreProgress(progress);
    setRestoreStatus(localized(statusKey));
}

// The error text is left alone on purpose: it stays readable after the restore has ended, until
// the next restoreSnapshot() clears it.
void RollbackManager::resetRestoreState()
{
    setIsRestoring(false);
    setRestoreProgress(0.0f);
    setCurrentRestoreProject(QString());
    setRestoreStatus(std::nullopt);
}

// ---- snapshots and history -----------------------------------------------------

void RollbackManager::loadSnapshots()
{
    // The map is rebuilt from scratch and the snapshots get new ids, so ids held from before a
    // reload no longer match.
    m_projectSnapshots.clear();
    for (const BackupRecord& record : environment().backupHistory()) {
        if (!record.success)
            continue;
        m_projectSnapshots[record.projectName].append(ProjectSnapshot::fromRecord(record));
    }
    for (QList<ProjectSnapshot>& list : m_projectSnapshots) {
        // Newest first. The stable sort keeps archives with equal timestamps in the order of the
        // backup history.
        std::stable_sort(list.begin(), list.end(), [](const ProjectSnapshot& a, const ProjectSnapshot& b) {
            return a.timestamp > b.timestamp;
        });
    }
    emit projectSnapshotsChanged();
}

QString RollbackManager::historyFilePath() const
{
    return RestoreHistoryFile::inFolder(m_deps.historyFolder).path();
}

void RollbackManager::loadRestoreHistory()
{
    const RestoreHistoryFile store = RestoreHistoryFile::inFolder(m_deps.historyFolder);
    RestoreHistoryFile::LoadResult loaded = store.load();
    if (loaded.ok) {
        m_restoreHistory = std::move(loaded.records);
        m_historyWritable = true;
    } else {
        logLine(QStringLiteral("Initialize restore history storage failed: ") + loaded.error);
        m_restoreHistory.clear();
        // A file that was moved aside leaves its path free, so a later save can start a new one.
        // If the unreadable file is still in place, saving is switched off so that its contents
        // are not overwritten.
        if (!loaded.movedAsideTo.isEmpty()) {
            logLine(QStringLiteral("[Restore] Unreadable restore history moved to: ") + loaded.movedAsideTo);
        } else if (loaded.fileExisted && QFileInfo::exists(store.path())) {
            m_historyWritable = false;
            logLine(QStringLiteral("[Restore] The unreadable restore history could not be moved aside; it will not be "
                               "overwritten: ") +
                store.path());
        }
    }
    emit restoreHistoryChanged();
}

void RollbackManager::saveRestoreHistory()
{
    // The list in memory still grows and is shown, but its new entries last only as long as this
    // process.
    if (!m_historyWritable) {
        logLine(QStringLiteral("Failed to save restore history: the unreadable history file is still in place"));
        return;
    }
    RestoreHistoryFile::inFolder(m_deps.historyFolder).saveInBackground(m_restoreHistory, this, [](const QString& error) {
        logLine(QStringLiteral("Failed to save restore history: ") + error);
    });
}

QStringList RollbackManager::getAvailableProjects() const
{
    QStringList names;
    for (const ProjectPtr& project : environment().projects()) {
        if (!project || !project->name)
            continue;
        const QString name = project->name->trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    // Snapshot names are a fallback for when the registry yields no usable name. With one
    // registered project, a project known only from its archives is not listed. Map keys are
    // unique already, so only the registry's names need the duplicates removed.
    if (!names.isEmpty())
        names.removeDuplicates();
    else
        names = m_projectSnapshots.keys();
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

RestoreRecord RollbackManager::makeRecord(const ProjectSnapshot& snapshot, bool success,
                                         const std::optional<QString>& errorMessage)
{
    RestoreRecord record;
    record.id = QUuid::createUuid();
    record.projectName = snapshot.projectName;
    record.sourcePath = snapshot.sourcePath;
    record.restoredFromPath = snapshot.backupPath;
    // Takes the time of the call. The record announced with a swap therefore carries the time
    // before the job began, and the one stored after a success the time it finished.
    record.timestamp = Clock::now();
    record.success = success;
    record.errorMessage = errorMessage;
    record.description = snapshot.description;
    return record;
}

void RollbackManager::addRecord(const ProjectSnapshot& snapshot, bool success,
                                const std::optional<QString>& errorMessage, const QUuid& id)
{
    RestoreRecord record = makeRecord(snapshot, success, errorMessage);
    // A success is stored under the id announced with its swap, which ties the two together. With
    // a null id the record keeps the new one from makeRecord().
    if (!id.isNull())
        record.id = id;
    insertRecords({record});
}

void RollbackManager::insertRecords(const QList<RestoreRecord>& oldestFirst)
{
    // Prepending a list that runs from old to new leaves the newest in front: A then B gives B, A,
    // followed by the earlier records.
    for (const RestoreRecord& record : oldestFirst)
        m_restoreHistory.prepend(record);
    // The oldest records sit at the end, so cutting the list to its limit drops those.
    if (m_restoreHistory.size() > maxHistoryRecords)
        m_restoreHistory.resize(maxHistoryRecords);
    saveRestoreHistory();
    emit restoreHistoryChanged();
}

// Call this after the record has been handed to saveRestoreHistory(). If an announcement went
// before its record was on disk, a crash in between would lose the restore from both places.
void RollbackManager::withdrawAnnouncedOnceStored(const QList<QUuid>& ids)
{
    if (!m_historyWritable || ids.isEmpty())
        return; // the records never reach the file: the announcements wait for the next start
    // The job gets the path by value and does not refer to the manager.
    BackgroundWorker::shared().run([ids, path = historyFilePath()] { SwapRecords::withdrawStored(ids, path); });
}

// ---- lookups -------------------------------------------------------------------

BackupConfiguration RollbackManager::exclusionConfiguration(const ProjectSnapshot& snapshot) const
{
    // The settings saved with this very archive come first, as they tell what it left out; the
    // project's current settings may have changed since.
    for (const BackupRecord& record : environment().backupHistory()) {
        if (record.backupPath == snapshot.backupPath && record.config)
            return *record.config;
    }
    const QList<ProjectPtr> projects = environment().projects();
    for (const ProjectPtr& project : projects) {
        if (project && project->path && *project->path == snapshot.sourcePath) {
            if (std::optional<BackupConfiguration> config = backupConfiguration(*project))
                return *config;
        }
    }
    // The name is tried only after the path has failed for all projects, so a project with the
    // right path wins over an earlier one that merely shares the name. This pass still finds a
    // project whose folder has moved.
    for (const ProjectPtr& project : projects) {
        if (project && project->name && *project->name == snapshot.projectName) {
            if (std::optional<BackupConfiguration> config = backupConfiguration(*project))
                return *config;
        }
    }
    return BackupConfiguration();
}

std::optional<QString> RollbackManager::storedPassword(const ProjectSnapshot& snapshot) const
{
    for (const BackupRecord& record : environment().backupHistory()) {
        if (record.backupPath != snapshot.backupPath)
            continue;
        // The switch and the text are both needed: a password left in settings with usePassword
        // off is not used.
        if (record.config && record.config->usePassword && !record.config->password.isEmpty())
            return record.config->password;
        // Only the first record of this archive is asked. If it has no usable password, the search
        // moves on to the project.
        break;
    }
    for (const ProjectPtr& project : environment().projects()) {
        if (!project || !project->name || *project->name != snapshot.projectName)
            continue;
        const std::optional<BackupConfiguration> config = backupConfiguration(*project);
        if (config && config->usePassword && !config->password.isEmpty())
            return config->password;
        // Likewise, the first project with this name decides, even if a later one with the same
        // name has a password.
        break;
    }
    return std::nullopt;
}

QStringList RollbackManager::protectedPaths(const ProjectSnapshot& snapshot) const
{
    QStringList paths{snapshot.backupPath, environment().backupFolder(), safetyArchiveFolder(),
                      m_deps.historyFolder};
    // Archives and destinations of all projects are gathered, not just this one's, because any of
    // them may lie inside the folder about to be swapped.
    for (const BackupRecord& record : environment().backupHistory()) {
        if (!record.backupPath.isEmpty())
            paths.append(record.backupPath);
        if (record.config && !record.config->destinationPath.isEmpty())
            paths.append(record.config->destinationPath);
    }
    for (const ProjectPtr& project : environment().projects()) {
        if (!project)
            continue;
        const std::optional<BackupConfiguration> config = backupConfiguration(*project);
        if (config && !config->destinationPath.isEmpty())
            paths.append(config->destinationPath);
    }
    QStringList result;
    // The target of the restore has its links resolved, so these paths are resolved too and can be
    // compared with it. Two spellings of one folder become equal here and are reduced to one
    // entry.
    for (const QString& p : std::as_const(paths)) {
        if (!p.isEmpty())
            result.append(resolved(p));
    }
    result.removeDuplicates();
    return result;
}

// ---- safety archive names ------------------------------------------------------

QString RollbackManager::safetyBackupDescription(const ProjectSnapshot& snapshot)
{
    // The project name is left out, unlike in safetyArchiveFileName(), because this text goes to
    // performBackup() together with the project. Version "1.2" gives "PreRestore_to_<date>_v1.2".
    QStringList parts{preRestoreText(snapshot)};
    if (const QString details = snapshotDetails(snapshot); !details.isEmpty())
        parts << details;
    return safetyName(parts);
}

QString RollbackManager::safetyArchiveFileName(const ProjectSnapshot& snapshot, int maxBytes)
{
    const QString date = preRestoreText(snapshot);
    // Only the project name and the details are handed in, so those are the parts that fitting can
    // shorten; the captured date stays whole. A limit of 255 bytes leaves 247 for the name, ".zip"
    // included.
    const auto build = [&](const QString& projectName, const QString& details) {
        QStringList parts{projectName, date};
        if (!details.isEmpty())
            parts << details;
        return safetyName(parts) + QStringLiteral(".zip");
    };
    // Room for a later " (n)".
    return ArchiveNaming::fitted(build, snapshot.projectName, snapshotDetails(snapshot), maxBytes - 8);
}

QString RollbackManager::safetyArchiveFolder() const
{
    return environment().backupFolder() + QStringLiteral("/pre_restore_backups");
}

void RollbackManager::createSafetyBackup(const ProjectSnapshot& snapshot, std::function<void(bool)> done)
{
    ProjectPtr project;
    for (const ProjectPtr& p : environment().projects()) {
        if (p && p->path && *p->path == snapshot.sourcePath) {
            project = p;
            break;
        }
    }
    // Having no stored settings differs from having unreadable ones. A registered project without
    // settings is backed up with the defaults, while unreadable settings lead to the plain archive
    // below.
    const StoredBackupConfiguration stored =
        project ? storedBackupConfiguration(*project) : StoredBackupConfiguration{};
    if (project && stored.state != StoredConfigState::Unreadable) {
        // The project's own settings (name, destination, password), leaving
        // out only what the restore keeps in place, hidden files included.
        BackupConfiguration config = stored.configuration.value_or(BackupConfiguration());
        // The exclusions must be those the restore itself uses in keepExisting. An item skipped
        // here but replaced by the restore would be missing from the safety archive.
        copyExclusions(config, exclusionConfiguration(snapshot));
        // Has to follow copyExclusions(), which also copies this flag and would overwrite it.
        config.includeHiddenFiles = true;
        environment().performBackup(project, config, safetyBackupDescription(snapshot), std::move(done));
        return;
    }

    // No registered project (or its settings cannot be read): the whole
    // folder, zipped directly into the safety archive folder.
    const QString folder = safetyArchiveFolder();
    QDir().mkpath(folder);
    // Safety archives hold whole project folders: the folder is the user's alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString name = safetyArchiveFileName(snapshot, fileNameLimit(folder));
    QString target = folder + QLatin1Char('/') + name;
    // An earlier safety archive is not overwritten: if the plain name is taken, copy numbers from
    // 2 upwards are tried until one is free.
    for (int copy = 2; exists(target); ++copy)
        target = folder + QLatin1Char('/') + ArchiveNaming::withCopyNumber(name, copy);
    // Copied out because the lambda runs on the worker and should not reach into the manager's
    // members.
    auto zipper = m_deps.safetyZipper;
    const QString source = snapshot.sourcePath;
    BackgroundWorker::shared().run(
        this, [zipper, target, source] { return zipper(target, source); },
        [target, done](bool ok) {
            if (ok)
                logLine(QStringLiteral("[Restore] Safety archive written: ") + target);
            done(ok);
        });
}

// ---- restore -------------------------------------------------------------------

bool RollbackManager::restoreSnapshot(const ProjectSnapshot& snapshot, bool createBackup, bool skipSafetyCheck,
                                      const std::optional<QString>& password, Completion completion)
{
    // False means refused, and the completion is not called. The flag is set before anything
    // asynchronous starts, so a second call meanwhile is turned away.
    if (m_isRestoring)
        return false;
    setIsRestoring(true);
    setRestoreProgress(0.0f);
    setCurrentRestoreProject(snapshot.projectName);
    setRestoreError(std::nullopt);
    setRestoreStatus(localized(QStringLiteral("rollback_status_preparing")));

    auto run = std::make_shared<Run>();
    run->snapshot = snapshot;
    run->createBackup = createBackup;
    // An empty password counts as none. This matters later, because a stored password is tried
    // only when none was typed.
    run->password = password && !password->isEmpty() ? password : std::nullopt;
    run->completion = std::move(completion);

    if (skipSafetyCheck) {
        // In a later event-loop turn, so that even an early failure never
        // reaches the caller's completion before this call has returned.
        QPointer<RollbackManager> self(this);
        QTimer::singleShot(0, this, [self, run] {
            if (self)
                self->afterSafetyCheck(run);
        });
        return true;
    }
    setStep(0.05f, QStringLiteral("rollback_status_safety_check"));
    QPointer<RollbackManager> self(this);
    safety().performSafetyCheck(snapshot, password, [self, run](const SafetyCheckResult& result) {
        if (!self)
            return;
        // A reported issue stops the restore even if the result says it is safe.
        if (!result.isSafe || !result.issues.isEmpty()) {
            self->setRestoreError(format(localized(QStringLiteral("rollback_safety_check_failed")),
                                         result.issues.join(QStringLiteral(", "))));
            // Ends without a history record or a notification; the error text and the completion
            // are what tells of a failed check.
            self->end(run, false);
            return;
        }
        self->afterSafetyCheck(run);
    });
    return true;
}

void RollbackManager::afterSafetyCheck(std::shared_ptr<Run> run)
{
    // A missing folder is told before anything else is done for it.
    if (!isDirectory(run->snapshot.sourcePath)) {
        failWithDetails(run, RollbackError::folderNotFound);
        return;
    }
    if (!run->createBackup) {
        startRestoreJob(run);
        return;
    }
    setStep(0.1f, QStringLiteral("rollback_status_creating_backup"));
    // The safety archive may take long, and the manager can be gone when the callback arrives.
    QPointer<RollbackManager> self(this);
    createSafetyBackup(run->snapshot, [self, run](bool ok) {
        if (!self)
            return;
        if (!ok) {
            // Without the safety archive the user asked for, the folder is
            // not touched.
            const QString text = errorDescription(RollbackError::safetyBackupFailed);
            logLine(QStringLiteral("[Restore] Safety archive failed; restore stopped for ") + run->snapshot.sourcePath);
            // The user hears of this through the error text and a notification, but no history
            // record is added, since the restore itself had not begun.
            self->setRestoreError(text);
            self->sendRestoreNotification(localized(QStringLiteral("restore_failed_title")),
                                          format(localized(QStringLiteral("restore_error_with_details_body")),
                                                 run->snapshot.projectName, text),
                                          false, std::nullopt);
            self->end(run, false);
            return;
        }
        self->startRestoreJob(run);
    });
}

void RollbackManager::startRestoreJob(std::shared_ptr<Run> run)
{
    setStep(0.2f, QStringLiteral("rollback_status_clearing_directory"));

    const ProjectSnapshot& snapshot = run->snapshot;
    RestoreJobRequest request;
    request.archive = snapshot.backupPath;
    // With links resolved, the scratch folder and the renames take place in the real folder, and a
    // link the user set up stays a link.
    request.target = resolved(snapshot.sourcePath);
    request.layout = snapshot.archiveLayout;
    // The folder's own name as the user gave it, or where a link leads.
    request.projectFolderNames = {QFileInfo(QDir::cleanPath(snapshot.sourcePath)).fileName(),
                                  QFileInfo(request.target).fileName()};
    request.password = run->password;
    // Withheld when a password was typed, so that a failure is explained for the typed one.
    request.storedPassword = run->password ? std::nullopt : storedPassword(snapshot);
    // Says which current items stay in place: those the exclusion rules kept out of the archive,
    // which the snapshot cannot give back. With node_modules excluded, the present node_modules
    // survives the restore. The rules are built now and carried by value, as the check runs inside
    // the job.
    request.keepExisting = [rules = ExclusionRules(exclusionConfiguration(snapshot))](const QString& relativePath) {
        return !rules.keepsInFilteredLayout(relativePath);
    };
    request.protectedPaths = protectedPaths(snapshot);
    // The record a success makes goes with the swap, so that a crash after
    // the swap cannot lose it.
    request.record = makeRecord(snapshot, true, std::nullopt);
    // Noted here because the request is moved into the job below, while finishRestoreJob() needs
    // the id for the stored record.
    run->recordId = request.record->id;
    request.extractor = m_deps.extractor;
    request.fileOperations = m_deps.fileOperations;
    m_progressRelay.start();
    request.progress = [report = m_progressRelay.reporter()](qint64 entryNumber, qint64 total) {
        // Extraction fills the range from 0.3 to 0.9: entry 50 of 200 gives 0.3 + 0.6 * 0.25 =
        // 0.45. An unknown total of 0 is raised to 1 to avoid a division by zero.
        report(0.3f + 0.6f * float(entryNumber) / float(std::max<qint64>(total, 1)));
    };

    // Checked on the GUI thread: from the job's thread the manager could go
    // between a check and the post.
    QPointer<RollbackManager> manager(this);
    auto job = [manager, request = std::move(request)]() {
        // Posted instead of called, because setStep() changes published state and emits signals,
        // while this lambda runs on the worker.
        ThreadHandoff::post(QCoreApplication::instance(), [manager] {
            if (manager)
                manager->setStep(0.3f, QStringLiteral("rollback_status_extracting"));
        });
        RestoreJob restore(request);
        const RestoreJobOutcome outcome = restore.run();
        // The reason is valid only after run(), and it is copied into the pair because the job
        // object ends with this lambda.
        return std::pair(outcome, restore.extractionFailure());
    };
    BackgroundWorker::shared().run(
        this, std::move(job), [this, run](const std::pair<RestoreJobOutcome, RestoreArchiveAccess::Failure>& end) {
            finishRestoreJob(run, end.first, end.second);
        });
}

void RollbackManager::finishRestoreJob(const std::shared_ptr<Run>& run, RestoreJobOutcome outcome,
                                       const RestoreArchiveAccess::Failure& extractionFailure)
{
    using Kind = RestoreJobOutcome;
    const ProjectSnapshot& snapshot = run->snapshot;
    m_progressRelay.close(); // late progress reports are ignored from here on
    switch (outcome) {
    case Kind::FolderMissing:
        failWithDetails(run, RollbackError::folderNotFound);
        return;
    case Kind::PermissionDenied:
        failWithDetails(run, RollbackError::permissionDenied);
        return;
    case Kind::ExtractionFailed: {
        // Where the archive tells why (the password, the archive gone or
        // damaged), the text says so; the notification tells the same.
        const QString text = RestoreFailureText::ofExtraction(extractionFailure);
        setRestoreError(text);
        addRecord(snapshot, false, text);
        const QString body = RestoreFailureText::tellsWhy(extractionFailure)
            ? format(localized(QStringLiteral("restore_error_with_details_body")), snapshot.projectName, text)
            : format(localized(QStringLiteral("restore_error_body")), snapshot.projectName);
        sendRestoreNotification(localized(QStringLiteral("restore_failed_title")), body, false, std::nullopt);
        end(run, false);
        return;
    }
    case Kind::ValidationFailed:
        setStep(0.9f, QStringLiteral("rollback_status_validating"));
        // Unlike the other failed outcomes of the job, this one adds no record to the history.
        setRestoreError(localized(QStringLiteral("rollback_validation_failed")));
        sendRestoreNotification(localized(QStringLiteral("restore_failed_title")),
                                format(localized(QStringLiteral("restore_validation_failed_body")),
                                       snapshot.projectName),
                                false, std::nullopt);
        end(run, false);
        return;
    case Kind::Restored:
        break;
    }

    // Listeners receive 1.0, then 0.9, then 1.0 again, so they must not assume that progress only
    // rises.
    setRestoreProgress(1.0f); // the items are in place
    setStep(0.9f, QStringLiteral("rollback_status_validating"));
    setStep(1.0f, QStringLiteral("rollback_status_completed"));
    addRecord(snapshot, true, std::nullopt, run->recordId);
    withdrawAnnouncedOnceStored({run->recordId});
    // The restore counts as running until this timer fires, so a new one is refused during the
    // delay and the completion comes after the notification. A negative delay is treated as 0. The
    // lambda's copy of `run` keeps the snapshot and the completion alive until then.
    QTimer::singleShot(std::max(0, m_deps.successNotificationDelayMs), Qt::PreciseTimer, this, [this, run] {
        const ProjectSnapshot& s = run->snapshot;
        sendRestoreNotification(localized(QStringLiteral("restore_success_title")),
                                format(localized(QStringLiteral("restore_success_body")), s.projectName,
                                       DateTextFormatter::mediumDateShortTime(s.timestamp)),
                                true, s.sourcePath);
        end(run, true);
    });
}

// The common ending for failures whose text comes from the error code alone. The record and the
// notification come before end(), because the completion called there may start another restore.
void RollbackManager::failWithDetails(const std::shared_ptr<Run>& run, RollbackError error)
{
    const QString text = errorDescription(error);
    setRestoreError(text);
    addRecord(run->snapshot, false, text);
    sendRestoreNotification(localized(QStringLiteral("restore_failed_title")),
                            format(localized(QStringLiteral("restore_error_with_details_body")),
                                   run->snapshot.projectName, text),
                            false, std::nullopt);
    end(run, false);
}

void RollbackManager::end(const std::shared_ptr<Run>& run, bool success)
{
    // The state is reset first, so that a completion may call restoreSnapshot() again without
    // being refused.
    resetRestoreState();
    if (run->completion)
        run->completion(success);
}

// What the start-up pass found and did on the worker.
struct RollbackManager::Recovery {
    // Runs parallel to resolvedFolders, entry for entry; reportRecovery() relies on equal
    // positions.
    QStringList folders;         // restores put right, as the user named them
    QStringList resolvedFolders; // the same, links resolved
    // Restores whose swap was committed but whose record never reached the
    // history, stamped when the swap began (it was a matter of renames).
    QList<RestoreRecord> completed;
    QList<QUuid> stored; // announced records the history already holds
    QStringList lines;
    int leftovers = 0; // scratch folders, partial archives, temporary files removed
};

void RollbackManager::recoverInterruptedRestores(std::function<void()> finished)
{
    // One turn later: the registry's projects are loaded by then.
    QTimer::singleShot(0, this, [this, finished] {
        QStringList folders;
        // Where partial archives of ours may lie: the default destination,
        // the safety archives' folder and every project's destination.
        QStringList archiveFolders{environment().backupFolder(), safetyArchiveFolder()};
        for (const ProjectPtr& project : environment().projects()) {
            if (!project)
                continue;
            if (project->path && !project->path->isEmpty())
                folders << *project->path;
            const std::optional<BackupConfiguration> config = backupConfiguration(*project);
            if (config && !config->destinationPath.isEmpty())
                archiveFolders << config->destinationPath;
        }
        // Snapshots also lead to folders whose project is no longer registered but in which a
        // restore may have been cut short.
        for (const QList<ProjectSnapshot>& snapshots : std::as_const(m_projectSnapshots)) {
            for (const ProjectSnapshot& snapshot : snapshots)
                folders << snapshot.sourcePath;
        }
        folders.removeAll(QString());
        folders.removeDuplicates();
        archiveFolders.removeDuplicates();
        // Files written whole through a temporary file beside them.
        const QString histories = environment().backupFolder() + QLatin1Char('/');
        QStringList atomicFiles{historyFilePath(), histories + QLatin1String(BackupHistoryFile::FileName),
                                histories + QStringLiteral("sync_history.json"), UserDefaults::standard().filePath()};
        atomicFiles.removeDuplicates();
        // The ids are copied here so that the worker does not read m_restoreHistory while it may
        // be changing.
        QSet<QUuid> known;
        for (const RestoreRecord& record : std::as_const(m_restoreHistory))
            known.insert(record.id);
        // What other subsystems left (the cloud's partial copies).
        const std::function<int()> sweep = LeftoverSweep::plan();

        BackgroundWorker::shared().run(
            this,
            [folders, archiveFolders, atomicFiles, known, sweep] {
                Recovery found;
                int removed = 0;
                // The folders of announced records come along, so that each
                // of their swaps is decided.
                QStringList all = folders;
                // This first pass only collects folders. The announcements are judged in a second
                // pass below, once the swaps have been settled.
                for (const AnnouncedSwapRecord& announced : SwapRecords::announced(&removed))
                    all << announced.folder;
                // Compared by resolved path, so a folder reached both directly and through a link
                // is recovered once.
                QSet<QString> seen;
                QSet<QUuid> undecided;
                for (const QString& folder : std::as_const(all)) {
                    const QString real = resolved(folder);
                    if (seen.contains(real))
                        continue;
                    seen.insert(real);
                    const SwapRecovery recovery = recoverInterruptedSwaps(folder);
                    // A folder is named to the user only if a swap in it was undone or finished.
                    // Scratch folders removed without such a repair add to the leftovers alone.
                    if (recovery.undone + recovery.finished > 0) {
                        found.folders << folder;
                        found.resolvedFolders << real;
                    }
                    found.leftovers += recovery.scratchRemoved;
                    found.lines << recovery.logLines(folder);
                    // These swaps could be neither undone nor finished, so it is still open
                    // whether their restore happened.
                    for (const QUuid& id : recovery.undecided)
                        undecided.insert(id);
                }
                // Every swap is put right now: a record still announced is
                // that of a committed swap.
                for (const AnnouncedSwapRecord& announced : SwapRecords::announced(&removed)) {
                    // Neither recorded nor withdrawn: the announcement stays for a later start to
                    // decide.
                    if (undecided.contains(announced.id))
                        continue;
                    // The record had reached the history and only its announcement outlived it, so
                    // all that remains is to withdraw it.
                    if (known.contains(announced.id)) {
                        found.stored << announced.id;
                        continue;
                    }
                    std::optional<RestoreRecord> record = RestoreRecord::fromJson(announced.record);
                    // The id inside the record must match that of the announcement, or the history
                    // would hold an id that this announcement cannot be withdrawn by.
                    if (!record || record->id != announced.id || !isDirectory(announced.folder)) {
                        // Without its folder nothing shows the restore happened.
                        found.lines << QStringLiteral("[Restore] Dropped the record of an interrupted restore of ") +
                                           announced.folder + (record ? QStringLiteral(": the folder is gone")
                                                                      : QStringLiteral(": it does not read"));
                        // Withdrawn at once, since no history record will follow and the
                        // announcement would otherwise be met again at each start.
                        SwapRecords::withdraw(announced.id);
                        continue;
                    }
                    const struct timespec& began = announced.announced;
                    // Seconds and nanoseconds are joined into milliseconds: 5 s and 250,000,000 ns
                    // give 5250. The result replaces the time set when the record was made.
                    record->timestamp = QDateTime::fromMSecsSinceEpoch(
                        qint64(began.tv_sec) * 1000 + began.tv_nsec / 1000000, QTimeZone::utc());
                    // The swap is known to be committed at this point, so the record is made to
                    // say so, whatever the announced JSON held.
                    record->success = true;
                    record->errorMessage.reset();
                    found.completed.append(*record);
                }
                removed += SwapRecords::removeInterruptedWrites();
                removed += RestoreArchiveAccess::removeInterruptedTests();
                for (const QString& folder : archiveFolders)
                    removed += ZipTool::removeStaleTemporaryArchives(folder);
                for (const QString& file : atomicFiles)
                    removed += AtomicFileWriter::removeStaleTemporaryFiles(file);
                if (sweep)
                    removed += sweep();
                if (removed > 0)
                    found.lines << QStringLiteral("[Restore] Removed %1 scratch folders and temporary files left "
                                                  "by interrupted work")
                                       .arg(removed);
                // Added to the scratch folders counted per swap, so that one number decides
                // whether leftovers are mentioned.
                found.leftovers += removed;
                return found;
            },
            [this, finished](Recovery found) {
                for (const QString& line : std::as_const(found.lines))
                    logLine(line);
                // Must come before `found` is copied into the callback below: it cuts
                // found.completed down to the restores really added, which is what the report then
                // tells.
                recordCompletedRestores(found);
                QPointer<RollbackManager> self(this);
                environment().recoverUnrecordedArchives(
                    [](const QString& archive, const std::optional<QString>& password) {
                        return RestoreArchiveAccess::test(archive, password);
                    },
                    [self, found, finished](const BackupManager::UnrecordedArchives& archives) {
                        // The report needs the manager, but `finished` is called even if the
                        // manager has gone by now.
                        if (self)
                            self->reportRecovery(found, archives);
                        if (finished)
                            finished();
                    });
            });
    });
}

void RollbackManager::recordCompletedRestores(Recovery& found)
{
    // The list is emptied as well, so that reportRecovery() does not claim these restores were
    // recorded.
    if (!m_historyWritable) {
        // Nothing could be recorded: the announcements wait for a start that can.
        found.completed.clear();
        return;
    }
    QList<QUuid> announced = found.stored;
    QList<RestoreRecord> added;
    // Sorted from old to new, the order insertRecords() expects.
    std::sort(found.completed.begin(), found.completed.end(),
              [](const RestoreRecord& a, const RestoreRecord& b) { return a.timestamp < b.timestamp; });
    for (const RestoreRecord& record : std::as_const(found.completed)) {
        // Noted before the test for duplicates, so that the announcement of a restore already in
        // the history is withdrawn too.
        announced << record.id;
        // A restore that ran meanwhile recorded itself.
        if (std::any_of(m_restoreHistory.cbegin(), m_restoreHistory.cend(),
                        [&](const RestoreRecord& r) { return r.id == record.id; }))
            continue;
        logLine(QStringLiteral("[Restore] Recorded the restore of ") + record.sourcePath + QStringLiteral(" from ") +
                record.restoredFromPath + QStringLiteral(": it was cut short before its record was saved"));
        added.append(record);
    }
    found.completed = added;
    // With nothing new, the save and the change signal are skipped; announcements of records
    // stored earlier are still withdrawn below.
    if (!added.isEmpty())
        insertRecords(added);
    withdrawAnnouncedOnceStored(announced);
}

void RollbackManager::reportRecovery(const Recovery& found, const BackupManager::UnrecordedArchives& archives)
{
    const auto names = [](const QStringList& paths) {
        QStringList result;
        for (const QString& path : paths)
            result << QFileInfo(path).fileName();
        return result.join(QStringLiteral(", "));
    };
    // A folder whose restore is now recorded is told once, as restored.
    QStringList recorded;
    QSet<QString> recordedFolders;
    // Splits the folders in two: if the restore of /a was recorded and that in /b was only put
    // right, the text names /a as restored and /b as repaired.
    for (const RestoreRecord& record : found.completed) {
        recorded << record.sourcePath;
        // The record's path may be spelled differently from the one in found.folders, so both
        // sides are compared with links resolved.
        recordedFolders.insert(resolved(record.sourcePath));
    }
    recorded.removeDuplicates();
    QStringList putRight;
    for (qsizetype i = 0; i < found.folders.size(); ++i) {
        if (!recordedFolders.contains(found.resolvedFolders.at(i)))
            putRight << found.folders.at(i);
    }
    QStringList body;
    if (!putRight.isEmpty())
        body << format(localized(QStringLiteral("restore_interrupted_body")), putRight.join(QStringLiteral(", ")));
    if (!recorded.isEmpty())
        body << format(localized(QStringLiteral("restore_interrupted_recorded_body")),
                       recorded.join(QStringLiteral(", ")));
    if (!archives.recorded.isEmpty())
        body << format(localized(QStringLiteral("interrupted_work_recorded_body")), names(archives.recorded));
    if (!archives.removed.isEmpty())
        body << format(localized(QStringLiteral("interrupted_work_removed_body")), names(archives.removed));
    // A repaired restore already says its temporary folders are gone.
    if (putRight.isEmpty() && found.leftovers + archives.leftovers > 0)
        body << localized(QStringLiteral("interrupted_work_leftovers_body"));
    // A start that found nothing to repair stays silent.
    if (body.isEmpty())
        return;
    // One notification covers everything found. If any restore was involved, it takes the restore
    // title and type, even when the body also speaks of archives.
    const bool restores = !found.folders.isEmpty() || !recorded.isEmpty();
    postNotification(
        localized(restores ? QStringLiteral("restore_interrupted_title") : QStringLiteral("interrupted_work_title")),
        body.join(QLatin1Char(' ')),
        {{QStringLiteral("type"), restores ? QStringLiteral("restore_recovered") : QStringLiteral("work_recovered")}});
}

void RollbackManager::sendRestoreNotification(const QString& title, const QString& body, bool success,
                                              const std::optional<QString>& targetPath)
{
    QVariantMap userInfo;
    if (success) {
        userInfo.insert(QStringLiteral("type"), QStringLiteral("restore_success"));
        // The path and the action to open it go along only with a success; a targetPath passed
        // with a failure is ignored.
        if (targetPath) {
            userInfo.insert(QStringLiteral("targetPath"), *targetPath);
            userInfo.insert(QStringLiteral("action"), QStringLiteral("open_folder"));
        }
    } else {
        userInfo.insert(QStringLiteral("type"), QStringLiteral("restore_failure"));
    }
    postNotification(title, body, userInfo);
}

void RollbackManager::postNotification(const QString& title, const QString& body, const QVariantMap& userInfo)
{
    m_deps.notifications->postIfAuthorized(title, body, userInfo,
                            {QStringLiteral("Notification permission not granted, cannot send restore notification"),
                             QStringLiteral("Restore notification sent successfully: "),
                             QStringLiteral("Failed to send restore notification: ")});
}

} // namespace wisp
