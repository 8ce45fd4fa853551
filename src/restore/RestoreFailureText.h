#pragma once

#include "restore/RestoreArchiveAccess.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// The texts a failed restore gives its window, its record and its
// notification, in the current UI language. A name inside a text is shown
// on one line (inlineFileName).
namespace RestoreFailureText {

// Why the extraction failed: the password, a missing or damaged archive
// (naming the damaged entry when it is known), an entry that could not be
// written (named as the archive's listing shows it), else the plain
// "restore_extraction_failed" text.
QString ofExtraction(const RestoreArchiveAccess::Failure& failure);
// Whether ofExtraction() says more than that the extraction failed.
bool tellsWhy(const RestoreArchiveAccess::Failure& failure);

// Every text a restore from the restore window can end with, a name of 255
// characters (as long as a file name gets) standing for any name one holds:
// the room the window keeps for the failure, in which a longer name (a path
// through folders) is shown shortened.
QStringList everyText();

// Where the name is in `text`, a text of the kinds above that names one:
// its first character and its length. None for a text that names nothing
// (or one in another language than the current).
struct NamePlace {
    qsizetype start = 0;
    qsizetype length = 0;
};
std::optional<NamePlace> nameIn(const QString& text);

} // namespace RestoreFailureText

} // namespace wisp
