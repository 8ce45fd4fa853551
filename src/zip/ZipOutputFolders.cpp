#include "zip/ZipOutputFolders.h"

#include "util/LogLine.h"
#include "zip/ZipSupport.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

constexpr quint8 kUnixHost = 3;

} // namespace

ZipOutputFolders::ZipOutputFolders(const QByteArray& destination)
{
    setDestination(destination);
}

void ZipOutputFolders::setDestination(const QByteArray& destination)
{
    m_destination = destination;
    m_made.clear();
    m_made.insert(QByteArray());
}

QByteArray ZipOutputFolders::full(const QByteArray& relative) const
{
    return relative.isEmpty() ? m_destination : m_destination + '/' + relative;
}

int ZipOutputFolders::checkName(const QByteArray& relative) const
{
    // The whole path, its terminating NUL counted.
    if (m_destination.size() + 1 + relative.size() + 1 > PATH_MAX)
        return ENAMETOOLONG;
    qsizetype from = 0;
    while (from < relative.size()) {
        qsizetype slash = relative.indexOf('/', from);
        if (slash < 0)
            slash = relative.size();
        if (slash - from > NAME_MAX)
            return ENAMETOOLONG;
        from = slash + 1;
    }
    return 0;
}

int ZipOutputFolders::make(const QByteArray& relative)
{
    if (m_made.contains(relative))
        return 0;
    if (const int err = checkName(relative))
        return err;
    // The deepest folder above it known to be there, then each one below.
    qsizetype known = relative.lastIndexOf('/');
    while (known > 0 && !m_made.contains(relative.left(known)))
        known = relative.lastIndexOf('/', known - 1);
    qsizetype from = known < 0 ? 0 : known + 1;
    while (from <= relative.size()) {
        qsizetype slash = relative.indexOf('/', from);
        if (slash < 0)
            slash = relative.size();
        const QByteArray folder = relative.left(slash);
        const QByteArray path = full(folder);
        struct stat st;
        int err = 0;
        if (::lstat(path.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                err = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        } else if (::mkdir(path.constData(), 0777) != 0) {
            err = errno;
            if (err == EEXIST && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                err = 0;
        }
        if (err != 0)
            return err;
        m_made.insert(folder);
        from = slash + 1;
    }
    return 0;
}

void ZipOutputFolders::note(const QByteArray& relative, std::optional<struct timespec> modified,
                            std::optional<mode_t> mode)
{
    m_notes.push_back({relative, modified, mode});
}

void ZipOutputFolders::takeNotes(ZipOutputFolders& other)
{
    m_notes.insert(m_notes.end(), std::make_move_iterator(other.m_notes.begin()),
                   std::make_move_iterator(other.m_notes.end()));
    other.m_notes.clear();
}

void ZipOutputFolders::finish() const
{
    for (const Note& note : m_notes) {
        const QByteArray path = full(note.relative);
        // Through the folder itself, never through a link put in its place.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            logLine(QStringLiteral("[ZipTool] Set attributes failed for directory: %1.").arg(fromFs(path)));
            continue;
        }
        if (note.mode && ::fchmod(fd, ((*note.mode & 0777) | 0700) & ~mode_t(processUmask())) != 0)
            logLine(QStringLiteral("[ZipTool] Failed to set attributes - whilst setting permissions"));
        if (note.modified) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, *note.modified};
            if (::futimens(fd, times) != 0) {
                const int err = errno;
                logLine(QStringLiteral("[ZipTool] Set attributes failed for directory: %1.").arg(fromFs(path)));
                logLine(QStringLiteral("[ZipTool] Error setting directory file modification date attribute: %1")
                            .arg(errnoText(err)));
            }
        }
        ::close(fd);
    }
}

std::optional<mode_t> ZipOutputFolders::storedMode(quint8 host, quint32 externalAttributes)
{
    const mode_t mode = mode_t(externalAttributes >> 16);
    if (host != kUnixHost || mode == 0)
        return std::nullopt;
    return mode & 07777;
}

} // namespace wisp::zipsupport
