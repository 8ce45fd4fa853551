#pragma once

#include <QString>

namespace wisp {

// Where the app keeps its files (all follow the XDG variables).
class AppPaths {
public:
    // ~/.local/share/wisp-backup: the store, the lock file, and what the
    // original platform keeps under Application Support (created when missing).
    static QString dataDirectory();
    // ~/.config/wisp-backup (created when missing).
    static QString configDirectory();
    // The user's Documents folder (XDG documents folder, else ~/Documents;
    // created when missing).
    static QString documentsDirectory();
    // Documents/WispBackup: backup and restore histories, default destination
    // (created when missing).
    static QString documentsWispFolder();
};

} // namespace wisp
