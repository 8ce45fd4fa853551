#pragma once

#include "cloud/CloudSyncRecord.h"

#include <QString>

#include <optional>

namespace wisp {

// Which parts of one upload the history window's detail shows, and where its
// "Open folder" leads for an iCloud Drive upload.
class SyncRecordDetailModel {
public:
    explicit SyncRecordDetailModel(CloudSyncRecord record) : m_record(std::move(record)) {}

    const CloudSyncRecord& record() const { return m_record; }

    bool showsICloudRows() const { return m_record.provider == CloudProvider::iCloud; }
    bool showsCloudPath() const { return !m_record.cloudPath.isEmpty(); }
    // A failure that says why; a success with a message shows it in the row only.
    bool showsErrorSection() const { return !m_record.success && m_record.errorMessage.has_value(); }
    QString syncDate() const; // the date alone

    // The uploaded file inside the iCloud Drive folder `container`, or, when
    // there is no folder or the stored drive path would lead out of it (the
    // history file can be edited), none and the line to log instead.
    struct RevealTarget {
        std::optional<QString> file;
        QString logLine;
    };
    RevealTarget revealTarget(const QString& container) const;

private:
    CloudSyncRecord m_record;
};

} // namespace wisp
