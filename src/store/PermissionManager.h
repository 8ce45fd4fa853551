#pragma once

#include "store/Entities.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace wisp {

class AccessRecords;
class FileRevealer;
class FolderChooser;
class UserDefaults;

// What PermissionManager works with (tests pass fakes).
struct PermissionManagerDependencies {
    UserDefaults* defaults = nullptr;     // null: UserDefaults::standard()
    AccessRecords* records = nullptr;     // null: AccessRecords::shared()
    FolderChooser* chooser = nullptr;     // null: FolderChooser::shared()
    FileRevealer* revealer = nullptr;     // null: FileRevealer::shared()
};

// Reaches the folders the user chose again after a restart: keeps access
// records of them (in the settings under "security_scoped_bookmarks" and in
// each project's pathBookmarkData / destinationBookmarkData), checks folders,
// asks the user to pick one, and raises the "Permission Required" alert
// (the PermissionAlert the interface installed).
class PermissionManager : public QObject {
    Q_OBJECT
public:
    using Dependencies = PermissionManagerDependencies;

    static inline const QString bookmarkKey = QStringLiteral("security_scoped_bookmarks");

    static PermissionManager& shared();
    // Tests: the next shared() makes a fresh instance with these dependencies.
    static void resetForTesting(const Dependencies& dependencies = {});

    // Runs the start-up checks and restores the stored access records.
    explicit PermissionManager(const Dependencies& dependencies = {}, QObject* parent = nullptr);
    ~PermissionManager() override;

    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    bool hasDocumentsAccess() const { return m_hasDocumentsAccess; }
    // Texts of the failures so far, oldest first; never cleared.
    QStringList permissionErrors() const { return m_permissionErrors; }

    void checkFullDiskAccess();
    void checkDocumentsAccess();
    // True when the path exists, is readable and is a folder; otherwise
    // logs and appends the reason to permissionErrors.
    bool validatePath(const QString& path);
    // Stores the folder's record in the settings map (one entry per path).
    bool saveBookmark(const QUrl& folderUrl);
    // Starts access to every folder of the settings map.
    void restoreSavedBookmarks();
    // True when the path can be used; otherwise lets the user pick a folder,
    // keeps its record, and reports whether the path asked for is now usable.
    bool requestDirectoryAccess(const QString& path);
    // Set the project's record attributes (the caller saves the store).
    bool saveProjectPathBookmark(Project& project);
    bool saveDestinationBookmark(Project& project, const QString& path);
    // Starts access to the project's folder and destination from their
    // records, renewing a stale record once. The result is the project
    // folder's.
    bool restoreProjectBookmarks(Project& project);
    // The "Permission Required" alert, shown without blocking; its first
    // button shows the nearest existing folder at or above `path` in the file
    // manager. Without an installed PermissionAlert it is only logged.
    void showPermissionAlert(const QString& path = QString());

    // The nearest existing file or folder at or above `path` (the home
    // folder for an empty or relative path).
    static QString nearestExistingPath(const QString& path);

signals:
    void hasFullDiskAccessChanged();
    void hasDocumentsAccessChanged();
    void permissionErrorsChanged();

private:
    void appendError(const QString& text);
    QVariantMap storedBookmarks() const;
    bool startAccess(const QString& path);

    bool m_hasFullDiskAccess = false;
    bool m_hasDocumentsAccess = false;
    QStringList m_permissionErrors;
    UserDefaults* m_defaults;
    AccessRecords* m_records;
    FolderChooser* m_chooser;
    FileRevealer* m_revealer;
    QSet<QString> m_accessing; // folders this manager holds access to
};

} // namespace wisp
