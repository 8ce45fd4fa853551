#pragma once

// How an archive entry's name is read: which of its backslashes separate
// folders, where the entry is written and whether it is a folder (not part of
// the public interface). Extraction on any number of lanes, the listing, the
// password check and the payload size all go by it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct archive_entry;

namespace wisp::zipsupport {

class ZipEntryIndex;

// Whether names made on `host` (the high byte of an entry's "version made
// by") separate folders with backslashes: MS-DOS and OS/2 FAT (0), OS/2 HPFS
// (6), Windows NTFS (10, and 11 as Info-ZIP numbers it) and VFAT (14).
// Everywhere else, UNIX (3) and macOS (19) among them, a backslash is a
// character of the name like any other.
bool backslashSeparatesFolders(quint8 host);

// `name` made relative and safe: split at every slash (and every backslash
// when `backslashSeparates`), empty and "." segments dropped, ".." segments
// resolved (".." at the top vanishes).
QString cleanedPath(const QString& name, bool backslashSeparates);
// The same for name bytes, split at slashes only.
QByteArray cleanedPath(const QByteArray& name);

// Name bytes in a form every reading of them agrees on, whatever character
// set they were decoded from: cut at the first NUL byte (where every reader's
// name ends), each run of bytes that are not printable ASCII folded into one
// byte 0x80, and each backslash a slash when `backslashSeparates`.
QByteArray foldedName(QByteArrayView name, bool backslashSeparates);

// One entry's name as it is read.
struct EntryName {
    QString decoded;  // the name as stored, decoded (before cleaning)
    // Where it is written, relative to the destination: the cleaned name, or
    // the entry's number for a file whose name cleans to nothing; empty for a
    // folder entry naming the destination itself ("./").
    QString path;
    bool isDirectory = false;
    bool isMacResource = false; // a copy macOS adds ("__MACOSX/..."), left out
    bool fromDirectory = false; // taken from the central directory: the library's differs
};

// The names of one archive's entries. An entry whose archive says it was made
// on a host that separates folders with backslashes (or whose host is not
// known: no index, or a name the library read otherwise than the central
// directory stores it) is read as the library reads it, each backslash a
// folder separator and a name ending in one a folder. Any other entry keeps
// every backslash of its name as a character, and a name ending in one is a
// file: its name is taken from the central directory, since the library
// turns the backslashes of a name without a slash into slashes and takes
// such a name ending in one for a folder. So that it reads the entry as it
// was made (its type from its mode, its data), the library is shown that
// entry's local header with an underscore in place of each backslash.
// A name whose bytes are not UTF-8 follows the same line: in an entry made
// on such a host (or one not known) it is read in the MS-DOS code page, in
// any other it is its very bytes (a FileNameBytes text).
// Read-only once made: the lanes of an extraction share it.
class ZipEntryNaming {
public:
    // No index: every entry as the library reads it.
    ZipEntryNaming() = default;
    // For the archive at `path` whose entry list is `index`; reads the local
    // headers of the entries whose names keep a backslash.
    ZipEntryNaming(std::shared_ptr<const ZipEntryIndex> index, const QString& path);
    ~ZipEntryNaming();
    ZipEntryNaming(ZipEntryNaming&&) noexcept;
    ZipEntryNaming& operator=(ZipEntryNaming&&) noexcept;
    // The naming of the archive at `path`, its entry list read for it (none
    // when it cannot be read).
    static ZipEntryNaming ofArchive(const QString& path);

    // The name of the entry the library read as `entry`, the `number`-th
    // (from 0) in archive order.
    EntryName name(struct archive_entry* entry, qint64 number) const;
    // Where entry `number` is written, as its central record names it: for
    // an entry the library cannot read. Empty when not known.
    QString storedPath(qint64 number) const;

    // Whether the library is shown other bytes than the file holds.
    bool showsOtherBytes() const { return !m_shown.empty(); }
    // Puts what the library is shown over `size` bytes read from the
    // archive file at `offset`.
    void overlay(quint64 offset, char* bytes, size_t size) const;

private:
    struct Shown {
        quint64 offset = 0; // of a local header's name in the file
        QByteArray bytes;   // what the library is shown there
    };
    std::shared_ptr<const ZipEntryIndex> m_index;
    std::vector<Shown> m_shown;       // by offset
    std::vector<bool> m_shownEntries; // by entry number: its local name is shown otherwise
};

} // namespace wisp::zipsupport
