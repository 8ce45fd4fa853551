#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace wisp {

// One restore attempt, the element of "restore_history.json".
struct RestoreRecord {
    QUuid id;
    QString projectName;
    QString sourcePath;
    QString restoredFromPath;
    QDateTime timestamp;
    bool success = false;
    std::optional<QString> errorMessage;
    std::optional<QString> description;

    bool operator==(const RestoreRecord& other) const = default;

    // The id as stored: upper-case 8-4-4-4-12 hexadecimal.
    QString idString() const;

    // Keys are the field names; "timestamp" is seconds since 2001-01-01 UTC;
    // "errorMessage" and "description" only when present.
    QJsonObject toJson() const;
    // Strict: the first six keys with values of their types; the two
    // optional ones may be missing or null; other keys are ignored.
    static std::optional<RestoreRecord> fromJson(const QJsonValue& value, QString* error = nullptr);
};

} // namespace wisp
