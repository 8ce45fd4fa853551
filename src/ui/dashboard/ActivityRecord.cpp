/*
 * Turns the two stored history types into one record type that the lists can show and sort
 * together. fromHistory() copies what both share and reads file name, description and version from
 * the archive's path; fromBackup() and fromRestore() then add what differs, above all which
 * description takes precedence. mergeActivityHistories() converts everything and sorts it by time.
 */
#include "ui/dashboard/ActivityRecord.h"

#include "ui/common/ArchiveNameInfo.h"
#include "ui/common/RelativeTime.h"

#include <algorithm>

namespace wisp {

namespace {

// Treats empty text as absent, so a blank description never displaces or stands in for a real one.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

// What both histories record alike; the description is the archive name's.
template <typename Record>
ActivityRecord fromHistory(ActivityRecord::ActivityType type, const Record& record, const QString& archivePath)
{
    ActivityRecord a;
    // The id is new at each conversion; recordId is what links back to the same history entry
    // across rebuilds.
    a.id = QUuid::createUuid();
    a.recordId = record.idString();
    a.type = type;
    a.projectName = record.projectName;
    a.timestamp = record.timestamp;
    a.success = record.success;
    a.errorMessage = record.errorMessage;
    a.sourcePath = record.sourcePath;
    a.targetPath = archivePath;
    const ArchiveNameInfo name = ArchiveNameInfo::fromPath(archivePath);
    a.fileName = name.fileName;
    a.description = name.description;
    a.version = name.version;
    return a;
}

} // namespace

ActivityRecord ActivityRecord::fromBackup(const BackupRecord& record)
{
    ActivityRecord a = fromHistory(ActivityType::Backup, record, record.backupPath);
    a.fileSize = record.fileSize;
    // The default description only fills a gap left by the archive name.
    if (!a.description && record.config)
        a.description = nonEmpty(record.config->defaultDescription);
    a.isEncrypted = record.config && record.config->usePassword;
    return a;
}

ActivityRecord ActivityRecord::fromRestore(const RestoreRecord& record)
{
    ActivityRecord a = fromHistory(ActivityType::Restore, record, record.restoredFromPath);
    // Here the order is reversed: recorded text overwrites the archive name's description, which
    // stays if the recorded one is missing or empty.
    if (auto description = nonEmpty(record.description))
        a.description = description;
    return a;
}

QString ActivityRecord::rawValue(ActivityType type)
{
    return type == ActivityType::Backup ? QStringLiteral("Backup") : QStringLiteral("Restore");
}

std::optional<ActivityRecord::ActivityType> ActivityRecord::typeFromRawValue(const QString& value)
{
    // Searching through rawValue() keeps both directions in step. The match is exact, so "backup"
    // gives no type.
    for (ActivityType type : {ActivityType::Backup, ActivityType::Restore}) {
        if (value == rawValue(type))
            return type;
    }
    return std::nullopt;
}

QString ActivityRecord::relativeTimeString(const QDateTime& now) const
{
    return RelativeTime::activityText(timestamp, now);
}

ActivityRecord::RevealTarget ActivityRecord::revealTarget() const
{
    // A backup without an archive path falls through to its project folder, as does every restore,
    // even though its targetPath names an archive.
    if (isBackup() && !targetPath.isEmpty())
        return {targetPath, true};
    return {sourcePath, false};
}

QList<ActivityRecord> mergeActivityHistories(const QList<BackupRecord>& backups,
                                             const QList<RestoreRecord>& restores)
{
    QList<ActivityRecord> all;
    all.reserve(backups.size() + restores.size());
    for (const BackupRecord& record : backups)
        all.append(ActivityRecord::fromBackup(record));
    for (const RestoreRecord& record : restores)
        all.append(ActivityRecord::fromRestore(record));
    std::stable_sort(all.begin(), all.end(), [](const ActivityRecord& a, const ActivityRecord& b) {
        // The comparison must stay strict: with >= two equal times would each precede the other,
        // which the sort doesn't allow.
        return a.timestamp > b.timestamp;
    });
    return all;
}

} // namespace wisp
