#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace wisp {

// The records of the object store. Objects are owned by the context that
// fetched or inserted them (ManagedObjectContext); every holder of a pointer
// sees the same object, and changes reach the file on the context's save().
// A null QUuid stands for an absent id.

struct Project {
    QUuid id;
    std::optional<QString> name;
    std::optional<QString> path;
    bool isActive = false;
    std::optional<QDateTime> lastBackupDate;
    std::optional<QString> backupFrequency;
    std::optional<QDateTime> createdDate;
    std::optional<QString> version;
    std::optional<QByteArray> backupConfigData;
    std::optional<QByteArray> pathBookmarkData;
    std::optional<QByteArray> destinationBookmarkData;

    bool operator==(const Project&) const = default;
};

struct BackupSession {
    QUuid id;
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
    double duration = 0;
    qint16 projectsBackedUp = 0;
    bool isCompleted = false;

    bool operator==(const BackupSession&) const = default;
};

struct CodingActivity {
    QUuid id;
    std::optional<QDateTime> date;
    double activeTime = 0;
    qint16 projectsActive = 0;
    qint16 backupsPerformed = 0;

    bool operator==(const CodingActivity&) const = default;
};

using ProjectPtr = std::shared_ptr<Project>;
using BackupSessionPtr = std::shared_ptr<BackupSession>;
using CodingActivityPtr = std::shared_ptr<CodingActivity>;

} // namespace wisp
