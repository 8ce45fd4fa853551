#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QObject>
#include <QString>

#include <functional>

namespace wisp {

class AppState;

// What the application shell uses of the rest of the system: the shared
// managers it brings up at start-up, the steps it runs when the popover
// appears, the projects badge, and the state the quit road waits on. The
// system's implementation talks to the real managers; tests give a fake.
class ShellServices {
public:
    enum class PermissionStatus { NotDetermined, Decided };

    virtual ~ShellServices() = default;

    // The system's services (the shared managers of this build).
    static ShellServices& system();

    // ---- start-up, in this order ----
    virtual void openStore() = 0;
    virtual void installNotificationDelegate() = 0;
    virtual void createDataManager() = 0;
    virtual void createBackupManager() = 0;
    virtual void createRollbackManager() = 0;
    virtual void createHotKeyManager() = 0;
    virtual void createLanguageManager() = 0;
    virtual void createThemeManager() = 0;
    // The managers whose timers and watchers must run without the popover
    // ever being opened (scheduled and commit backups, cloud auto-sync).
    virtual void createScheduleManager() = 0;
    virtual void createCloudSyncManager() = 0;

    // ---- when the popover appears ----
    virtual void applyTheme() = 0;
    virtual void restoreSavedBookmarks() = 0;
    virtual void restoreProjectBookmarks() = 0;
    virtual void getNotificationStatus(std::function<void(PermissionStatus)> done) = 0;
    virtual void requestNotificationAuthorization(std::function<void(bool granted, const QString& error)> done) = 0;

    // ---- the popover ----
    virtual ViewEnvironment environment(AppState* appState) = 0;
    // "3 projects" in the interface language.
    virtual QString projectsCountText() = 0;
    // Calls `changed` (in `context`'s lifetime) when the projects change.
    virtual void observeProjects(QObject* context, std::function<void()> changed) = 0;

    // ---- quitting ----
    virtual bool archiveJobRunning() = 0;
    // Stops what would start new work, and ends what waits on the outside
    // world (a sign-in waiting for the browser).
    virtual void refuseNewJobs() = 0;
};

} // namespace wisp
