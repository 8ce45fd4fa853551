/*
 * Keeps the published project list in step with the store and carries out adding, changing and
 * deleting projects. These operations work on the store's view context, save it and then call
 * loadProjects, which fetches the list again and publishes it in a later turn of the event loop.
 * Publishing also rebuilds the hot keys, restores the bookmarks of active projects and refreshes
 * the activity cache. Until that turn comes, m_projects and the counts and dates drawn from it
 * still show the earlier state.
 */
#include "store/DataManager.h"

#include "store/CountedText.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/ProjectHotKeyRegistrar.h"
#include "util/Clock.h"
#include "util/LogLine.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

namespace wisp {

namespace {

// One slot behind shared(), resetForTesting() and setSharedForTesting(). Emptying it makes the
// next shared() build a new manager; references obtained earlier dangle after that.
std::unique_ptr<DataManager>& sharedSlot()
{
    static std::unique_ptr<DataManager> instance;
    return instance;
}

QString nameOrUnknown(const std::optional<QString>& s) { return s ? *s : QStringLiteral("Unknown"); }

} // namespace

QString DataManager::rawValue(SessionTimeSource source)
{
    switch (source) {
    case SessionTimeSource::inferred:
        return QStringLiteral("inferred");
    case SessionTimeSource::detected:
        return QStringLiteral("detected");
    case SessionTimeSource::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<DataManager::SessionTimeSource> DataManager::sessionTimeSourceFromRawValue(const QString& raw)
{
    // Compares against rawValue, so the two directions cannot drift apart. Text that matches
    // nothing, "Detected" with a capital included, gives none and not `unknown`.
    for (SessionTimeSource s : {SessionTimeSource::unknown, SessionTimeSource::inferred, SessionTimeSource::detected})
        if (raw == rawValue(s))
            return s;
    return std::nullopt;
}

DataManager& DataManager::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<DataManager>(PersistenceController::shared());
    return *slot;
}

void DataManager::resetForTesting() { sharedSlot().reset(); }

void DataManager::setSharedForTesting(std::unique_ptr<DataManager> manager) { sharedSlot() = std::move(manager); }

DataManager::DataManager(PersistenceController& store, const Dependencies& dependencies, QObject* parent)
    : QObject(parent), m_store(store), m_dependencies(dependencies), m_lastActivityCheck(Clock::now())
{
    // Only queues the publishing, so m_projects is not yet filled while the rest of the
    // constructor runs. removeDuplicateProjects therefore fetches from the store itself; when it
    // deletes something it queues a second publishing, which arrives after this one and replaces
    // its list.
    loadProjects();
    loadTodayActivity();
    loadRecentBackupSessions();
    loadTodaySessionTimes();
    inferTodaySessionFromFileChanges();
    removeDuplicateProjects();
    startActivityTimer();
}

DataManager::~DataManager() = default;

ProjectHotKeyRegistrar& DataManager::hotKeys() const
{
    // Resolved at each call, so the shared registrar is not touched when one was passed in.
    return m_dependencies.hotKeys ? *m_dependencies.hotKeys : ProjectHotKeyRegistrar::shared();
}

PermissionManager& DataManager::permissions() const
{
    return m_dependencies.permissions ? *m_dependencies.permissions : PermissionManager::shared();
}

void DataManager::loadProjects()
{
    QString error;
    QList<ProjectPtr> fetched = m_store.viewContext().fetchProjects(ManagedObjectContext::Order::Descending, &error);
    // After a failed fetch nothing is published, and the list shown before stays.
    if (!error.isEmpty()) {
        logLine(QStringLiteral("Error loading projects: ") + error);
        return;
    }
    // Published in a later turn of the event loop, also on the GUI thread.
    QMetaObject::invokeMethod(this, [this, fetched] { publishProjects(fetched); }, Qt::QueuedConnection);
}

void DataManager::publishProjects(const QList<ProjectPtr>& fetched)
{
    // Set before the signal, so listeners that read the list back get the new one.
    m_projects = fetched;
    emit projectsChanged();
    // All hot keys go before the new list registers its own; otherwise a deleted project or a hot
    // key switched off would keep its old registration.
    hotKeys().unregisterAllHotKeys();
    registerProjectHotKeys(fetched);
    restoreProjectBookmarks(fetched);
    refreshProjectActivityCache(fetched);
}

void DataManager::registerProjectHotKeys(const QList<ProjectPtr>& projects)
{
    for (const ProjectPtr& project : projects) {
        if (!project || !project->backupConfigData)
            continue;
        // A configuration that cannot be read costs only that project its hot key; the loop goes
        // on with the others.
        const auto configuration = BackupConfiguration::fromJsonData(*project->backupConfigData);
        if (!configuration)
            continue;
        if (configuration->hotKeyEnabled)
            hotKeys().registerHotKey(project, *configuration);
    }
}

void DataManager::restoreProjectBookmarks(const QList<ProjectPtr>& projects)
{
    for (const ProjectPtr& project : projects) {
        if (!project || !project->isActive)
            continue;
        if (permissions().restoreProjectBookmarks(*project))
            logLine(QStringLiteral("Successfully restored bookmarks for project: ") + nameOrUnknown(project->name));
        else
            logLine(QStringLiteral("Failed to restore bookmarks for project: ") + nameOrUnknown(project->name));
    }
}

ProjectSaveOutcome DataManager::addProject(const QString& name, const QString& path,
                                           const std::optional<QString>& version,
                                           const std::optional<BackupConfiguration>& configuration, bool isActive)
{
    if (projectExists(name, path)) {
        logLine(QStringLiteral("Project already exists: ") + name + QStringLiteral(" at ") + path);
        return ProjectSaveOutcome::duplicate;
    }
    // Access is settled before anything is inserted, so a refused folder leaves no half-made
    // project in the context.
    if (!permissions().validatePath(path)) {
        logLine(QStringLiteral("No permission to access directory: ") + path);
        if (!permissions().requestDirectoryAccess(path)) {
            logLine(QStringLiteral("Permission denied for: ") + path);
            // The alert is shown after this call has returned, and the manager may be destroyed in
            // between; the QPointer then turns null and the alert is dropped.
            QPointer<PermissionManager> manager(&permissions());
            QMetaObject::invokeMethod(
                this,
                [manager, path] {
                    if (manager)
                        manager->showPermissionAlert(path);
                },
                Qt::QueuedConnection);
            return ProjectSaveOutcome::folderUnavailable;
        }
        logLine(QStringLiteral("Permission granted for: ") + path);
    }

    ProjectPtr project = m_store.viewContext().insertProject();
    project->id = QUuid::createUuid();
    project->name = name;
    project->path = path;
    project->version = version;
    project->isActive = isActive;
    project->createdDate = Clock::now();
    setBackupConfiguration(*project, configuration);
    // Needs the path set above, since the project is all it receives. Both bookmark calls come
    // before the save, so whatever they write into the record is stored along with it.
    permissions().saveProjectPathBookmark(*project);
    if (configuration && !configuration->destinationPath.isEmpty())
        permissions().saveDestinationBookmark(*project, configuration->destinationPath);
    if (!saveContext()) {
        // Not kept for a later save: the caller may try again.
        m_store.viewContext().deleteObject(project);
        return ProjectSaveOutcome::storeFailed;
    }
    loadProjects();
    return ProjectSaveOutcome::saved;
}

ProjectSaveOutcome DataManager::updateProject(const ProjectPtr& project, const std::optional<QString>& name,
                                              const std::optional<QString>& path,
                                              const std::optional<QString>& version, std::optional<bool> isActive,
                                              const std::optional<BackupConfiguration>& configuration)
{
    if (!project)
        return ProjectSaveOutcome::storeFailed;
    // Copied before the name is overwritten, because projectRenamed has to carry both names.
    const std::optional<QString> oldName = project->name;
    if (name)
        project->name = *name;
    if (path) {
        project->path = *path;
        permissions().saveProjectPathBookmark(*project);
    }
    // Assigned without a test, unlike the other fields: none clears the version, while none for
    // the name, path, active flag or configuration leaves the present value alone.
    project->version = version;
    if (isActive)
        project->isActive = *isActive;
    if (configuration) {
        setBackupConfiguration(*project, configuration);
        // Dropped first in every case, so a changed hot key does not stay registered under its old
        // keys and a disabled one disappears at once, without waiting for the next publishing.
        hotKeys().unregisterHotKey(project);
        if (configuration->hotKeyEnabled)
            hotKeys().registerHotKey(project, *configuration);
        if (!configuration->destinationPath.isEmpty())
            permissions().saveDestinationBookmark(*project, configuration->destinationPath);
    }
    const bool saved = saveContext();
    // The record carries the new name either way (a failed save is written later).
    if (name && oldName && *oldName != *name)
        emit projectRenamed(*oldName, *name);
    // Runs after a failed save too, whereas addProject reloads only once its project is stored.
    loadProjects();
    return saved ? ProjectSaveOutcome::saved : ProjectSaveOutcome::storeFailed;
}

void DataManager::deleteProject(const ProjectPtr& project)
{
    if (!project)
        return;
    // Comes first, while the project is still a live object in the context.
    hotKeys().unregisterHotKey(project);
    m_store.viewContext().deleteObject(project);
    saveContext();
    loadProjects();
}

bool DataManager::projectExists(const QString& name, const QString& path)
{
    QString error;
    const int count = m_store.viewContext().countProjects(name, path, &error);
    // A failed count is logged and answers false, so addProject goes on as if the project were
    // new.
    if (!error.isEmpty()) {
        logLine(QStringLiteral("Error checking for existing project: ") + error);
        return false;
    }
    return count > 0;
}

void DataManager::removeDuplicateProjects()
{
    QString error;
    // Ascending order decides which copy survives: the first with a given name and path stays,
    // later ones go. Three records sharing both lose two. The same name under another path is a
    // different project, and records lacking a name or path are left alone.
    const QList<ProjectPtr> all = m_store.viewContext().fetchProjects(ManagedObjectContext::Order::Ascending, &error);
    if (!error.isEmpty()) {
        logLine(QStringLiteral("Error removing duplicate projects: ") + error);
        return;
    }
    QSet<QString> seen;
    QList<ProjectPtr> duplicates;
    for (const ProjectPtr& project : all) {
        if (!project->name || !project->path)
            continue;
        const QString key = *project->name + QLatin1Char('|') + *project->path;
        if (seen.contains(key))
            duplicates << project;
        else
            seen.insert(key);
    }
    for (const ProjectPtr& duplicate : duplicates) {
        logLine(QStringLiteral("Removing duplicate project: ") + nameOrUnknown(duplicate->name) +
                QStringLiteral(" at ") + nameOrUnknown(duplicate->path));
        m_store.viewContext().deleteObject(duplicate);
    }
    // Without duplicates there is nothing to save, and the list already queued for publishing
    // stands.
    if (duplicates.isEmpty())
        return;
    saveContext();
    loadProjects();
    logLine(QStringLiteral("Removed %1 duplicate projects").arg(duplicates.size()));
}

bool DataManager::saveContext()
{
    QString error;
    // A failed save leaves the changes pending in the context, where a later save picks them up.
    // That is why addProject deletes its new object again after a failure.
    if (m_store.viewContext().save(&error))
        return true;
    logLine(QStringLiteral("Error saving context: ") + error);
    return false;
}

QList<ProjectPtr> DataManager::activeProjects() const
{
    // Built from the published list, so a project just added is missing until the next publishing.
    QList<ProjectPtr> out;
    for (const ProjectPtr& project : m_projects)
        if (project->isActive)
            out << project;
    return out;
}

int DataManager::activeProjectsCount() const { return int(activeProjects().size()); }

std::optional<QDateTime> DataManager::latestBackupDate() const
{
    std::optional<QDateTime> projectLatest;
    for (const ProjectPtr& project : m_projects)
        if (project->lastBackupDate && (!projectLatest || *project->lastBackupDate > *projectLatest))
            projectLatest = project->lastBackupDate;
    std::optional<QDateTime> sessionLatest;
    // Only completed sessions with an end time count; one that ended without completing does not
    // move the date.
    for (const BackupSessionPtr& session : m_recentBackupSessions)
        if (session->isCompleted && session->endTime && (!sessionLatest || *session->endTime > *sessionLatest))
            sessionLatest = session->endTime;
    // The later of the two wins: a project date of 10:00 and a session that ended at 10:05 give
    // 10:05. With just one of them that one is returned, and with neither the result is none.
    if (projectLatest && sessionLatest)
        return *projectLatest > *sessionLatest ? projectLatest : sessionLatest;
    return projectLatest ? projectLatest : sessionLatest;
}

QString DataManager::projectsCountText() const
{
    // Counts inactive projects as well, unlike activeProjectsCount.
    return countedText(QStringLiteral("projects_count_simple"), m_projects.size());
}

QString DataManager::todayKey(const QString& prefix) const
{
    // The day is taken in the clock's time zone, not in UTC: at 23:30 UTC on 31 March, a zone two
    // hours ahead already gives a key ending in "0401". The key changes at local midnight, so
    // values stored under it start afresh each day.
    return prefix + QLatin1Char('_') + Clock::now().toTimeZone(Clock::timeZone()).date().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace wisp
