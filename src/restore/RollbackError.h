#pragma once

#include <QString>

namespace wisp {

// The failures of a restore, each with a localised description.
enum class RollbackError {
    folderNotFound,
    backupFileNotFound,
    extractionFailed,
    permissionDenied,
    // A safety archive was asked for and could not be made.
    safetyBackupFailed,
};

// The text key of a case ("rollback_error_directory_not_found", ...).
QString textKey(RollbackError error);
// The key's text in the current UI language, looked up on every call.
QString errorDescription(RollbackError error);

} // namespace wisp
