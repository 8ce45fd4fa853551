/*
 * Each folder is reached from a descriptor of the one above it, so open() walks down from the
 * destination or from a held folder and makes what is missing on the way. setDestination() has to
 * succeed first, since without its descriptor open() answers EBADF. note() and takeNotes() only
 * gather attributes; finish() comes back through open(), without creating, and applies them, so it
 * belongs after the last write into the folders.
 */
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
// Folders above a name looked for among those held open.
constexpr int kAncestorsLookedFor = 4;

// A folder as a place to reach names from: searching it is enough, as in a
// path (O_PATH), and a link in its place is never followed.
int openFolderAt(int parent, const char* name)
{
    // With O_PATH, O_NOFOLLOW alone would return a descriptor of the link itself. O_DIRECTORY
    // turns that into a failure, which may read ENOTDIR just as for a file, so open() has to look
    // again to tell the two apart.
    return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

ZipOutputFolders::~ZipOutputFolders()
{
    closeAll();
}

void ZipOutputFolders::closeAll()
{
    // The held folders are keyed by relative path, so after a change of destination the same key
    // would lead into the old tree.
    m_open.clear();
    if (m_destinationFd >= 0)
        ::close(m_destinationFd);
    m_destinationFd = -1;
}

bool ZipOutputFolders::setDestination(const QByteArray& destination)
{
    closeAll();
    m_destination = destination;
    // No O_NOFOLLOW here: the destination itself may be a link to a folder, unlike the names below
    // it.
    m_destinationFd = ::open(destination.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_destinationFd >= 0;
}

int ZipOutputFolders::checkName(const QByteArray& relative)
{
    qsizetype from = 0;
    while (from < relative.size()) {
        qsizetype slash = relative.indexOf('/', from);
        if (slash < 0)
            slash = relative.size();
        // Lengths are in bytes, and a part of exactly NAME_MAX bytes passes. For "ab/cd" the parts
        // measured are 2 and 2, and the search ends with from at 6, past the size of 5.
        if (slash - from > NAME_MAX)
            return ENAMETOOLONG;
        from = slash + 1;
    }
    return 0;
}

int ZipOutputFolders::open(const QByteArray& relative, int* folder, bool create)
{
    *folder = -1;
    if (m_destinationFd < 0)
        return EBADF;
    if (relative.isEmpty()) {
        *folder = m_destinationFd;
        return 0;
    }
    if (const int held = m_open.find(relative); held >= 0) {
        *folder = held;
        return 0;
    }
    if (const int err = checkName(relative))
        return err;
    // From the deepest folder above it held open (the destination when none
    // of the nearest few is), one level after another.
    int at = m_destinationFd;
    qsizetype from = 0;
    qsizetype slash = relative.size();
    // For "a/b/c" this looks for "a/b", then "a". A hit on "a/b" sets from to 4, so only "c" is
    // left to open.
    for (int tries = 0; tries < kAncestorsLookedFor && slash > 0; ++tries) {
        slash = relative.lastIndexOf('/', slash - 1);
        if (slash <= 0)
            break;
        if (const int held = m_open.find(relative.left(slash)); held >= 0) {
            at = held;
            from = slash + 1;
            break;
        }
    }
    int walked = -1; // a folder opened on the way, closed once below it
    while (from <= relative.size()) {
        qsizetype end = relative.indexOf('/', from);
        if (end < 0)
            end = relative.size();
        const QByteArray name = relative.mid(from, end - from);
        int fd = openFolderAt(at, name.constData());
        // EEXIST counts as success because another thread or process may have made the folder in
        // between; the second open still decides whether it is a real folder.
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(at, name.constData(), 0777) == 0 || errno == EEXIST)
                fd = openFolderAt(at, name.constData());
        }
        // Kept now, as fstatat() and close() below may change errno.
        int err = errno;
        struct stat st;
        if (fd < 0 && (err == ENOTDIR || err == ELOOP))
            err = ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        // Closed only after the look-up above, which still needed it as the parent. A held folder
        // or the destination is never in walked, so neither is closed here.
        if (walked >= 0)
            ::close(walked);
        if (fd < 0)
            return err; // ELOOP for a link in the way, ENOTDIR for a file
        walked = fd;
        at = fd;
        from = end + 1;
    }
    m_open.hold(relative, walked);
    *folder = walked;
    return 0;
}

void ZipOutputFolders::note(const QByteArray& relative, std::optional<struct timespec> modified,
                            std::optional<mode_t> mode)
{
    m_notes.push_back({relative, modified, mode});
}

void ZipOutputFolders::takeNotes(ZipOutputFolders& other)
{
    // Appending keeps the order finish() relies on: notes are applied first to last, so a later
    // one overwrites an earlier one, but only in the fields it has.
    m_notes.insert(m_notes.end(), std::make_move_iterator(other.m_notes.begin()),
                   std::make_move_iterator(other.m_notes.end()));
    other.m_notes.clear();
}

void ZipOutputFolders::finish()
{
    for (const Note& note : m_notes) {
        const QString shown = fromFs(note.relative.isEmpty() ? m_destination : m_destination + '/' + note.relative);
        // Through the folder itself, never through a link put in its place.
        int place = -1;
        // An O_PATH descriptor is refused by fchmod() and futimens(), so "." is opened through it
        // for one that they take. Only this second descriptor is closed below; place stays held.
        const int fd = open(note.relative, &place, /*create=*/false) == 0
            ? ::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        if (fd < 0) {
            logLine(QStringLiteral("[ZipTool] Set attributes failed for directory: %1.").arg(shown));
            continue;
        }
        // A stored 01775 under umask 022 becomes 0775 without the sticky bit, then 0755.
        if (note.mode && ::fchmod(fd, ((*note.mode & 0777) | 0700) & ~mode_t(processUmask())) != 0)
            logLine(QStringLiteral("[ZipTool] Failed to set attributes - whilst setting permissions"));
        if (note.modified) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, *note.modified};
            if (::futimens(fd, times) != 0) {
                const int err = errno;
                logLine(QStringLiteral("[ZipTool] Set attributes failed for directory: %1.").arg(shown));
                logLine(QStringLiteral("[ZipTool] Error setting directory file modification date attribute: %1")
                            .arg(errnoText(err)));
            }
        }
        ::close(fd);
    }
}

std::optional<mode_t> ZipOutputFolders::storedMode(quint8 host, quint32 externalAttributes)
{
    // The UNIX mode sits in the upper 16 bits: 0x41ED0000 gives 040755, and the mask below drops
    // the file type, leaving 0755.
    const mode_t mode = mode_t(externalAttributes >> 16);
    if (host != kUnixHost || mode == 0)
        return std::nullopt;
    return mode & 07777;
}

} // namespace wisp::zipsupport
