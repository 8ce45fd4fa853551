#include "backup/BackupRecord.h"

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

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool readString(const QJsonObject& object, const QString& key, QString& out, QString* error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fail(error, QStringLiteral("missing key \"%1\"").arg(key));
    if (!value.isString())
        return fail(error, QStringLiteral("\"%1\" is not a string").arg(key));
    out = value.toString();
    return true;
}

} // namespace

std::optional<BackupRecord> BackupRecord::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        fail(error, QStringLiteral("a record is not an object"));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    BackupRecord record;

    QString idText;
    if (!readString(object, QStringLiteral("id"), idText, error))
        return std::nullopt;
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!uuidForm.match(idText).hasMatch()) {
        fail(error, QStringLiteral("\"id\" is not a UUID: ") + idText);
        return std::nullopt;
    }
    record.id = QUuid::fromString(idText);

    if (!readString(object, QStringLiteral("projectName"), record.projectName, error) ||
        !readString(object, QStringLiteral("sourcePath"), record.sourcePath, error) ||
        !readString(object, QStringLiteral("backupPath"), record.backupPath, error))
        return std::nullopt;

    QString stamp;
    if (!readString(object, QStringLiteral("timestamp"), stamp, error))
        return std::nullopt;
    const auto time = parseTimestamp(stamp);
    if (!time) {
        fail(error, QStringLiteral("\"timestamp\" is not an ISO 8601 date: ") + stamp);
        return std::nullopt;
    }
    record.timestamp = *time;

    const QJsonValue size = object.value(QStringLiteral("fileSize"));
    if (size.isUndefined()) {
        fail(error, QStringLiteral("missing key \"fileSize\""));
        return std::nullopt;
    }
    const double sizeNumber = size.toDouble(std::nan(""));
    if (!size.isDouble() || std::floor(sizeNumber) != sizeNumber || std::abs(sizeNumber) > 9.2e18) {
        fail(error, QStringLiteral("\"fileSize\" is not an integer"));
        return std::nullopt;
    }
    record.fileSize = size.toInteger();

    const QJsonValue success = object.value(QStringLiteral("success"));
    if (success.isUndefined()) {
        fail(error, QStringLiteral("missing key \"success\""));
        return std::nullopt;
    }
    if (!success.isBool()) {
        fail(error, QStringLiteral("\"success\" is not a Boolean"));
        return std::nullopt;
    }
    record.success = success.toBool();

    if (!readOptionalString(object, "errorMessage", record.errorMessage)) {
        fail(error, QStringLiteral("\"errorMessage\" is not a string"));
        return std::nullopt;
    }

    const QJsonValue config = object.value(QStringLiteral("config"));
    if (!config.isUndefined() && !config.isNull()) {
        QString configError;
        record.config = config.isObject() ? BackupConfiguration::fromJson(config.toObject(), &configError)
                                          : std::nullopt;
        if (!record.config) {
            fail(error, QStringLiteral("\"config\" cannot be read: ") +
                            (config.isObject() ? configError : QStringLiteral("not an object")));
            return std::nullopt;
        }
    }

    // Optional, and never a reason to drop a record: a value this version
    // does not know leaves the restore to tell the layout by the names.
    const QString layout = object.value(QStringLiteral("archiveLayout")).toString();
    if (layout == QLatin1String("root"))
        record.archiveLayout = ArchiveLayout::root;
    else if (layout == QLatin1String("relative"))
        record.archiveLayout = ArchiveLayout::relative;
    return record;
}

QString BackupRecord::timestampText(const QDateTime& time)
{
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
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    const QString zone = match.captured(7);
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

} // namespace wisp
