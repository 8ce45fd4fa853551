#pragma once

#include "backup/BackupRecord.h"
#include "restore/RestoreArchiveAccess.h"
#include "restore/RestoreRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wisp {

class SwapFileOperations;

// Extracts a snapshot archive into a folder: (archive, destination, password
// or none, progress).
using RestoreExtractor =
    std::function<RestoreArchiveAccess::Outcome(const QString& archive, const QString& destination,
                                                const std::optional<QString>& password,
                                                const RestoreArchiveAccess::Progress& progress)>;

// Everything a restore job needs, worked out before it runs.
struct RestoreJobRequest {
    QString archive; // the snapshot's archive
    QString target;  // the project folder, links resolved
    // How the archive was written; none for records older than the layout
    // key, which leave it to the name: a single top folder carrying one of
    // `projectFolderNames` is unwrapped.
    std::optional<ArchiveLayout> layout;
    QStringList projectFolderNames;
    std::optional<QString> password; // typed by the user
    // Tried when no password was typed and the first extraction failed.
    std::optional<QString> storedPassword;
    // Current entries the snapshot could not hold, which stay in place (see
    // FolderSwapRequest::keepExisting); empty: none.
    std::function<bool(const QString& relativePath)> keepExisting;
    // Paths inside the target that must survive (archives, backup folders).
    QStringList protectedPaths;
    // The record a success makes, announced with the swap so that a crash
    // after it cannot lose it (FolderSwapRequest::record): the caller
    // withdraws it once stored (SwapRecords). None: nothing is announced.
    std::optional<RestoreRecord> record;
    RestoreExtractor extractor;                   // empty: RestoreArchiveAccess::extract
    SwapFileOperations* fileOperations = nullptr; // null: the real file system
    RestoreArchiveAccess::Progress progress;      // extraction progress, may be empty
};

enum class RestoreJobOutcome {
    Restored,         // the folder holds the snapshot's contents
    FolderMissing, // the target is not a folder (any more)
    PermissionDenied, // the current contents could not be set aside
    ExtractionFailed, // nothing changed: the archive could not be extracted or moved in
    ValidationFailed, // nothing changed: the archive holds no project content
};

// One restore of a folder to a snapshot, start to end: a crash-interrupted
// restore of the folder put right, the archive extracted into a private
// scratch folder inside the target (retried with the stored password), the
// single top folder unwrapped when the layout says so, the contents checked,
// then swapped in all or nothing. The folder changes only in that last step,
// and any failure there puts the original contents back. Blocking file work:
// run it on the background worker.
class RestoreJob {
public:
    using Request = RestoreJobRequest;
    using Outcome = RestoreJobOutcome;

    explicit RestoreJob(Request request);

    Outcome run();
    // After run(): why the extraction failed, as far as the archive tells
    // (with the password of the last try); Unknown when it did not fail.
    const RestoreArchiveAccess::Failure& extractionFailure() const { return m_extractionFailure; }

private:
    // Extracts the archive into `scratch`, trying the stored password after
    // a failure when none was typed.
    bool extract(const QString& scratch);
    // The folder holding the snapshot's contents (the scratch folder or its
    // unwrapped top folder) and its entry names; false when it cannot be read.
    bool contents(const QString& scratch, QString* root, QStringList* names) const;
    // At least one entry a project holds (not hidden, not a macOS leftover).
    static bool holdsProjectContent(const QString& root, const QStringList& names);
    Outcome swapIn(const QString& root, const QStringList& names, const QString& scratchName);

    Request m_request;
    SwapFileOperations& m_ops;
    RestoreArchiveAccess::Failure m_extractionFailure;
};

} // namespace wisp
