/*
 * Turns one upload record into the short texts, the symbol and the tint that describe it, with the
 * caller supplying the current time for the age.
 */
#include "ui/cloud/SyncRecordTexts.h"

#include "store/LanguageManager.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/common/RelativeTime.h"
#include "util/ByteCountFormatter.h"

namespace wisp {

QString SyncRecordTexts::fileName(const QString& localPath)
{
    QString path = localPath;
    // Stops at one character so that a bare root survives: "/b/a.zip//" becomes "/b/a.zip" and
    // "///" becomes "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    // Without a separator lastIndexOf() gives -1, so mid(0) returns the whole path, and an empty
    // path stays empty.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString SyncRecordTexts::sizeText(qint64 bytes) { return formatByteCountKBToGB(bytes); }

QString SyncRecordTexts::summaryLine(const CloudSyncRecord& record)
{
    static const QString bullet = QStringLiteral("  \u2022  ");
    return record.projectName + bullet + CloudStatusModel::driveName(record.provider) + bullet +
           sizeText(record.fileSize);
}

QString SyncRecordTexts::outcomeWord(bool success)
{
    return localized(success ? QStringLiteral("success") : QStringLiteral("failed"));
}

QString SyncRecordTexts::outcomeSymbol(bool success)
{
    return success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
}

Tint SyncRecordTexts::outcomeTint(bool success) { return success ? Tint::Green : Tint::Red; }

QString SyncRecordTexts::age(const CloudSyncRecord& record, const QDateTime& now)
{
    return RelativeTime::pastText(record.syncTimestamp, now);
}

} // namespace wisp
