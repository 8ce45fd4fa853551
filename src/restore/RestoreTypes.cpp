#include "restore/RestoreTypes.h"

#include "store/LanguageManager.h"
#include "util/Clock.h"
#include "util/ReferenceDate.h"
#include "util/SafeFormatter.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

namespace wisp {

namespace {

// The archive's file name without the " (n)" that tells a second archive of
// the same name from the first ("App_..._x (2).zip" -> "App_..._x.zip").
QString fileNameWithoutCopyNumber(const QString& backupPath)
{
    QString name = QFileInfo(backupPath).fileName();
    static const QRegularExpression copyNumber(QStringLiteral(" \\(\\d+\\)(?=\\.[zZ][iI][pP]$)"));
    name.remove(copyNumber);
    return name;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    int start = 0;
    int end = int(text.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

ProjectSnapshot ProjectSnapshot::fromRecord(const BackupRecord& record)
{
    ProjectSnapshot s;
    s.id = QUuid::createUuid();
    s.projectName = record.projectName;
    s.sourcePath = record.sourcePath;
    s.backupPath = record.backupPath;
    s.timestamp = record.timestamp;
    s.fileSize = record.fileSize;
    s.description = descriptionFromPath(record.backupPath);
    s.version = versionFromPath(record.backupPath);
    s.archiveLayout = record.archiveLayout;
    return s;
}

std::optional<QString> ProjectSnapshot::descriptionFromPath(const QString& backupPath)
{
    const QStringList pieces = fileNameWithoutCopyNumber(backupPath).split(QLatin1Char('_'));
    if (pieces.size() <= 3)
        return std::nullopt;
    QString description = pieces.mid(3).join(QLatin1Char('_'));
    description.remove(QStringLiteral(".zip"));
    if (description.isEmpty())
        return std::nullopt;
    return description;
}

std::optional<QString> ProjectSnapshot::versionFromPath(const QString& backupPath)
{
    QString name = fileNameWithoutCopyNumber(backupPath);
    name.remove(QStringLiteral(".zip"));
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return std::nullopt;
    const QString first = name.left(underscore);
    const qsizetype marker = first.lastIndexOf(QStringLiteral(" v"));
    if (marker < 0)
        return std::nullopt;
    const QString version = trimmedSpacesAndTabs(first.mid(marker + 2));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

QString ProjectSnapshot::relativeTimeString() const
{
    const double age = double(timestamp.msecsTo(Clock::now())) / 1000.0;
    if (age < 60.0)
        return localized(QStringLiteral("rollback_time_just_now"));
    if (age < 3600.0)
        return format(localized(QStringLiteral("rollback_time_minutes_ago")), qint64(age / 60.0));
    if (age < 86400.0)
        return format(localized(QStringLiteral("rollback_time_hours_ago")), qint64(age / 3600.0));
    return format(localized(QStringLiteral("rollback_time_days_ago")), qint64(age / 86400.0));
}

// ---- RestoreRecord

QString RestoreRecord::idString() const
{
    return id.toString(QUuid::WithoutBraces).toUpper();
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
    auto fail = [error](const QString& why) -> std::optional<RestoreRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("record is not an object"));
    const QJsonObject o = value.toObject();
    auto string = [&](const char* key, QString* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    };
    auto optionalString = [&](const char* key, std::optional<QString>* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    };

    RestoreRecord r;
    QString idText;
    if (!string("id", &idText))
        return fail(QStringLiteral("key \"id\" is missing or not a string"));
    r.id = QUuid::fromString(idText);
    if (r.id.isNull() || idText.size() != 36)
        return fail(QStringLiteral("key \"id\" is not a UUID"));
    if (!string("projectName", &r.projectName))
        return fail(QStringLiteral("key \"projectName\" is missing or not a string"));
    if (!string("sourcePath", &r.sourcePath))
        return fail(QStringLiteral("key \"sourcePath\" is missing or not a string"));
    if (!string("restoredFromPath", &r.restoredFromPath))
        return fail(QStringLiteral("key \"restoredFromPath\" is missing or not a string"));
    const QJsonValue time = o.value(QStringLiteral("timestamp"));
    if (!time.isDouble())
        return fail(QStringLiteral("key \"timestamp\" is missing or not a number"));
    r.timestamp = dateFromReferenceSeconds(time.toDouble());
    const QJsonValue success = o.value(QStringLiteral("success"));
    if (!success.isBool())
        return fail(QStringLiteral("key \"success\" is missing or not a Boolean"));
    r.success = success.toBool();
    if (!optionalString("errorMessage", &r.errorMessage))
        return fail(QStringLiteral("key \"errorMessage\" is not a string"));
    if (!optionalString("description", &r.description))
        return fail(QStringLiteral("key \"description\" is not a string"));
    return r;
}

// ---- RollbackError

QString textKey(RollbackError error)
{
    switch (error) {
    case RollbackError::directoryNotFound:
        return QStringLiteral("rollback_error_directory_not_found");
    case RollbackError::backupFileNotFound:
        return QStringLiteral("rollback_error_backup_file_not_found");
    case RollbackError::extractionFailed:
        return QStringLiteral("rollback_error_extraction_failed");
    case RollbackError::permissionDenied:
        return QStringLiteral("rollback_error_permission_denied");
    case RollbackError::safetyBackupFailed:
        return QStringLiteral("rollback_error_safety_backup_failed");
    }
    return {};
}

QString errorDescription(RollbackError error)
{
    return localized(textKey(error));
}

} // namespace wisp
