#pragma once

#include <QString>

namespace wisp {

// Removes `path` and everything below it, never following a link (a link is
// removed, not what it leads to). Names are FileNameBytes texts, so names that
// are not UTF-8 go too. A tree of any depth the system can name is removed
// with a bounded number of open folders (an archive may hold thousands of
// levels, more than the process may keep open). A path that does not exist
// counts as removed. False when something could not be removed; `errorNumber`
// then receives the first system error.
bool removeTree(const QString& path, int* errorNumber = nullptr);

} // namespace wisp
