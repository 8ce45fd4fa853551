/*
 * Turns the cause of a failed extraction into one localised text, and finds the entry's name again
 * inside such a text. damagedAt() and failedAt() build the texts that hold a name, for
 * ofExtraction() and everyText() alike; nameIn() then uses the list from everyText() as its
 * patterns. A new text with a name therefore has to join everyText(), or nameIn() will not
 * recognise it.
 */
#include "restore/RestoreFailureText.h"

#include "restore/RollbackError.h"
#include "store/LanguageManager.h"
#include "util/FileNameBytes.h"
#include "util/SafeFormatter.h"

namespace wisp::RestoreFailureText {

namespace {

QString damagedAt(const QString& entry)
{
    return format(localized(QStringLiteral("restore_archive_damaged_entry")), inlineFileName(entry));
}

QString failedAt(const QString& entry)
{
    return format(localized(QStringLiteral("restore_entry_failed")), inlineFileName(entry));
}

} // namespace

QString ofExtraction(const RestoreArchiveAccess::Failure& failure)
{
    using Cause = RestoreArchiveAccess::FailureCause;
    switch (failure.cause) {
    case Cause::PasswordRefused:
        return localized(QStringLiteral("restore_password_wrong"));
    case Cause::ArchiveMissing:
        return errorDescription(RollbackError::backupFileNotFound);
    case Cause::ArchiveDamaged:
        return failure.entry.isEmpty() ? localized(QStringLiteral("restore_archive_damaged"))
                                       : damagedAt(failure.entry);
    case Cause::EntryFailed:
        // No text without a name is needed here: explain() gives this cause only with an entry
        // that isn't empty.
        return failedAt(failure.entry);
    case Cause::Unknown:
        break;
    }
    // Unknown ends here, the one cause for which tellsWhy() is false.
    return localized(QStringLiteral("restore_extraction_failed"));
}

bool tellsWhy(const RestoreArchiveAccess::Failure& failure)
{
    return failure.cause != RestoreArchiveAccess::FailureCause::Unknown;
}

QStringList everyText()
{
    QStringList texts;
    for (RollbackError error : {RollbackError::folderNotFound, RollbackError::backupFileNotFound,
                                RollbackError::extractionFailed, RollbackError::permissionDenied,
                                RollbackError::safetyBackupFailed})
        texts << errorDescription(error);
    for (const char* key : {"restore_extraction_failed", "restore_password_wrong", "restore_archive_damaged",
                            "rollback_validation_failed"})
        texts << localized(QLatin1String(key));
    // Letters of a middling width: wider scripts fit fewer characters in a
    // file name's 255 bytes.
    texts << damagedAt(QString(255, QLatin1Char('n'))) << failedAt(QString(255, QLatin1Char('n')));
    return texts;
}

std::optional<NamePlace> nameIn(const QString& text)
{
    // The name everyText() puts in the texts that hold one, standing for any
    // name: where it stands in one of them, the text holds its name.
    const QString name(255, QLatin1Char('n'));
    for (const QString& pattern : everyText()) {
        const qsizetype at = pattern.indexOf(name);
        if (at < 0)
            continue;
        const QStringView before = QStringView(pattern).left(at);
        const QStringView after = QStringView(pattern).mid(at + name.size());
        // The strict comparison asks for a name of at least one character and keeps the two ends
        // from overlapping. With "Entry " (6) before and " is damaged." (12) after, "Entry a.txt
        // is damaged." has 23 characters, more than 18, which gives start 6 and length 5.
        if (text.size() > before.size() + after.size() && text.startsWith(before) && text.endsWith(after))
            return NamePlace{before.size(), text.size() - before.size() - after.size()};
    }
    return std::nullopt;
}

} // namespace wisp::RestoreFailureText
