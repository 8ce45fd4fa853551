// The shell's view of the system's shared managers.
#include "app/ShellServices.h"

#include "app/AppState.h"
#include "app/LayerHooks.h"
#include "app/NotificationDelegate.h"
#include "app/ThemeManager.h"
#include "backup/BackupManager.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "platform/FileReveal.h"
#include "platform/FolderChooser.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "triggers/DescriptionInputManager.h"
#include "triggers/HotKeyManager.h"
#include "triggers/ScheduleManager.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"

#include <QCoreApplication>

namespace wisp {

namespace {

// Holds no state of its own: its methods reach the process-wide managers at the moment of the
// call. The order in which the shell makes the start-up calls is therefore the order in which this
// class first asks for them.
class SystemShellServices : public ShellServices {
public:
    // Calls shared() only for its effect and drops the reference; the create methods below that do
    // nothing more work the same way.
    void openStore() override { PersistenceController::shared(); }

    void installNotificationDelegate() override
    {
        NotificationDelegate::shared();
        // Call this once: a connection to a lambda is not checked for duplicates, so a second call
        // would deliver each response twice. The delegate is the context object, so the connection
        // ends with it.
        QObject::connect(&NotificationCenter::shared(), &NotificationCenter::responseReceived,
                         &NotificationDelegate::shared(), [](const NotificationResponse& response) {
                             NotificationDelegate::shared().didReceive(response.userInfo);
                         });
    }

    void createDataManager() override
    {
        // Loading the projects registers their hot keys and starts the
        // activity tick: the hooks into the layers above go in first.
        LayerHooks::installAll();
        DataManager::shared();
    }
    void createBackupManager() override { BackupManager::shared(); }
    // Goes further than the other create methods: it also picks up restores that an earlier run
    // left unfinished, which in the start-up order comes after the data and backup managers.
    void createRollbackManager() override { RollbackManager::shared().recoverInterruptedRestores(); }
    void createHotKeyManager() override { HotKeyManager::shared(); }
    void createLanguageManager() override { LanguageManager::shared(); }
    void createThemeManager() override { ThemeManager::shared(); }
    void createScheduleManager() override
    {
        // Reaches the data manager too, so createDataManager() must have run before; otherwise the
        // manager would be asked for here without its layer hooks.
        ScheduleManager::shared().followProjectRenames(DataManager::shared());
    }
    void createCloudSyncManager() override { CloudSyncManager::shared(); }

    void applyTheme() override { ThemeManager::shared().applyTheme(); }
    void restoreSavedBookmarks() override { PermissionManager::shared().restoreSavedBookmarks(); }
    void restoreProjectBookmarks() override
    {
        DataManager& data = DataManager::shared();
        // Works on the project list as it stands at this call.
        data.restoreProjectBookmarks(data.projects());
    }

    void getNotificationStatus(std::function<void(PermissionStatus)> done) override
    {
        // `done` is captured by value, so it stays valid if the answer comes after this method has
        // returned. It must hold a function, since it is called without a check.
        NotificationCenter::shared().getAuthorizationStatus([done](NotificationAuthorizationStatus status) {
            // Folds the statuses into two: everything but NotDetermined becomes Decided. The
            // caller learns whether the question is still open, not how it was answered.
            done(status == NotificationAuthorizationStatus::NotDetermined ? PermissionStatus::NotDetermined
                                                                          : PermissionStatus::Decided);
        });
    }

    void requestNotificationAuthorization(std::function<void(bool, const QString&)> done) override
    {
        NotificationCenter::shared().requestAuthorization(
            [done](bool granted, const QString& error) { done(granted, error); });
    }

    ViewEnvironment environment(AppState* appState) override
    {
        // Apart from `appState`, which is passed through as given, the pointers lead to shared
        // objects that this class reaches itself. Views borrow them and must not delete them.
        ViewEnvironment env;
        env.appState = appState;
        env.dataManager = &DataManager::shared();
        env.backupManager = &BackupManager::shared();
        env.rollbackManager = &RollbackManager::shared();
        env.languageManager = &LanguageManager::shared();
        env.themeManager = &ThemeManager::shared();
        env.viewContext = &PersistenceController::shared().viewContext();
        env.scheduleManager = &ScheduleManager::shared();
        env.cloudSyncManager = &CloudSyncManager::shared();
        env.hotKeyManager = &HotKeyManager::shared();
        env.permissionManager = &PermissionManager::shared();
        env.descriptionInputManager = &DescriptionInputManager::shared();
        env.folderChooser = &FolderChooser::shared();
        env.fileRevealer = &FileRevealer::shared();
        env.notificationCenter = &NotificationCenter::shared();
        env.launchAtLogin = &autostart();
        return env;
    }

    // The desktop's autostart entry for this program, made on first use.
    static XdgAutostartEntry& autostart()
    {
        // A function-local static evaluates its arguments once, on the first call, so both paths
        // are fixed from then on. That call needs the application object, because
        // applicationFilePath() depends on it.
        static XdgAutostartEntry entry(LanguageManager::resourcesDirectory() + QStringLiteral("/wisp-backup.desktop"),
                                       QCoreApplication::applicationFilePath());
        return entry;
    }

    QString projectsCountText() override { return DataManager::shared().projectsCountText(); }

    void observeProjects(QObject* context, std::function<void()> changed) override
    {
        // Reports later changes only; the caller reads the present state itself, for instance with
        // projectsCountText(). The connection ends when `context` is destroyed.
        QObject::connect(&DataManager::shared(), &DataManager::projectsChanged, context, [changed] { changed(); });
    }

    // An archive being written or extracted, or a restore anywhere between
    // its first step and its record: a restore is never cut half way.
    bool archiveJobRunning() override
    {
        // The file writer counts as well, so a file still on its way to disk also holds back the
        // quit. False describes this instant only: a finished job may hand on another, which is
        // why QuitCoordinator wants two idle answers in a row.
        return RollbackManager::shared().isRestoring() || BackgroundWorker::shared().isBusy() ||
               BackgroundFileWriter::shared().isBusy();
    }

    // On the way out: no scheduled, commit or hot-key backup starts any more
    // (the archive that runs is waited for), and a sign-in waiting for the
    // browser ends at once, so nothing is left listening.
    void refuseNewJobs() override
    {
        // Touches only the sources of work; what already runs is left to archiveJobRunning(). The
        // interface has no call that resumes the schedule or the hot keys, so this belongs on the
        // way out alone.
        ScheduleManager::shared().stopSchedule();
        HotKeyManager::shared().pauseAllHotKeys();
        OAuthManager::cancelSharedAuthentication();
    }
};

} // namespace

ShellServices& ShellServices::system()
{
    // Made on the first call and kept until the process ends. The class is local to this file, so
    // callers see only the interface and never own the object.
    static SystemShellServices services;
    return services;
}

} // namespace wisp
