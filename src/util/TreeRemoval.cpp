#include "util/TreeRemoval.h"

#include "util/FileNameBytes.h"
#include "util/LongPaths.h"

#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wisp {

namespace {

// Folders the walk keeps open at once; one closed above them is opened again
// (through "..") once the walk comes back to it.
constexpr size_t kOpenFolders = 16;

struct Level {
    QByteArray name;         // in the folder above
    DIR* dir = nullptr;      // null while closed
    QSet<QByteArray> kept;   // names in it that could not be removed, when it was opened again
};

class Removal {
public:
    int firstError = 0;

    void failed(int err)
    {
        if (err != 0 && err != ENOENT && firstError == 0)
            firstError = err;
    }

    // Removes `name` in `parent` and all below it.
    void remove(int parent, const QByteArray& name)
    {
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            // Not a folder, or one that cannot be read (it may be empty,
            // and its removal's error says why it stays).
            if (err == ENOTDIR || err == ELOOP) {
                if (::unlinkat(parent, name.constData(), 0) != 0)
                    failed(errno);
            } else if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0) {
                failed(errno);
            }
            return;
        }
        m_levels.push_back({name, dir, {}});
        while (!m_levels.empty())
            step(parent);
    }

private:
    // One item of the deepest folder, or that folder itself once it is empty.
    void step(int top)
    {
        Level& level = m_levels.back();
        const int fd = ::dirfd(level.dir);
        errno = 0;
        const struct dirent* item = ::readdir(level.dir);
        if (!item) {
            failed(errno);
            leave(top);
            return;
        }
        const QByteArray name(item->d_name);
        if (name == "." || name == ".." || level.kept.contains(name))
            return;
        bool folder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return; // gone
            folder = S_ISDIR(st.st_mode);
        }
        if (!folder) {
            if (::unlinkat(fd, name.constData(), 0) != 0) {
                failed(errno);
                level.kept.insert(name);
            }
            return;
        }
        const int childFd = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* child = childFd >= 0 ? ::fdopendir(childFd) : nullptr;
        if (!child) {
            if (childFd >= 0)
                ::close(childFd);
            if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0) {
                failed(errno);
                level.kept.insert(name);
            }
            return;
        }
        // The open folders are the deepest ones: the shallowest of them goes.
        if (m_levels.size() - m_firstOpen >= kOpenFolders) {
            ::closedir(m_levels[m_firstOpen].dir);
            m_levels[m_firstOpen].dir = nullptr;
            ++m_firstOpen;
        }
        m_levels.push_back({name, child, {}});
    }

    // The deepest folder is empty (or holds only what could not go): removes
    // it from the folder above, opening that one again when it was closed.
    void leave(int top)
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        int parent = top;
        if (!m_levels.empty()) {
            Level& above = m_levels.back();
            if (!above.dir) {
                m_firstOpen = m_levels.size() - 1;
                const int fd = ::openat(::dirfd(done.dir), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                above.dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
                if (!above.dir) {
                    failed(errno);
                    if (fd >= 0)
                        ::close(fd);
                    ::closedir(done.dir);
                    closeAll();
                    return;
                }
            }
            parent = ::dirfd(above.dir);
        }
        ::closedir(done.dir);
        if (::unlinkat(parent, done.name.constData(), AT_REMOVEDIR) != 0) {
            failed(errno);
            if (!m_levels.empty())
                m_levels.back().kept.insert(done.name);
        }
    }

    void closeAll()
    {
        for (Level& level : m_levels)
            if (level.dir)
                ::closedir(level.dir);
        m_levels.clear();
        m_firstOpen = 0;
    }

    std::vector<Level> m_levels;
    // Levels from here down are open, those above closed.
    size_t m_firstOpen = 0;
};

} // namespace

bool removeTree(const QString& path, int* errorNumber)
{
    QByteArray native = fileNameBytes(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct stat st;
    if (longpaths::stat(native, &st, /*follow=*/false) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return true;
        if (errorNumber)
            *errorNumber = err;
        return false;
    }
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parentPath = slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/")
                                                                                    : native.left(slash);
    const int parent = longpaths::open(parentPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Removal removal;
    if (parent < 0) {
        removal.failed(errno);
    } else {
        removal.remove(parent, native.mid(slash + 1));
        ::close(parent);
    }
    if (removal.firstError != 0 && errorNumber)
        *errorNumber = removal.firstError;
    return removal.firstError == 0;
}

} // namespace wisp
