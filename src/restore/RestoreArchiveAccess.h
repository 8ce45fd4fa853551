#pragma once

#include "zip/ZipTool.h"

#include <QString>

#include <functional>
#include <optional>

namespace wisp {

// How the restore subsystem reads snapshot archives. Zip files inside an
// archive are project files like any other: they are never expanded.
// Synchronous; meant for the background worker.
namespace RestoreArchiveAccess {

struct Outcome {
    bool ok = false;
    ZipError error; // may be null on failure
};

// Why an extraction failed, as far as the archive tells.
enum class FailureCause {
    Unknown,         // nothing points at the archive (the disk, the scratch folder, ...)
    PasswordRefused, // a wrong password, or none for an encrypted archive
    ArchiveMissing,  // nothing at the archive's path
    ArchiveDamaged,  // cut short or broken
    EntryFailed,     // one entry could not be written (a link leading out of the folder, a file where a
                     // folder is, a name the file system cannot hold, ...)
};

struct Failure {
    FailureCause cause = FailureCause::Unknown;
    // Where a damaged archive is damaged, or the entry that failed (as
    // extraction writes it and the listing shows it); empty when that cannot
    // be told.
    QString entry;
};

// (entry number from 0, total entries)
using Progress = std::function<void(qint64 entryNumber, qint64 total)>;

// Extracts the whole archive into `destination` with dates and permissions,
// writing it back to the disk as it goes; an empty password counts as none.
Outcome extract(const QString& archive, const QString& destination, const std::optional<QString>& password,
                const Progress& progress = {});

// Why the extraction of `archive` failed with `error`: a
// refused password (the extraction tells a wrong one from a damaged entry),
// an archive gone, damaged (naming the entry) or cut short. Looks at the
// archive file: meant for the background worker.
Failure explain(const QString& archive, const ZipError& error);

// Trial extraction of the whole archive into an owner-only scratch folder
// "validate_zip_<UUID>" in `scratchParent` (empty: the app's data folder,
// where the start-up clean-up looks for those a crash left), removed
// afterwards.
bool test(const QString& archive, const std::optional<QString>& password, const QString& scratchParent = {});

// Removes the scratch folders of trial extractions cut short by a crash from
// `scratchParent` (empty: the app's data folder); returns how many went.
int removeInterruptedTests(const QString& scratchParent = {});

} // namespace RestoreArchiveAccess

} // namespace wisp
