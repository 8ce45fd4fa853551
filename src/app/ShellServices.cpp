// The shell's view of the system's shared managers.
//
// The managers live in other areas and arrive in this build one by one: each
// is included when its header exists and wired through the calls below. Where
// a manager (or one of its operations) is not part of the build yet, its step
// does nothing and missingPieces() names it; start-up prints that list once to
// standard error.
#include "app/ShellServices.h"

#include "app/AppState.h"
#include "app/NotificationDelegate.h"
#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "store/PersistenceController.h"
#include "util/BackgroundWorker.h"

#if __has_include("store/DataManager.h")
#include "store/DataManager.h"
#define WISP_HAVE_DATA_MANAGER 1
#endif
#if __has_include("store/PermissionManager.h")
#include "store/PermissionManager.h"
#define WISP_HAVE_PERMISSION_MANAGER 1
#endif
#if __has_include("backup/BackupManager.h")
#include "backup/BackupManager.h"
#define WISP_HAVE_BACKUP_MANAGER 1
#endif
#if __has_include("restore/RollbackManager.h")
#include "restore/RollbackManager.h"
#define WISP_HAVE_ROLLBACK_MANAGER 1
#endif
#if __has_include("triggers/HotKeyManager.h")
#include "store/ProjectHotKeyRegistrar.h"
#include "triggers/HotKeyManager.h"
#define WISP_HAVE_HOTKEY_MANAGER 1
#endif
#if __has_include("triggers/ScheduleManager.h")
#include "triggers/ScheduleManager.h"
#define WISP_HAVE_SCHEDULE_MANAGER 1
#endif
#if __has_include("cloud/CloudSyncManager.h")
#include "cloud/CloudSyncManager.h"
#define WISP_HAVE_CLOUD_SYNC_MANAGER 1
#endif
#if __has_include("platform/NotificationCenter.h")
#include "platform/NotificationCenter.h"
#define WISP_HAVE_NOTIFICATION_CENTER 1
#endif

#include <QStringList>

#include <optional>
#include <type_traits>

namespace wisp {

namespace {

template <typename T>
T* addressOf(T& object)
{
    return &object;
}
template <typename T>
T* addressOf(T* object)
{
    return object;
}

// The operations below are called only when the manager has them in the form
// expected; otherwise the step is skipped (and named by missingPieces()).
template <typename M>
constexpr bool hasRestoreSavedBookmarks = requires(M* m) { m->restoreSavedBookmarks(); };
template <typename M>
constexpr bool hasRestoreProjectBookmarks = requires(M* m) { m->restoreProjectBookmarks(m->projects()); };
template <typename M>
constexpr bool hasProjectsCountText = requires(M* m) { QString(m->projectsCountText()); };

template <typename M>
bool restoreSavedBookmarksOf(M* m)
{
    if constexpr (hasRestoreSavedBookmarks<M>) {
        m->restoreSavedBookmarks();
        return true;
    }
    return false;
}

template <typename M>
bool restoreProjectBookmarksOf(M* m)
{
    if constexpr (hasRestoreProjectBookmarks<M>) {
        m->restoreProjectBookmarks(m->projects());
        return true;
    }
    return false;
}

template <typename M>
std::optional<QString> projectsCountTextOf(M* m)
{
    if constexpr (hasProjectsCountText<M>)
        return QString(m->projectsCountText());
    return std::nullopt;
}

QString countFromStore()
{
    const auto projects =
        PersistenceController::shared().viewContext().fetchProjects(ManagedObjectContext::Order::Descending);
    return QString::number(projects.size()) + QLatin1Char(' ') + localized(QStringLiteral("projects_count_simple"));
}

class SystemShellServices : public ShellServices {
public:
    void openStore() override { PersistenceController::shared(); }

    void installNotificationDelegate() override
    {
        NotificationDelegate::shared();
#ifdef WISP_HAVE_NOTIFICATION_CENTER
        QObject::connect(&NotificationCenter::shared(), &NotificationCenter::responseReceived,
                         &NotificationDelegate::shared(), [](const NotificationResponse& response) {
                             NotificationDelegate::shared().didReceive(response.userInfo);
                         });
#endif
    }

    void createDataManager() override
    {
#ifdef WISP_HAVE_HOTKEY_MANAGER
        // Loading the projects registers their hot keys: the hot-key manager
        // takes them from the first load on.
        if constexpr (std::is_base_of_v<ProjectHotKeyRegistrar, HotKeyManager>) {
            ProjectHotKeyRegistrar::setSharedProvider(
                [] { return static_cast<ProjectHotKeyRegistrar*>(addressOf(HotKeyManager::shared())); });
        }
#endif
#ifdef WISP_HAVE_DATA_MANAGER
        DataManager::shared();
#endif
    }
    void createBackupManager() override
    {
#ifdef WISP_HAVE_BACKUP_MANAGER
        BackupManager::shared();
#endif
    }
    void createRollbackManager() override
    {
#ifdef WISP_HAVE_ROLLBACK_MANAGER
        RollbackManager::shared();
#endif
    }
    void createHotKeyManager() override
    {
#ifdef WISP_HAVE_HOTKEY_MANAGER
        HotKeyManager::shared();
#endif
    }
    void createLanguageManager() override { LanguageManager::shared(); }
    void createThemeManager() override { ThemeManager::shared(); }
    void createScheduleManager() override
    {
#ifdef WISP_HAVE_SCHEDULE_MANAGER
        ScheduleManager::shared();
#endif
    }
    void createCloudSyncManager() override
    {
#ifdef WISP_HAVE_CLOUD_SYNC_MANAGER
        CloudSyncManager::shared();
#endif
    }

    void applyTheme() override { ThemeManager::shared().applyTheme(); }

    void restoreSavedBookmarks() override
    {
#ifdef WISP_HAVE_PERMISSION_MANAGER
        restoreSavedBookmarksOf(addressOf(PermissionManager::shared()));
#endif
    }

    void restoreProjectBookmarks() override
    {
#ifdef WISP_HAVE_DATA_MANAGER
        restoreProjectBookmarksOf(addressOf(DataManager::shared()));
#endif
    }

    void getNotificationStatus(std::function<void(PermissionStatus)> done) override
    {
#ifdef WISP_HAVE_NOTIFICATION_CENTER
        NotificationCenter::shared().getAuthorizationStatus([done](NotificationAuthorizationStatus status) {
            done(status == NotificationAuthorizationStatus::NotDetermined ? PermissionStatus::NotDetermined
                                                                          : PermissionStatus::Decided);
        });
#else
        // Without a notification layer there is nothing to ask.
        done(PermissionStatus::Decided);
#endif
    }

    void requestNotificationAuthorization(std::function<void(bool, const QString&)> done) override
    {
#ifdef WISP_HAVE_NOTIFICATION_CENTER
        NotificationCenter::shared().requestAuthorization(
            [done](bool granted, const QString& error) { done(granted, error); });
#else
        done(false, QString());
#endif
    }

    ViewEnvironment environment(AppState* appState) override
    {
        ViewEnvironment env;
        env.appState = appState;
#ifdef WISP_HAVE_DATA_MANAGER
        env.dataManager = addressOf(DataManager::shared());
#endif
#ifdef WISP_HAVE_BACKUP_MANAGER
        env.backupManager = addressOf(BackupManager::shared());
#endif
#ifdef WISP_HAVE_ROLLBACK_MANAGER
        env.rollbackManager = addressOf(RollbackManager::shared());
#endif
        env.languageManager = &LanguageManager::shared();
        env.themeManager = &ThemeManager::shared();
        env.viewContext = &PersistenceController::shared().viewContext();
        return env;
    }

    QString projectsCountText() override
    {
#ifdef WISP_HAVE_DATA_MANAGER
        if (auto text = projectsCountTextOf(addressOf(DataManager::shared())))
            return *text;
#endif
        return countFromStore();
    }

    void observeProjects(QObject* context, std::function<void()> changed) override
    {
#ifdef WISP_HAVE_DATA_MANAGER
        QObject::connect(&DataManager::shared(), &DataManager::projectsChanged, context, [changed] { changed(); });
#else
        // Every change of the project list is saved to the store.
        QObject::connect(&PersistenceController::shared().viewContext(), &ManagedObjectContext::didSave, context,
                         [changed] { changed(); });
#endif
    }

    // An archive being written or extracted, or a restore anywhere between
    // its first step and its record: a restore is never cut half way.
    bool archiveJobRunning() override
    {
#ifdef WISP_HAVE_ROLLBACK_MANAGER
        if (RollbackManager::shared().isRestoring())
            return true;
#endif
        return BackgroundWorker::shared().isBusy();
    }

    // On the way out: no scheduled, commit or hot-key backup starts any more
    // (the archive that runs is waited for).
    void refuseNewJobs() override
    {
#ifdef WISP_HAVE_SCHEDULE_MANAGER
        ScheduleManager::shared().stopSchedule();
#endif
#ifdef WISP_HAVE_HOTKEY_MANAGER
        HotKeyManager::shared().pauseAllHotKeys();
#endif
    }

    QStringList missingPieces() const override
    {
        QStringList missing;
#ifdef WISP_HAVE_DATA_MANAGER
        if constexpr (!hasRestoreProjectBookmarks<DataManager>)
            missing << QStringLiteral("DataManager::restoreProjectBookmarks(projects())");
        if constexpr (!hasProjectsCountText<DataManager>)
            missing << QStringLiteral("DataManager::projectsCountText()");
#else
        missing << QStringLiteral("DataManager");
#endif
#ifdef WISP_HAVE_PERMISSION_MANAGER
        if constexpr (!hasRestoreSavedBookmarks<PermissionManager>)
            missing << QStringLiteral("PermissionManager::restoreSavedBookmarks()");
#else
        missing << QStringLiteral("PermissionManager");
#endif
#ifndef WISP_HAVE_BACKUP_MANAGER
        missing << QStringLiteral("BackupManager");
#endif
#ifndef WISP_HAVE_ROLLBACK_MANAGER
        missing << QStringLiteral("RollbackManager");
#endif
#ifndef WISP_HAVE_HOTKEY_MANAGER
        missing << QStringLiteral("HotKeyManager");
#endif
#ifndef WISP_HAVE_SCHEDULE_MANAGER
        missing << QStringLiteral("ScheduleManager");
#endif
#ifndef WISP_HAVE_CLOUD_SYNC_MANAGER
        missing << QStringLiteral("CloudSyncManager");
#endif
#ifndef WISP_HAVE_NOTIFICATION_CENTER
        missing << QStringLiteral("NotificationCenter");
#endif
        return missing;
    }
};

} // namespace

ShellServices& ShellServices::system()
{
    static SystemShellServices services;
    return services;
}

} // namespace wisp
