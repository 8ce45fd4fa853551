#include "ui/dashboard/RecentActivitiesModel.h"

#include "ui/common/ArchiveNameInfo.h"

#include <QFileInfo>

#include <algorithm>

namespace wisp {

RecentActivity RecentActivitiesModel::fromBackup(const BackupRecord& record)
{
    RecentActivity a;
    a.id = record.idString();
    a.type = RecentActivity::Type::backup;
    a.projectName = record.projectName;
    const ArchiveNameInfo archive = ArchiveNameInfo::fromPath(record.backupPath);
    a.fileName = archive.fileName;
    a.version = archive.version;
    a.description = archive.description;
    if (!a.description && record.config && !record.config->defaultDescription.isEmpty())
        a.description = record.config->defaultDescription;
    a.fileSize = record.fileSize;
    a.timestamp = record.timestamp;
    a.success = record.success;
    a.isEncrypted = record.config && record.config->usePassword;
    a.sourcePath = record.sourcePath;
    a.targetPath = record.backupPath;
    return a;
}

RecentActivity RecentActivitiesModel::fromRestore(const RestoreRecord& record)
{
    RecentActivity a;
    a.id = record.idString();
    a.type = RecentActivity::Type::restore;
    a.projectName = record.projectName;
    const ArchiveNameInfo archive = ArchiveNameInfo::fromPath(record.restoredFromPath);
    a.fileName = archive.fileName;
    a.version = archive.version;
    if (record.description && !record.description->isEmpty())
        a.description = record.description;
    else
        a.description = archive.description;
    a.timestamp = record.timestamp;
    a.success = record.success;
    a.sourcePath = record.sourcePath;
    a.targetPath = record.restoredFromPath;
    return a;
}

QList<RecentActivity> RecentActivitiesModel::activities() const
{
    QList<RecentActivity> list;
    for (const BackupRecord& record : m_backups.mid(0, kPerHistory))
        list.append(fromBackup(record));
    for (const RestoreRecord& record : m_restores.mid(0, kPerHistory))
        list.append(fromRestore(record));
    std::stable_sort(list.begin(), list.end(),
                     [](const RecentActivity& a, const RecentActivity& b) { return a.timestamp > b.timestamp; });
    return list;
}

QList<RecentActivity> RecentActivitiesModel::shownActivities() const
{
    return activities().mid(0, kShown);
}

std::optional<QString> RecentActivitiesModel::clickTarget(const RecentActivity& activity) const
{
    switch (activity.type) {
    case RecentActivity::Type::backup: {
        const auto it = std::find_if(m_backups.cbegin(), m_backups.cend(),
                                     [&](const BackupRecord& r) { return r.idString() == activity.id; });
        if (it == m_backups.cend() || it->backupPath.isEmpty())
            return std::nullopt;
        return it->backupPath;
    }
    case RecentActivity::Type::restore: {
        const auto it = std::find_if(m_restores.cbegin(), m_restores.cend(),
                                     [&](const RestoreRecord& r) { return r.idString() == activity.id; });
        if (it == m_restores.cend() || it->sourcePath.isEmpty())
            return std::nullopt;
        return it->sourcePath;
    }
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
    return QFileInfo(activity.targetPath).path();
}

} // namespace wisp
