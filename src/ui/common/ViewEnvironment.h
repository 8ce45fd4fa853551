#pragma once

#include <QtGlobal>

namespace wisp {

class AppState;
class DataManager;
class BackupManager;
class RollbackManager;
class LanguageManager;
class ThemeManager;
class ManagedObjectContext;
class ScheduleManager;
class CloudSyncManager;
class HotKeyManager;
class PermissionManager;
class DescriptionInputManager;
class FolderChooser;
class FileRevealer;
class NotificationCenter;
class LaunchAtLogin;

// Every manager a view uses. The popover hands it to the view of each tab;
// a view passes it on to the secondary windows it opens and to its cards and
// rows, and reaches managers and desktop services only through it, so a test
// hands in its own (left null where a test needs none). The application fills
// every field with the managers it holds for the life of the process. The
// texts, the theme and the window host stay process-wide.
struct ViewEnvironment {
    AppState* appState = nullptr;
    DataManager* dataManager = nullptr;
    BackupManager* backupManager = nullptr;
    RollbackManager* rollbackManager = nullptr;
    LanguageManager* languageManager = nullptr;
    ThemeManager* themeManager = nullptr;
    ManagedObjectContext* viewContext = nullptr;
    ScheduleManager* scheduleManager = nullptr;
    CloudSyncManager* cloudSyncManager = nullptr;
    HotKeyManager* hotKeyManager = nullptr;
    PermissionManager* permissionManager = nullptr;
    DescriptionInputManager* descriptionInputManager = nullptr;
    FolderChooser* folderChooser = nullptr;
    FileRevealer* fileRevealer = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    LaunchAtLogin* launchAtLogin = nullptr;
};

// The manager behind `field` for a view that cannot work without it: a null
// field is a wiring fault of whoever built the environment.
template <typename Manager>
Manager& required(Manager* field)
{
    Q_ASSERT_X(field, "ViewEnvironment", "a view was given an environment without a manager it uses");
    return *field;
}

} // namespace wisp
