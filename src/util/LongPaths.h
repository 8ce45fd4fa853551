#pragma once

// System calls on paths of any length. The kernel refuses a path of
// PATH_MAX bytes or more (ENAMETOOLONG) even where every name in it is
// short, and a folder tree can go deeper than that; these calls take such a
// path a part at a time (each part opened as a folder, the rest looked up
// from there), which the kernel resolves as it would the whole path: links
// on the way are followed, and the last name is followed or not as the call
// it stands for would. A path within the limit goes to the call itself.

#include <QByteArray>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace wisp::longpaths {

// open(2).
int open(const QByteArray& path, int flags, mode_t mode = 0);
// stat(2), or lstat(2) when not `follow`.
int stat(const QByteArray& path, struct stat* status, bool follow = true);
// readlink(2).
ssize_t readLink(const QByteArray& path, char* buffer, size_t size);
// opendir(3).
DIR* openFolder(const char* path);

// Where a call on `path` can be made: AT_FDCWD with `rest` the path itself
// when it is within the limit, else an open folder (the caller closes it; -1
// with errno set when a part cannot be opened) with `rest` the part below it.
int splitPath(const QByteArray& path, QByteArray& rest);

} // namespace wisp::longpaths
