#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace wisp {

// The file operations a folder swap makes, behind an interface so tests can
// make any one of them fail.
class SwapFileOperations {
public:
    virtual ~SwapFileOperations() = default;
    // rename(2): same file system only, never copies.
    virtual bool rename(const QString& from, const QString& to, QString* error);
    // A new folder with mode 0700 (fails when something is there).
    virtual bool makePrivateFolder(const QString& path, QString* error);
    // A new folder with the given mode.
    virtual bool makeFolder(const QString& path, unsigned mode, QString* error);
    // rmdir(2): only an empty folder.
    virtual bool removeEmptyFolder(const QString& path, QString* error);
    // The whole tree, links not followed.
    virtual bool removeRecursively(const QString& path, QString* error);

    static SwapFileOperations& standard();
};

// Replaces a folder's contents by the entries of another folder on the same
// file system, so that the result is all or nothing:
//  1. the current entries that are to go are moved into a private (0700)
//     folder inside the target;
//  2. the incoming entries are moved in;
//  3. entries kept by the rules are carried over into incoming folders;
//  4. only when every move succeeded is the set-aside folder removed.
// When any move fails, every move made so far is undone in reverse order.
struct FolderSwapRequest {
    QString target;   // the folder whose contents are replaced
    QString incoming; // the folder holding the new contents, written durably (DurableWrites)
    // Names of incoming entries to move in (entries of `incoming`).
    QStringList incomingNames;
    // Current entries the new contents could not hold, by their path relative
    // to the target ("node_modules", "src/.env"); asked at depths one and two.
    // Such an entry stays unless the incoming contents have one of the same
    // name.
    std::function<bool(const QString& relativePath)> keepExisting;
    // Absolute paths inside the target that must survive (archives, backup
    // folders): the top-level entry holding one stays as it is, and an
    // incoming entry of the same name is not moved in.
    QStringList protectedPaths;
    // Names in the target that are never touched (scratch folders).
    QStringList ignoredNames;
    // The owner's record of the swap under its id (none when the id is null):
    // announced before anything moves, withdrawn when the swap is undone, and
    // left after a success for the owner to withdraw once it is stored
    // (SwapRecords), so that a crash cannot lose it.
    QUuid recordId;
    QJsonObject record;
};

struct FolderSwapResult {
    enum class Status {
        Ok,
        // The current contents could not be listed or set aside.
        SetAsideFailed,
        // An incoming entry (or a kept one) could not be moved into place.
        MoveInFailed,
    };
    Status status = Status::Ok;
    QString error;
    // After a failure: every move was undone.
    bool restored = true;
    // Incoming names left out because a protected entry holds the name.
    QStringList skippedNames;
    // A folder of old contents kept after a success (it could not be removed,
    // or it holds kept entries the new contents left no folder for), or that
    // holds what could not be put back after a failure; empty if none.
    QString leftover;

    bool ok() const { return status == Status::Ok; }
};

FolderSwapResult swapFolderContents(const FolderSwapRequest& request,
                                    SwapFileOperations& operations = SwapFileOperations::standard());

// The names of a folder's direct entries, hidden ones included, sorted; false
// when it cannot be read.
bool listFolderNames(const QString& path, QStringList* names, QString* error = nullptr);

} // namespace wisp
