/*
 * Cuts two histories down to a short merged list and leads a row back to a path on disk.
 * activities() takes entries from the front of each history, so both must arrive newest first. A
 * row is a copy made at that time; clickTarget() therefore uses its type and id to search the
 * histories held now.
 */
#include "ui/dashboard/RecentActivitiesModel.h"

#include <QFileInfo>

#include <algorithm>

namespace wisp {

namespace {

// The `path` of the record with the id `id` in `history`; nothing when there
// is no such record or its path is empty.
template <typename Record>
std::optional<QString> pathOfRecord(const QList<Record>& history, const QString& id, QString Record::*path)
{
    // The ids are compared as exact text and the first match wins. The member pointer lets one
    // search serve both record types, whose path fields differ.
    const auto it = std::find_if(history.cbegin(), history.cend(), [&](const Record& r) { return r.idString() == id; });
    if (it == history.cend() || ((*it).*path).isEmpty())
        return std::nullopt;
    return (*it).*path;
}

} // namespace

RecentActivity RecentActivitiesModel::fromActivity(const ActivityRecord& record)
{
    RecentActivity a;
    a.id = record.recordId;
    a.type = record.isBackup() ? RecentActivity::Type::backup : RecentActivity::Type::restore;
    a.projectName = record.projectName;
    a.fileName = record.fileName;
    a.version = record.version;
    a.description = record.description;
    a.fileSize = record.fileSize;
    a.timestamp = record.timestamp;
    a.success = record.success;
    a.isEncrypted = record.isEncrypted;
    a.sourcePath = record.sourcePath;
    a.targetPath = record.targetPath;
    return a;
}

RecentActivity RecentActivitiesModel::fromBackup(const BackupRecord& record)
{
    return fromActivity(ActivityRecord::fromBackup(record));
}

RecentActivity RecentActivitiesModel::fromRestore(const RestoreRecord& record)
{
    return fromActivity(ActivityRecord::fromRestore(record));
}

QList<RecentActivity> RecentActivitiesModel::activities() const
{
    QList<RecentActivity> list;
    // Cutting before the merge keeps it small: 8 backups and 2 restores give 5 + 2 = 7 entries.
    // Five of each are enough for the five shown, even if those all come from one history.
    for (const ActivityRecord& record :
         mergeActivityHistories(m_backups.mid(0, kPerHistory), m_restores.mid(0, kPerHistory)))
        list.append(fromActivity(record));
    return list;
}

QList<RecentActivity> RecentActivitiesModel::shownActivities() const
{
    return activities().mid(0, kShown);
}

std::optional<QString> RecentActivitiesModel::clickTarget(const RecentActivity& activity) const
{
    // The two types without a history fall through to the empty result.
    switch (activity.type) {
    case RecentActivity::Type::backup:
        return pathOfRecord(m_backups, activity.id, &BackupRecord::backupPath);
    case RecentActivity::Type::restore:
        return pathOfRecord(m_restores, activity.id, &RestoreRecord::sourcePath);
    case RecentActivity::Type::project:
    case RecentActivity::Type::system:
        break;
    }
    return std::nullopt;
}

QString RecentActivitiesModel::archiveFolder(const RecentActivity& activity)
{
    if (!hasArchive(activity))
        return QString();
    // Works on the path text alone: "/backups/app/a.zip" gives "/backups/app".
    return QFileInfo(activity.targetPath).path();
}

} // namespace wisp
