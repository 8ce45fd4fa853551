/*
 * Reduces the listing of a backup's zip archive to its top-level names and keeps them with the
 * backup's record. load() builds the model only once the listing has arrived, so `done` receives
 * it complete.
 */
#include "ui/timeline/ArchivePreviewModel.h"

#include "store/LanguageManager.h"
#include "util/DateTextFormatter.h"
#include "util/FileNameBytes.h"

#include <QSet>

namespace wisp {

// Availability follows listing.ok, not the number of names: an archive listed without entries is
// available and has no names.
ArchivePreviewModel::ArchivePreviewModel(BackupRecord record, const ZipEntryNames& listing)
    : m_record(std::move(record)), m_available(listing.ok), m_names(topLevelNames(listing.names))
{
}

// The lambda holds its own copy of the record, because the caller's reference may be gone when the
// listing arrives.
void ArchivePreviewModel::load(const BackupRecord& record, QObject* context,
                               std::function<void(const ArchivePreviewModel& preview)> done)
{
    ZipTool::entryNamesAtPathAsync(record.backupPath, context,
                                   [record, done = std::move(done)](const ZipEntryNames& listing) {
                                       done(ArchivePreviewModel(record, listing));
                                   });
}

// For "a/b.txt", "a/c.txt" and "d.txt" the result is "a" and "d.txt". An entry starting with "/"
// has an empty first segment and is left out.
QStringList ArchivePreviewModel::topLevelNames(const QStringList& entryNames)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& entry : entryNames) {
        const QString first = entry.section(QLatin1Char('/'), 0, 0);
        if (!first.isEmpty() && !seen.contains(first)) {
            // Duplicates are judged by the raw segment, before inlineFileName changes how it
            // looks.
            seen.insert(first);
            // On one line: a byte outside UTF-8 shows as U+FFFD, a control
            // character as its escape.
            names.append(inlineFileName(first));
        }
    }
    return names;
}

QString ArchivePreviewModel::subtitle() const
{
    return DateTextFormatter::mediumDateShortTime(m_record.timestamp) + QStringLiteral(" - ") + m_record.projectName;
}

QString ArchivePreviewModel::unavailableText() { return localized(QStringLiteral("timeline_preview_unavailable")); }

} // namespace wisp
