/*
 * Converts one upload attempt to a JSON object and back for the sync history. toJson() and
 * fromJson() must agree on key names and value formats, so a key changed in one has to change in
 * the other. While reading, one JsonKeyReader is passed through all the fields, and its result()
 * decides at the end what the caller gets.
 */
#include "cloud/CloudSyncRecord.h"

#include "util/JsonKeyReader.h"
#include "util/JsonValues.h"

namespace wisp {

namespace {

// Whole seconds in UTC: "yyyy-MM-ddTHH:mm:ssZ".
QString isoText(const QDateTime& date)
{
    // Milliseconds are cut, not rounded: 10:15:30.987 UTC is written as 10:15:30Z. A record whose
    // timestamp had a fraction therefore compares unequal to itself after a write and a read.
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

void readUuid(JsonKeyReader& r, const char* key, QUuid& id)
{
    if (const auto text = r.string(key)) {
        id = QUuid::fromString(*text);
        // QUuid::fromString() gives the null id for malformed text too, so only the text itself
        // tells a real nil id from a bad one.
        if (id.isNull() && *text != QLatin1String("00000000-0000-0000-0000-000000000000"))
            r.fail(key, "a UUID");
    }
}

// Date, time to the second (fractions tolerated) and a zone designator.
void readIsoDate(JsonKeyReader& r, const char* key, QDateTime& date)
{
    if (const auto text = r.string(key)) {
        const QDateTime d = QDateTime::fromString(*text, Qt::ISODate);
        // Qt reads a bare date as midnight and text without a zone as local time, hence the two
        // extra checks. With an offset, 12:00:00+02:00 is stored as 10:00:00 UTC.
        if (!d.isValid() || !text->contains(QLatin1Char('T')) || d.timeSpec() == Qt::LocalTime)
            r.fail(key, "an ISO 8601 date with a time zone");
        else
            date = d.toUTC();
    }
}

} // namespace

QJsonObject CloudSyncRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("backupRecordId"), uuidText(backupRecordId));
    o.insert(QStringLiteral("projectName"), projectName);
    o.insert(QStringLiteral("localPath"), localPath);
    o.insert(QStringLiteral("cloudPath"), cloudPath);
    o.insert(QStringLiteral("syncTimestamp"), isoText(syncTimestamp));
    o.insert(QStringLiteral("fileSize"), fileSize);
    o.insert(QStringLiteral("success"), success);
    if (errorMessage)
        o.insert(QStringLiteral("errorMessage"), *errorMessage);
    o.insert(QStringLiteral("provider"), rawValue(provider));
    return o;
}

std::optional<CloudSyncRecord> CloudSyncRecord::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("a sync record is not an object");
        return std::nullopt;
    }
    JsonKeyReader r(value.toObject(), JsonKeyReader::Mode::Strict, JsonKeyReader::recordWording);
    CloudSyncRecord rec;
    readUuid(r, "id", rec.id);
    readUuid(r, "backupRecordId", rec.backupRecordId);
    r.readString("projectName", rec.projectName);
    r.readString("localPath", rec.localPath);
    r.readString("cloudPath", rec.cloudPath);
    readIsoDate(r, "syncTimestamp", rec.syncTimestamp);
    // A whole number a double holds exactly (2^53 at the most).
    if (const auto n = r.wholeNumber("fileSize", -9007199254740992.0L, 9007199254740992.0L, "an integer", "a number"))
        rec.fileSize = static_cast<qint64>(*n);
    r.readBool("success", rec.success);
    readCloudProvider(r, "provider", rec.provider);
    r.readOptionalString("errorMessage", rec.errorMessage);
    return r.result(std::move(rec), error);
}

} // namespace wisp
