#pragma once

// The folders one extraction writes into (not part of the public interface).

#include <QByteArray>
#include <QSet>

#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace wisp::zipsupport {

// The folders below an extraction's destination: made one level after
// another from the top (never by recursion, however deep a name goes), and
// only as real folders (a link or a file in the way fails). The dates and
// modes of folder entries are noted and set once every entry is written: a
// folder's date moves with each item written into it.
// One per lane; not shared between threads.
class ZipOutputFolders {
public:
    // Folders below `destination`: an absolute path without a trailing
    // slash, of a folder that exists.
    explicit ZipOutputFolders(const QByteArray& destination = {});
    // Folders below `destination` from now on: what was made is forgotten,
    // the notes are kept.
    void setDestination(const QByteArray& destination);

    // 0 when an item at `relative` (below the destination) is one the file
    // system can hold: no part of its name longer than a file name may be,
    // its whole path within the system's limit; ENAMETOOLONG when not.
    int checkName(const QByteArray& relative) const;

    // Makes `relative` ("" is the destination itself) a real folder, and
    // each missing folder above it. 0 when done; else the failure's errno
    // (ENOTDIR for a file in the way, ELOOP for a link, ENAMETOOLONG for a
    // name checkName() refuses, before anything is made).
    int make(const QByteArray& relative);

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
    void finish() const;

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

    QByteArray full(const QByteArray& relative) const;

    QByteArray m_destination;
    QSet<QByteArray> m_made; // relative folders known to be real folders
    std::vector<Note> m_notes;
};

} // namespace wisp::zipsupport
