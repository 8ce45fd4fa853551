/*
 * Formats the upload's date and turns its stored cloud path into a file to reveal, or into a log
 * line when there is none.
 */
#include "ui/cloud/SyncRecordDetailModel.h"

#include "cloud/iCloudProvider.h"
#include "util/DateTextFormatter.h"

namespace wisp {

QString SyncRecordDetailModel::syncDate() const { return DateTextFormatter::mediumDate(m_record.syncTimestamp); }

SyncRecordDetailModel::RevealTarget SyncRecordDetailModel::revealTarget(const QString& container) const
{
    if (container.isEmpty())
        return {std::nullopt, QStringLiteral("iCloud Drive unavailable")};
    // An empty result is taken as a refusal of the stored path.
    const QString file = iCloudProvider::destinationPath(container, m_record.cloudPath);
    if (file.isEmpty())
        return {std::nullopt, QStringLiteral("iCloud Drive path refused: ") + m_record.cloudPath};
    return {file, QString()};
}

} // namespace wisp
