/*
 * Holds the value types of a restore: the snapshot offered to the user, the record of an attempt
 * and the failure codes with their texts. Snapshots are derived from backup records in memory,
 * while restore records travel to and from JSON through toJson() and fromJson(), which must agree
 * on keys and value types. fromJson() stops at the first key that does not fit and reports that
 * one. Failure codes become text in two steps, first a key and then its localised wording.
 */
#include "restore/RestoreTypes.h"

#include "backup/ArchiveNaming.h"
#include "store/CountedText.h"
#include "store/LanguageManager.h"
#include "util/Clock.h"
#include "util/ElapsedTime.h"
#include "util/JsonValues.h"
#include "util/ReferenceDate.h"

#include <QJsonObject>

namespace wisp {

ProjectSnapshot ProjectSnapshot::fromRecord(const BackupRecord& record)
{
    ProjectSnapshot s;
    // The id is new on each call, so two snapshots made from the same backup record differ in id.
    // Use backupPath to recognise the archive.
    s.id = QUuid::createUuid();
    s.projectName = record.projectName;
    s.sourcePath = record.sourcePath;
    s.backupPath = record.backupPath;
    s.timestamp = record.timestamp;
    s.fileSize = record.fileSize;
    // Description and version come from the archive's file name, not from the record, so renaming
    // an archive changes what is shown here.
    s.description = ArchiveNaming::descriptionFromFileName(record.backupPath);
    s.version = ArchiveNaming::versionFromFileName(record.backupPath);
    s.archiveLayout = record.archiveLayout;
    return s;
}

QString ProjectSnapshot::relativeTimeString() const
{
    static const AgoKeys keys{QStringLiteral("rollback_time_just_now"), QStringLiteral("rollback_time_minutes_ago"),
                              QStringLiteral("rollback_time_hours_ago"), QStringLiteral("rollback_time_days_ago")};
    // The age is worked out at the time of the call, so a text kept on screen grows stale until it
    // is asked for again.
    return agoText(keys, elapsed::secondsBetween(timestamp, Clock::now()));
}

// ---- RestoreRecord

QString RestoreRecord::idString() const
{
    return uuidText(id);
}

QJsonObject RestoreRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), idString());
    o.insert(QStringLiteral("projectName"), projectName);
    o.insert(QStringLiteral("sourcePath"), sourcePath);
    o.insert(QStringLiteral("restoredFromPath"), restoredFromPath);
    o.insert(QStringLiteral("timestamp"), referenceDateSeconds(timestamp));
    o.insert(QStringLiteral("success"), success);
    if (errorMessage)
        o.insert(QStringLiteral("errorMessage"), *errorMessage);
    if (description)
        o.insert(QStringLiteral("description"), *description);
    return o;
}

std::optional<RestoreRecord> RestoreRecord::fromJson(const QJsonValue& value, QString* error)
{
    // Lets each check below return in one statement, and copes with callers that passed no error
    // pointer.
    auto fail = [error](const QString& why) -> std::optional<RestoreRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("record is not an object"));
    const QJsonObject o = value.toObject();
    // Leaves *out untouched when the key is absent or holds another type, and returns false for
    // both, hence the shared "missing or not" wording.
    auto string = [&](const char* key, QString* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    };

    RestoreRecord r;
    QString idText;
    if (!string("id", &idText))
        return fail(QStringLiteral("key \"id\" is missing or not a string"));
    r.id = QUuid::fromString(idText);
    // A text that QUuid cannot read gives a null id. The size test adds that only the bare
    // 36-character form counts, so the same UUID in braces is refused.
    if (r.id.isNull() || idText.size() != 36)
        return fail(QStringLiteral("key \"id\" is not a UUID"));
    if (!string("projectName", &r.projectName))
        return fail(QStringLiteral("key \"projectName\" is missing or not a string"));
    if (!string("sourcePath", &r.sourcePath))
        return fail(QStringLiteral("key \"sourcePath\" is missing or not a string"));
    if (!string("restoredFromPath", &r.restoredFromPath))
        return fail(QStringLiteral("key \"restoredFromPath\" is missing or not a string"));
    const QJsonValue time = o.value(QStringLiteral("timestamp"));
    if (!time.isDouble())
        return fail(QStringLiteral("key \"timestamp\" is missing or not a number"));
    r.timestamp = dateFromReferenceSeconds(time.toDouble());
    const QJsonValue success = o.value(QStringLiteral("success"));
    if (!success.isBool())
        return fail(QStringLiteral("key \"success\" is missing or not a Boolean"));
    r.success = success.toBool();
    // Unlike the keys above, these two may be absent or null, so only a value of another type is
    // an error.
    if (!readOptionalString(o, "errorMessage", r.errorMessage))
        return fail(QStringLiteral("key \"errorMessage\" is not a string"));
    if (!readOptionalString(o, "description", r.description))
        return fail(QStringLiteral("key \"description\" is not a string"));
    return r;
}

// ---- RollbackError

QString textKey(RollbackError error)
{
    // The keys are spelled out instead of being built from the case names, so renaming a case does
    // not cut it off from its translations.
    switch (error) {
    case RollbackError::directoryNotFound:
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
