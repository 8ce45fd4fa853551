#pragma once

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

// Every manager a view uses. The popover hands it to the view of each tab;
// a view passes it on to the secondary windows it opens and to its cards and
// rows, and reaches managers only through it, so a test hands in its own
// (left null where a test needs none). The application fills every field with
// the managers it holds for the life of the process.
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
};

} // namespace wisp
