/*
 * Turns folder paths into stored access records, and turns those records back into started
 * accesses in a later run. Construction runs the two access checks and then restores the settings
 * map; after that, callers save records, restore a project's pair of records or ask for a folder
 * through the chooser. Both restoring methods end in startAccess, which keeps m_accessing equal to
 * the paths the destructor has to stop. Failed path checks, record creations and resolves are
 * logged and added to the error list, while stale records and refused starts are only logged.
 */
#include "store/PermissionManager.h"

#include "backup/BackupConfiguration.h"
#include "platform/AccessRecords.h"
#include "platform/FileReveal.h"
#include "platform/FolderChooser.h"
#include "store/PermissionAlert.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace wisp {

namespace {

std::unique_ptr<PermissionManager>& sharedSlot()
{
    static std::unique_ptr<PermissionManager> instance;
    return instance;
}

// Kept between resets and read when shared() builds a manager; a null member is replaced by its
// default in the constructor.
PermissionManager::Dependencies& nextDependencies()
{
    static PermissionManager::Dependencies deps;
    return deps;
}

// A folder needs read permission to list its names and search permission to reach what they name.
// With mode 0444, an ordinary owner passes for a file but fails for a folder.
bool canRead(const QString& path, bool isDirectory)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), R_OK) != 0)
        return false;
    // A folder whose entries cannot be reached cannot be backed up either.
    return !isDirectory || ::access(native.constData(), X_OK) == 0;
}

} // namespace

PermissionManager& PermissionManager::shared()
{
    // The default records must outlive the shared manager, which stops its
    // accesses when it goes at exit: make them first so they are destroyed last.
    if (!nextDependencies().records)
        AccessRecords::shared();
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<PermissionManager>(nextDependencies());
    return *slot;
}

// The old manager is destroyed here and stops its accesses through the records object it was built
// with, so that object must still exist at this call.
void PermissionManager::resetForTesting(const Dependencies& dependencies)
{
    sharedSlot().reset();
    nextDependencies() = dependencies;
}

// The four pointers are borrowed, not owned. The records object in particular must outlive the
// manager, since the destructor calls it.
PermissionManager::PermissionManager(const Dependencies& deps, QObject* parent)
    : QObject(parent)
    , m_defaults(deps.defaults ? deps.defaults : &UserDefaults::standard())
    , m_records(deps.records ? deps.records : &AccessRecords::shared())
    , m_chooser(deps.chooser ? deps.chooser : &FolderChooser::shared())
    , m_revealer(deps.revealer ? deps.revealer : &FileRevealer::shared())
{
    // Nobody can be connected to the signals during construction, so the results of these three
    // calls have to be read through the getters afterwards.
    checkFullDiskAccess();
    checkDocumentsAccess();
    restoreSavedBookmarks();
}

PermissionManager::~PermissionManager()
{
    // The set holds each path once, so each started access is stopped once; as_const keeps the
    // loop from detaching the shared container.
    for (const QString& path : std::as_const(m_accessing))
        m_records->stopAccessing(path);
}

void PermissionManager::appendError(const QString& text)
{
    // Appended before the signal, so a listener that reads permissionErrors() already finds the
    // new text.
    m_permissionErrors << text;
    emit permissionErrorsChanged();
}

void PermissionManager::checkFullDiskAccess()
{
    // No system-wide gate on this platform: file permissions decide per folder.
    const bool granted = true;
    // The member starts as false, so the first call emits the signal and later ones are silent.
    if (granted != m_hasFullDiskAccess) {
        m_hasFullDiskAccess = granted;
        emit hasFullDiskAccessChanged();
    }
}

void PermissionManager::checkDocumentsAccess()
{
    const QDir documents(AppPaths::documentsDirectory());
    // A missing documents folder counts as no access.
    const bool granted = documents.exists() && canRead(documents.absolutePath(), true);
    if (granted != m_hasDocumentsAccess) {
        m_hasDocumentsAccess = granted;
        emit hasDocumentsAccessChanged();
    }
}

bool PermissionManager::validatePath(const QString& path)
{
    const QFileInfo info(path);
    QString failure;
    // The order of the tests picks the one reason reported. A dangling link ends at the first, a
    // folder without search permission at the second, and a readable plain file at the third.
    if (path.isEmpty() || !info.exists())
        failure = QStringLiteral("Path does not exist: ") + path;
    else if (!canRead(path, info.isDir()))
        failure = QStringLiteral("No read access to path: ") + path;
    else if (!info.isDir())
        failure = QStringLiteral("Path is not a directory: ") + path;
    if (failure.isEmpty())
        return true;
    logLine(failure);
    appendError(failure);
    return false;
}

QVariantMap PermissionManager::storedBookmarks() const
{
    const QVariantMap map = m_defaults->dictionary(bookmarkKey).value_or(QVariantMap());
    // All or nothing: if one of three entries is not a byte array, the result is an empty map, not
    // the other two. Callers can therefore use each value as a record without checking its type.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().typeId() != QMetaType::QByteArray)
            return {};
    return map;
}

bool PermissionManager::saveBookmark(const QUrl& folderUrl)
{
    const QString path = folderUrl.isLocalFile() ? folderUrl.toLocalFile() : folderUrl.path();
    QString error;
    const auto record = m_records->makeRecord(path, &error);
    if (!record) {
        logLine(QStringLiteral("Failed to save security-scoped bookmark: ") + error);
        appendError(QStringLiteral("Failed to save bookmark: ") + error);
        return false;
    }
    // The record exists by now, so a failure above leaves the settings untouched. The whole map is
    // read, changed and written back; an entry with the same path is replaced.
    QVariantMap map = storedBookmarks();
    map.insert(path, *record);
    m_defaults->set(bookmarkKey, map);
    logLine(QStringLiteral("Saved security-scoped bookmark for: ") + path);
    return true;
}

bool PermissionManager::startAccess(const QString& path)
{
    // One started access per folder: a new start replaces the earlier one,
    // so restoring again never piles up accesses.
    if (m_accessing.contains(path)) {
        // Stopped and forgotten before the new start: if that start fails, the path is no longer
        // in the set and the destructor will not stop it a second time.
        m_records->stopAccessing(path);
        m_accessing.remove(path);
    }
    if (!m_records->startAccessing(path))
        return false;
    m_accessing.insert(path);
    return true;
}

// Each entry stands alone, so a bad one does not keep the rest from being restored. With one good,
// one stale and one unresolvable entry, the closing line reports 1.
void PermissionManager::restoreSavedBookmarks()
{
    int count = 0;
    const QVariantMap map = storedBookmarks();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString& path = it.key();
        QString error;
        const auto resolved = m_records->resolve(it.value().toByteArray(), &error);
        if (!resolved) {
            const QString text = QStringLiteral("Failed to restore bookmark for ") + path + QStringLiteral(": ") + error;
            logLine(text);
            appendError(text);
        } else if (resolved->isStale) {
            // A stale entry starts no access here and stays in the settings as it is; only project
            // records are renewed.
            logLine(QStringLiteral("Bookmark is stale for: ") + path);
        } else if (startAccess(resolved->path)) {
            logLine(QStringLiteral("Restored access to: ") + path);
            ++count;
        } else {
            logLine(QStringLiteral("Failed to start accessing security-scoped resource: ") + path);
        }
    }
    logLine(QStringLiteral("Restored %1 security-scoped bookmarks").arg(count));
}

// The path is validated before and after the choice, and each failed check adds an error text. If
// the path is missing and the user picks another folder, that folder's record is stored, two texts
// are added and the result is false.
bool PermissionManager::requestDirectoryAccess(const QString& path)
{
    if (validatePath(path))
        return true;
    FolderChooser::Request request;
    request.prompt = QStringLiteral("Select Directory");
    request.message = QStringLiteral("Please select the directory to grant access to: ") + path;
    // The chooser opens one level up, so for "/data/work" it starts in "/data", where the folder
    // itself can be picked.
    request.startDirectory = QFileInfo(path).absolutePath();
    const auto chosen = m_chooser->chooseDirectory(request);
    if (!chosen || chosen->isEmpty())
        return false;
    if (!saveBookmark(QUrl::fromLocalFile(*chosen)))
        return false;
    // Whatever folder was picked is kept, but the answer is about the folder
    // asked for: picking another one does not make this path reachable.
    return validatePath(path);
}

// The project is changed only once a record has been made, so a failure leaves its earlier record
// in place. A project without a path returns false with no message.
bool PermissionManager::saveProjectPathBookmark(Project& project)
{
    if (!project.path)
        return false;
    QString error;
    const auto record = m_records->makeRecord(*project.path, &error);
    if (!record) {
        const QString text = QStringLiteral("Failed to save project path bookmark: ") + error;
        logLine(text);
        appendError(text);
        return false;
    }
    project.pathBookmarkData = *record;
    logLine(QStringLiteral("Saved security-scoped bookmark for project path: ") + *project.path);
    return true;
}

// The path is passed in because the destination is part of the backup configuration, from which
// restoreProjectBookmarks takes it when renewing.
bool PermissionManager::saveDestinationBookmark(Project& project, const QString& path)
{
    QString error;
    const auto record = m_records->makeRecord(path, &error);
    if (!record) {
        const QString text = QStringLiteral("Failed to save destination bookmark: ") + error;
        logLine(text);
        appendError(text);
        return false;
    }
    project.destinationBookmarkData = *record;
    logLine(QStringLiteral("Saved security-scoped bookmark for destination path: ") + path);
    return true;
}

bool PermissionManager::restoreProjectBookmarks(Project& project)
{
    const QString shownPath = project.path.value_or(QStringLiteral("unknown"));
    const QString shownName = project.name.value_or(QStringLiteral("unknown"));
    // A stale record is renewed at most once per call: a renewed record that
    // is stale again is reported, not renewed again and again.
    bool pathRenewed = false;
    bool destinationRenewed = false;
    // A renewal restarts the pass so that the new record is resolved like any other. Each restart
    // uses up one of the two flags, which limits the loop to three passes: path renewed,
    // destination renewed, final pass.
    for (;;) {
        // Reset in each pass, so a start made before a restart does not count; the next pass
        // replaces it through startAccess.
        bool result = false;
        if (project.pathBookmarkData) {
            QString error;
            const auto resolved = m_records->resolve(*project.pathBookmarkData, &error);
            if (!resolved) {
                const QString text = QStringLiteral("Failed to restore project path bookmark: ") + error;
                logLine(text);
                appendError(text);
            } else if (resolved->isStale) {
                logLine(QStringLiteral("Project path bookmark is stale for: ") + shownPath);
                // A project folder that is still stale, or cannot be renewed, ends the call before
                // the destination is tried. An unresolvable one does not: the destination still
                // gets its turn.
                if (pathRenewed || !saveProjectPathBookmark(project))
                    return false;
                pathRenewed = true;
                continue;
            } else if (startAccess(resolved->path)) {
                logLine(QStringLiteral("Restored access to project path: ") + shownPath);
                result = true;
            } else {
                logLine(QStringLiteral("Failed to start accessing project path: ") + shownPath);
            }
        }

        if (project.destinationBookmarkData) {
            QString error;
            const auto resolved = m_records->resolve(*project.destinationBookmarkData, &error);
            if (!resolved) {
                const QString text = QStringLiteral("Failed to restore destination bookmark: ") + error;
                logLine(text);
                appendError(text);
            } else if (resolved->isStale) {
                logLine(QStringLiteral("Destination bookmark is stale for project: ") + shownName);
                // Without a configured destination, or after one renewal, control falls through
                // and the project folder's result is returned unchanged.
                if (!destinationRenewed) {
                    const auto configuration = backupConfiguration(project);
                    if (configuration && !configuration->destinationPath.isEmpty() &&
                        saveDestinationBookmark(project, configuration->destinationPath)) {
                        destinationRenewed = true;
                        continue;
                    }
                }
            } else if (startAccess(resolved->path)) {
                logLine(QStringLiteral("Restored access to destination path for project: ") + shownName);
            } else {
                logLine(QStringLiteral("Failed to start accessing destination path for project: ") + shownName);
            }
        }
        // Stays false for a project without a path record, even when access to its destination was
        // started.
        return result;
    }
}

QString PermissionManager::nearestExistingPath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QDir::homePath();
    // Cleaning drops trailing slashes and ".." parts, so each step below really goes up one
    // folder. If only "/data" exists, "/data/a/b/" goes to "/data/a/b", "/data/a" and then
    // "/data".
    QString current = QDir::cleanPath(path);
    while (!QFileInfo::exists(current)) {
        const QString parent = QFileInfo(current).absolutePath();
        // The root is its own parent; without this test the loop would not end if the root were
        // reported as missing.
        if (parent == current)
            return QDir::rootPath();
        current = parent;
    }
    return current;
}

void PermissionManager::showPermissionAlert(const QString& path)
{
    PermissionAlert* alert = PermissionAlert::installed();
    if (!alert) {
        logLine(QStringLiteral("Permission Required (no alert window to show it): ") + path);
        return;
    }
    // The callback gets copies of the pointer and the path and does not touch the manager. The
    // target is worked out now, not when the button is pressed.
    FileRevealer* revealer = m_revealer;
    const QString target = nearestExistingPath(path);
    alert->show([revealer, target] { revealer->reveal(target); });
}

} // namespace wisp
