#pragma once

#include "store/Entities.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wisp {

// The projects a scheduled run may back up: those whose name is one of
// `priorityProjects` (exact, case-sensitive), in input order. Projects without
// a name never pass, and an empty list selects no project at all.
QList<ProjectPtr> filterPriorityProjects(const QList<ProjectPtr>& projects, const QStringList& priorityProjects);

// The scheduled names after a project was renamed from `oldName` to
// `newName`: the old name gives way to the new one in its place, or, while
// another project still carries the old name, the new one joins right after
// it. A name never appears twice. Nothing when the list does not change.
std::optional<QStringList> renamedPriorityProjects(const QStringList& priorityProjects, const QString& oldName,
                                                   const QString& newName, bool oldNameStillCarried);

// The latest change in a folder, as latestModificationDate() finds it.
using ChangeScanFunction = std::function<std::optional<QDateTime>(
    const QString& folder, int maxDepth, int maxFiles, const std::optional<QSet<QString>>& extensions)>;

// The projects changed since their last backup, in input order. A project
// without a path never passes; one never backed up passes without a scan.
// Otherwise something in its folder must be strictly newer than the last
// backup plus one second: first the source files (depth 4, at most 6000
// entries), then, when they show nothing newer, any file (depth 3, at most
// 3000 entries). `scan` empty: latestModificationDate().
QList<ProjectPtr> filterChangedProjects(const QList<ProjectPtr>& projects, const ChangeScanFunction& scan = {});

} // namespace wisp
