/*
 * Turns one backup's outcome into a JSON object and back, with the timestamp conversion both
 * directions share. Writing cannot fail and leaves out optional fields that hold no value. Reading
 * goes through a strict key reader: a bad field is noted with failWith and the remaining keys are
 * still visited, and the reader's result call at the end decides between the finished record and
 * an error. The archive layout bypasses that reader, so it cannot fail a record.
 */
#include "backup/BackupRecord.h"

#include "util/JsonKeyReader.h"
#include "util/JsonValues.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace wisp {

QString BackupRecord::idString() const
{
    return uuidText(id);
}

QJsonObject BackupRecord::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), idString());
    object.insert(QStringLiteral("projectName"), projectName);
    object.insert(QStringLiteral("sourcePath"), sourcePath);
    object.insert(QStringLiteral("backupPath"), backupPath);
    object.insert(QStringLiteral("timestamp"), timestampText(timestamp));
    object.insert(QStringLiteral("fileSize"), fileSize);
    object.insert(QStringLiteral("success"), success);
    if (errorMessage)
        object.insert(QStringLiteral("errorMessage"), *errorMessage);
    if (config)
        object.insert(QStringLiteral("config"), config->toJson());
    if (archiveLayout) {
        object.insert(QStringLiteral("archiveLayout"), *archiveLayout == ArchiveLayout::root ? QStringLiteral("root")
                                                                                             : QStringLiteral("relative"));
    }
    return object;
}

std::optional<BackupRecord> BackupRecord::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("a record is not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    JsonKeyReader r(object, JsonKeyReader::Mode::Strict, JsonKeyReader::recordWording);
    BackupRecord record;

    if (const auto idText = r.string("id")) {
        // The form is checked before parsing because QUuid::fromString also takes text in braces
        // and answers unreadable text with a null id instead of an error. Being static, the
        // expression is built once and serves every record.
        static const QRegularExpression uuidForm(
            QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
        if (uuidForm.match(*idText).hasMatch())
            record.id = QUuid::fromString(*idText);
        else
            r.failWith("id", QStringLiteral("\"id\" is not a UUID: ") + *idText);
    }
    r.readString("projectName", record.projectName);
    r.readString("sourcePath", record.sourcePath);
    r.readString("backupPath", record.backupPath);
    if (const auto stamp = r.string("timestamp")) {
        if (const auto time = parseTimestamp(*stamp))
            record.timestamp = *time;
        else
            r.failWith("timestamp", QStringLiteral("\"timestamp\" is not an ISO 8601 date: ") + *stamp);
    }
    r.readField(
        "fileSize", record.fileSize,
        [](const QJsonValue& size) -> std::optional<qint64> {
            // A value that is not a number becomes NaN, which differs from itself and so fails the
            // whole-number test too. 2048 passes, 1.5 fails because its floor is 1, and 1e19 fails
            // the size limit, which sits just under the largest qint64 (about 9.22e18) so that the
            // conversion below cannot overflow.
            const double n = size.toDouble(std::nan(""));
            if (!size.isDouble() || std::floor(n) != n || std::abs(n) > 9.2e18)
                return std::nullopt;
            return size.toInteger();
        },
        "an integer");
    r.readBool("success", record.success);
    r.readOptionalString("errorMessage", record.errorMessage);
    if (const auto config = r.optionalValue("config")) {
        QString configError;
        // The inner reason is filled only when an object was actually parsed, which is why the
        // message below picks its text by type.
        record.config = config->isObject() ? BackupConfiguration::fromJson(config->toObject(), &configError)
                                           : std::nullopt;
        if (!record.config)
            r.failWith("config", QStringLiteral("\"config\" cannot be read: ") +
                                     (config->isObject() ? configError : QStringLiteral("not an object")));
    }
    // Optional, and never a reason to drop a record: a value this version
    // does not know leaves the restore to tell the layout by the names.
    const QString layout = object.value(QStringLiteral("archiveLayout")).toString();
    if (layout == QLatin1String("root"))
        record.archiveLayout = ArchiveLayout::root;
    else if (layout == QLatin1String("relative"))
        record.archiveLayout = ArchiveLayout::relative;
    return r.result(std::move(record), error);
}

QString BackupRecord::timestampText(const QDateTime& time)
{
    // Converting to UTC first is what makes the fixed "Z" true: 10:26:53 at +01:00 is written as
    // 09:26:53Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> BackupRecord::parseTimestamp(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The expression only counts digits, so impossible values such as February 30 or hour 24 are
    // caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    const QString zone = match.captured(7);
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds east of UTC, and "-05:30" gives
        // -19800. The final toUTC() takes the offset off again, so 09:00:00+05:30 becomes
        // 03:30:00Z.
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

} // namespace wisp
