/*
 * Shortens an overlong path by opening its leading folders one after another, each relative to the
 * one before, until the remainder fits. atPath() then runs the wanted call on that remainder and
 * closes the folder, keeping the call's errno.
 */
#include "util/LongPaths.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace wisp::longpaths {

namespace {

// Closes what splitPath() opened, keeping errno.
void release(int folder)
{
    if (folder >= 0) {
        const int saved = errno;
        ::close(folder);
        errno = saved;
    }
}

} // namespace

int splitPath(const QByteArray& path, QByteArray& rest)
{
    rest = path;
    int folder = AT_FDCWD;
    while (rest.size() >= PATH_MAX) {
        // The longest start that ends at a slash and is within the limit.
        const qsizetype slash = rest.lastIndexOf('/', PATH_MAX - 2);
        // With no slash in reach, or just the leading one, there is no folder part to open and
        // splitting cannot go on.
        if (slash <= 0) {
            release(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        const int next = ::openat(folder, rest.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        release(folder);
        if (next < 0)
            return -1;
        folder = next;
        qsizetype from = slash;
        // A remainder starting with a slash would be absolute and make openat() ignore the folder.
        // When nothing follows the slashes, "." names the folder itself.
        while (from < rest.size() && rest[from] == '/')
            ++from;
        rest = from < rest.size() ? rest.mid(from) : QByteArrayLiteral(".");
    }
    return folder;
}

namespace {

// `call(folder, name)` on `path`, where splitPath() puts it.
template <typename Call>
auto atPath(const QByteArray& path, Call call) -> decltype(call(AT_FDCWD, ""))
{
    QByteArray rest;
    const int folder = splitPath(path, rest);
    // AT_FDCWD is negative too, so the test is for exactly -1 and not for any negative value.
    if (folder == -1)
        return -1;
    const auto result = call(folder, rest.constData());
    release(folder == AT_FDCWD ? -1 : folder);
    return result;
}

} // namespace

int open(const QByteArray& path, int flags, mode_t mode)
{
    return atPath(path, [&](int folder, const char* name) { return ::openat(folder, name, flags, mode); });
}

int stat(const QByteArray& path, struct stat* status, bool follow)
{
    return atPath(path, [&](int folder, const char* name) {
        return ::fstatat(folder, name, status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
    });
}

ssize_t readLink(const QByteArray& path, char* buffer, size_t size)
{
    return atPath(path, [&](int folder, const char* name) { return ::readlinkat(folder, name, buffer, size); });
}

DIR* openFolder(const char* path)
{
    const int fd = open(QByteArray(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    // On success the stream owns the descriptor and closedir() closes it; on failure it still has
    // to be closed here.
    if (!dir)
        release(fd);
    return dir;
}

} // namespace wisp::longpaths
