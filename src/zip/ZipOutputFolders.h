#pragma once

// The folders one extraction writes into (not part of the public interface).

#include "zip/ZipHeldFolders.h"

#include <QByteArray>

#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace wisp::zipsupport {

// The folders below an extraction's destination, reached one level after
// another from the destination's own open folder (openat, mkdirat: never by
// a whole path, so however deep a name goes the system's path limit plays no
// part) and only as real folders (a link or a file in the way fails). A few
// folders recently used stay open, so the entries of one folder cost no
// look-up. The dates and modes of folder entries are noted and set once
// every entry is written: a folder's date moves with each item written into
// it. One per lane; not shared between threads.
class ZipOutputFolders {
public:
    ZipOutputFolders() = default;
    ~ZipOutputFolders();
    ZipOutputFolders(const ZipOutputFolders&) = delete;
    ZipOutputFolders& operator=(const ZipOutputFolders&) = delete;

    // Folders below `destination` (an absolute path without a trailing
    // slash, of a folder that exists) from now on; false (errno set) when it
    // cannot be opened. What was opened is forgotten, the notes are kept.
    bool setDestination(const QByteArray& destination);

    // 0 when an item at `relative` (below the destination) is one the file
    // system can hold: no part of its name longer than a file name may be;
    // ENAMETOOLONG when not.
    static int checkName(const QByteArray& relative);

    // Makes `relative` ("" is the destination itself) a real folder, and
    // each missing folder above it, and opens it: `*folder` is its
    // descriptor, owned here and valid until the next call. 0 when done;
    // else the failure's errno (ENOTDIR for a file in the way, ELOOP for a
    // link, ENAMETOOLONG for a name checkName() refuses, before anything is
    // made). Without `create`, a folder missing fails with ENOENT. The
    // descriptor only reaches names (O_PATH): searching the folder is enough.
    int open(const QByteArray& relative, int* folder, bool create = true);

    // Notes the date and the mode (its permission bits as the archive stores
    // them) of a folder entry at `relative`, for finish(). A later note of a
    // folder wins.
    void note(const QByteArray& relative, std::optional<struct timespec> modified, std::optional<mode_t> mode);
    // Takes over the notes of another (a lane's), after this one's own.
    void takeNotes(ZipOutputFolders& other);
    // Sets the noted modes and dates. A folder keeps its stored mode, with
    // owner read, write and search always, setuid, setgid and sticky never,
    // and the process's umask applied: never looser than stored. A failure
    // is logged, and the rest go on.
    void finish();

    // A folder entry's mode as the archive stores it, from its central
    // record's host and external attributes; none when the archive stores
    // no UNIX mode (an entry made on MS-DOS or Windows).
    static std::optional<mode_t> storedMode(quint8 host, quint32 externalAttributes);

private:
    struct Note {
        QByteArray relative;
        std::optional<struct timespec> modified;
        std::optional<mode_t> mode;
    };
    void closeAll();

    QByteArray m_destination;
    int m_destinationFd = -1;
    ZipHeldFolders<QByteArray> m_open{32}; // folders held open, by relative path
    std::vector<Note> m_notes;
};

} // namespace wisp::zipsupport
