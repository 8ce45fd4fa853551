#pragma once

#include "backup/BackupRecord.h"
#include "zip/ZipTool.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace wisp {

// What the archive preview window shows of one backup: its date and project,
// and the names at the top of the archive, or a line saying they cannot be
// shown.
class ArchivePreviewModel {
public:
    ArchivePreviewModel(BackupRecord record, const ZipEntryNames& listing);

    // Lists the record's archive on a thread-pool thread (its headers only:
    // nothing is extracted or written) and hands the model to `done` on
    // `context`'s thread, unless `context` is gone by then.
    static void load(const BackupRecord& record, QObject* context,
                     std::function<void(const ArchivePreviewModel& preview)> done);

    // The first path segment of each entry, once each, in archive order.
    static QStringList topLevelNames(const QStringList& entryNames);

    const BackupRecord& record() const { return m_record; }
    // "<medium date, short time> - <project>".
    QString subtitle() const;
    // False when the archive could not be listed (none, missing, unreadable,
    // not a zip archive).
    bool isAvailable() const { return m_available; }
    const QStringList& names() const { return m_names; }
    // The text of "timeline_preview_unavailable".
    static QString unavailableText();

private:
    BackupRecord m_record;
    bool m_available = false;
    QStringList m_names;
};

} // namespace wisp
