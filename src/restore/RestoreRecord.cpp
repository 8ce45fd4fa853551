/*
 * Converts one restore record to a JSON object and back. Writing leaves out unset optional texts;
 * reading passes the keys through one strict JsonKeyReader, which yields the record or an error at
 * the end. The two directions share their key names and value types, so a change to one needs the
 * same change in the other.
 */
#include "restore/RestoreRecord.h"

#include "util/JsonKeyReader.h"
#include "util/JsonValues.h"
#include "util/ReferenceDate.h"

namespace wisp {

namespace {

// The restore history's own wording: a required key that is absent, null or
// of another type is "missing or not" what it should be.
const JsonKeyReader::Wording kWording{"key \"%1\" is missing or not %2", "key \"%1\" is not %2",
                                      "key \"%1\" is missing or not %2", true};

} // namespace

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
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("record is not an object");
        return std::nullopt;
    }
    JsonKeyReader r(value.toObject(), JsonKeyReader::Mode::Strict, kWording);
    RestoreRecord record;
    if (const auto idText = r.string("id")) {
        record.id = QUuid::fromString(*idText);
        // The length test also turns down forms that QUuid itself accepts, such as the
        // 38-character text with braces.
        if (record.id.isNull() || idText->size() != 36)
            r.fail("id", "a UUID");
    }
    r.readString("projectName", record.projectName);
    r.readString("sourcePath", record.sourcePath);
    r.readString("restoredFromPath", record.restoredFromPath);
    // The date is stored as a plain number, so a date written as text is refused.
    r.readField(
        "timestamp", record.timestamp,
        [](const QJsonValue& v) {
            return v.isDouble() ? std::optional<QDateTime>(dateFromReferenceSeconds(v.toDouble())) : std::nullopt;
        },
        "a number");
    r.readBool("success", record.success);
    r.readOptionalString("errorMessage", record.errorMessage);
    r.readOptionalString("description", record.description);
    // Reading goes on after a bad key; whether the record is handed out is decided here.
    return r.result(std::move(record), error);
}

} // namespace wisp
