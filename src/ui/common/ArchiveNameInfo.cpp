/*
 * Splits an archive path into its file name and what ArchiveNaming reads from that name; the
 * folders play no part.
 */
#include "ui/common/ArchiveNameInfo.h"

#include "backup/ArchiveNaming.h"

#include <QFileInfo>

namespace wisp {

ArchiveNameInfo ArchiveNameInfo::fromPath(const QString& archivePath)
{
    ArchiveNameInfo info;
    info.fileName = QFileInfo(archivePath).fileName();
    info.version = ArchiveNaming::versionFromFileName(info.fileName);
    info.description = ArchiveNaming::descriptionFromFileName(info.fileName);
    return info;
}

} // namespace wisp
