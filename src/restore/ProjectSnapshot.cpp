/*
 * Turns a backup record into a snapshot that can be restored, and words its age for display.
 * Description and version are read out of the archive's file name, so a renamed archive can change
 * them.
 */
#include "restore/ProjectSnapshot.h"

#include "backup/ArchiveNaming.h"
#include "store/CountedText.h"
#include "util/Clock.h"
#include "util/ElapsedTime.h"

namespace wisp {

ProjectSnapshot ProjectSnapshot::fromRecord(const BackupRecord& record)
{
    ProjectSnapshot s;
    // New at each call: two snapshots of the same record have different ids.
    s.id = QUuid::createUuid();
    s.projectName = record.projectName;
    s.sourcePath = record.sourcePath;
    s.backupPath = record.backupPath;
    s.timestamp = record.timestamp;
    s.fileSize = record.fileSize;
    s.description = ArchiveNaming::descriptionFromFileName(record.backupPath);
    s.version = ArchiveNaming::versionFromFileName(record.backupPath);
    s.archiveLayout = record.archiveLayout;
    return s;
}

QString ProjectSnapshot::relativeTimeString() const
{
    static const AgoKeys keys{QStringLiteral("rollback_time_just_now"), QStringLiteral("rollback_time_minutes_ago"),
                              QStringLiteral("rollback_time_hours_ago"), QStringLiteral("rollback_time_days_ago")};
    return agoText(keys, elapsed::secondsBetween(timestamp, Clock::now()));
}

} // namespace wisp
