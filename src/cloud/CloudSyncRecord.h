#pragma once

#include "cloud/CloudSyncConfiguration.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace wisp {

// One attempt to upload one backup archive; the element of "sync_history.json"
// (dates as ISO 8601 UTC text with "Z").
struct CloudSyncRecord {
    QUuid id;
    QUuid backupRecordId;
    QString projectName;
    QString localPath;
    QString cloudPath;      // empty for a failed attempt
    QDateTime syncTimestamp;
    qint64 fileSize = 0;    // 0 for a failed attempt
    bool success = false;
    std::optional<QString> errorMessage;
    CloudProvider provider = CloudProvider::iCloud;

    bool operator==(const CloudSyncRecord& other) const = default;

    QJsonObject toJson() const;
    // Strict: every key but "errorMessage" (absent or null: none) must be
    // there with its type; an id may be braced, and the nil id reads.
    static std::optional<CloudSyncRecord> fromJson(const QJsonValue& value, QString* error = nullptr);
};

} // namespace wisp
