#pragma once

namespace wisp {

class AppState;
class DataManager;
class BackupManager;
class RollbackManager;
class LanguageManager;
class ThemeManager;
class ManagedObjectContext;

// What the popover hands to the view of every tab: the one AppState and the
// shared managers the application holds for the life of the process (null
// where a manager is not part of this build). Views may equally reach any
// manager through its shared() instance; views in secondary windows get no
// environment and always do.
struct ViewEnvironment {
    AppState* appState = nullptr;
    DataManager* dataManager = nullptr;
    BackupManager* backupManager = nullptr;
    RollbackManager* rollbackManager = nullptr;
    LanguageManager* languageManager = nullptr;
    ThemeManager* themeManager = nullptr;
    ManagedObjectContext* viewContext = nullptr;
};

} // namespace wisp
