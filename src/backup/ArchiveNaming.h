#pragma once

#include "backup/BackupConfiguration.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace wisp {

// Archive file names: the project's naming pattern with the tokens
// "{ProjectName}", "{Date}", "{Time}" and "{Description}" filled in, made safe
// for a file name and given the ".zip" suffix.
class ArchiveNaming {
public:
    // Longest file name most Linux file systems accept, in bytes.
    static constexpr int MaxFileNameBytes = 255;

    // A file name made of a project name and a description, either of them
    // possibly shortened by fitted().
    using Builder = std::function<QString(const QString& projectName, const QString& description)>;

    // What `build` makes of `projectName` and `description`, with copy
    // number `copyNumber` (withCopyNumber), byte for byte when that takes at
    // most `maxBytes` of UTF-8. A longer name is shortened:
    //  - when it fits without a description, the description alone, just
    //    enough;
    //  - else the project name as well, to shortenedProjectName(): as long
    //    as the name without a description (and copy number) keeps within
    //    three quarters of `maxBytes`, so every archive of the project starts
    //    alike (and sorts by its date), whatever its description; the
    //    description then gets what is left.
    // Cuts fall between characters as a reader sees them. When the name
    // cannot fit even so (the pattern's own text is too long), it comes back
    // whole, longer than `maxBytes`.
    static QString fitted(const Builder& build, const QString& projectName, const QString& description,
                          int maxBytes, int copyNumber = 1);

    // A shortened project name: the start of `projectName` that `cut` says
    // (trailing blanks dropped), "…" (U+2026) and the first eight hexadecimal
    // digits of the SHA-256 of the whole name (UTF-8), so that two long
    // names with the same start still give different archive names.
    static QString shortenedProjectName(const QString& projectName, const QString& cut);

    // `now` is read in its own time zone (one moment for date and time).
    // Fitted to `maxBytes` as fitted() says; a shortened project name keeps
    // the " v<version>" after it whole.
    static QString fileName(const QString& projectName, const BackupConfiguration& config,
                            const std::optional<QString>& description, const std::optional<QString>& version,
                            const QDateTime& now, int maxBytes = MaxFileNameBytes, int copyNumber = 1);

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
