#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// When did anything in a project folder last change? A bounded walk of the
// folder that looks only at modification times.
//
// The result is the latest modification time of the folder itself and of the
// files examined (a directory's own time never counts, except the folder's).
// The walk examines at most `maxFiles` entries (directories, skipped ones and
// files of other extensions included), entries down to `maxDepth` levels
// (entries directly inside the folder are level 1), never enters the folders
// of `skippedScanDirectories()`, never looks at hidden entries (names that
// begin with "."), and never follows symbolic links: a link is examined as an
// entry of its own, with the link's own time. With `extensions` present and
// not empty, only files whose lower-cased extension is in the set count.
//
// Absent when nothing gave a time (a missing or unreadable folder). Errors are
// swallowed. Runs on the caller's thread; safe on any thread.
std::optional<QDateTime> latestModificationDate(const QString& folder, int maxDepth, int maxFiles,
                                                const std::optional<QSet<QString>>& extensions = std::nullopt);

// Directory names the walk never enters (exact, case-sensitive match):
// dependency and build output trees and version-control metadata.
const QSet<QString>& skippedScanDirectories();

// Lower-case extensions, without dots, of source and project files, in a fixed order.
const QStringList& sourceFileExtensions();
// The same as a set, as the scan's `extensions` argument takes it.
const QSet<QString>& sourceFileExtensionSet();

// The bounds every caller of the scan uses.
inline constexpr int kChangeScanMaxDepth = 4;
inline constexpr int kChangeScanMaxFiles = 6000;

} // namespace wisp
