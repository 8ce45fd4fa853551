/*
 * Turns a restore failure into a text key and then into localised text. The switch has no default,
 * which lets compilers warn about a forgotten case; a value outside the enumeration gives an empty
 * key.
 */
#include "restore/RollbackError.h"

#include "store/LanguageManager.h"

namespace wisp {

QString textKey(RollbackError error)
{
    switch (error) {
    case RollbackError::folderNotFound:
        return QStringLiteral("rollback_error_directory_not_found");
    case RollbackError::backupFileNotFound:
        return QStringLiteral("rollback_error_backup_file_not_found");
    case RollbackError::extractionFailed:
        return QStringLiteral("rollback_error_extraction_failed");
    case RollbackError::permissionDenied:
        return QStringLiteral("rollback_error_permission_denied");
    case RollbackError::safetyBackupFailed:
        return QStringLiteral("rollback_error_safety_backup_failed");
    }
    return {};
}

QString errorDescription(RollbackError error)
{
    return localized(textKey(error));
}

} // namespace wisp
