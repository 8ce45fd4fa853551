#pragma once

#include "backup/BackupConfiguration.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace wisp {

// Archive file names: the project's naming pattern with the tokens
// "{ProjectName}", "{Date}", "{Time}" and "{Description}" filled in, made safe
// for a file name and given the ".zip" suffix.
class ArchiveNaming {
public:
    // Longest file name most Linux file systems accept, in bytes.
    static constexpr int MaxFileNameBytes = 255;

    // `now` is read in its own time zone (one moment for date and time).
    // When the name would exceed `maxBytes` (UTF-8), the description is
    // shortened at a character boundary, just enough; a name too long without
    // any description is returned as it is.
    static QString fileName(const QString& projectName, const BackupConfiguration& config,
                            const std::optional<QString>& description, const std::optional<QString>& version,
                            const QDateTime& now, int maxBytes = MaxFileNameBytes);

    // "Name.zip" -> "Name (2).zip" for copy number 2 (the suffix's own letter
    // case kept); copy number 1 is the name itself.
    static QString withCopyNumber(const QString& fileName, int copyNumber);

    // The steps after the tokens: the nine forbidden characters become "_",
    // runs of "_" become one, one trailing "_" goes, ".zip" is added unless
    // present in any letter case.
    static QString sanitized(const QString& name);

    // ---- reading a name back (the archive's file name, or a path to it)
    // What follows the last " v" in the text before the first "_", trimmed
    // of horizontal white space; none when nothing is left.
    static std::optional<QString> versionFromFileName(const QString& fileNameOrPath);
    // The text after the third "_", without ".zip"; none when empty.
    // Both ignore the " (n)" that tells a second archive of the same name
    // from the first.
    static std::optional<QString> descriptionFromFileName(const QString& fileNameOrPath);
};

} // namespace wisp
