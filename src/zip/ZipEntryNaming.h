#pragma once

// How an archive entry's name is read: which of its backslashes separate
// folders, where the entry is written and what kind of entry it is (not part
// of the public interface). Extraction on any number of lanes, the listing,
// the password check, the payload size and appending all go by it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace wisp::zipsupport {

class ZipEntryIndex;

// Whether names made on `host` (the high byte of an entry's "version made
// by") separate folders with backslashes: MS-DOS and OS/2 FAT (0), OS/2 HPFS
// (6), Windows NTFS (10, and 11 as Info-ZIP numbers it) and VFAT (14).
// Everywhere else, UNIX (3) and macOS (19) among them, a backslash is a
// character of the name like any other.
bool backslashSeparatesFolders(quint8 host);

// `name` made relative and safe as unzip -^ makes it: split at every slash
// (and every backslash when `backslashSeparates`), empty, "." and ".."
// segments dropped where a folder follows them (never resolved: "a/../b" is
// "a/b"), a last segment "." or ".." written as "_" or "__" ("a/.." is
// "a/__"). Empty when nothing is left to write ("", "/", "./").
QString cleanedPath(const QString& name, bool backslashSeparates);
// The same for name bytes, split at slashes only.
QByteArray cleanedPath(const QByteArray& name);

// Name bytes in a form every reading of them agrees on, whatever character
// set they were decoded from: cut at the first NUL byte (where every reader's
// name ends), each run of bytes that are not printable ASCII folded into one
// byte 0x80, and each backslash a slash when `backslashSeparates`.
QByteArray foldedName(QByteArrayView name, bool backslashSeparates);

enum class EntryKind { File, Folder, Link };

// One entry's name as it is read.
struct EntryName {
    QString decoded; // the name as stored, decoded (before cleaning)
    // Where it is written, relative to the destination: the cleaned name.
    // Empty for a folder entry naming the destination itself ("./"), and for
    // any other entry whose name leaves nothing to write (an empty name,
    // "/"), which is left out as unzip leaves it out.
    QString path;
    EntryKind kind = EntryKind::File;
    bool isMacResource = false; // a copy macOS adds ("__MACOSX/..."), left out

    bool isDirectory() const { return kind == EntryKind::Folder; }
    bool isLink() const { return kind == EntryKind::Link; }
};

// The names of one archive's entries, from its central directory alone: the
// very bytes a record stores (or the UTF-8 name of a Unicode Path field that
// vouches for them), never the library's reading of them, which folds
// Unicode forms together and turns backslashes into slashes.
// A backslash separates folders, and a name ending in one is a folder, only
// in an entry made on a host that separates folders with backslashes; in any
// other it is a character, and a name ending in one is a file. A name whose
// bytes are not UTF-8 is read in the MS-DOS code page in an entry made on
// such a host, and is its very bytes (a FileNameBytes text) in any other.
// An entry is a folder when its name ends in a folder separator, or when its
// attributes say so (a UNIX mode, or an MS-DOS attribute); a link when a UNIX
// mode says so. Read-only once made: the lanes of an extraction share it.
class ZipEntryNaming {
public:
    ZipEntryNaming() = default;
    explicit ZipEntryNaming(std::shared_ptr<const ZipEntryIndex> index);
    ~ZipEntryNaming();
    ZipEntryNaming(const ZipEntryNaming&);
    ZipEntryNaming& operator=(const ZipEntryNaming&);

    // The name of entry `number` (from 0, in archive order).
    EntryName name(qint64 number) const;
    EntryKind kind(qint64 number) const;
    // The key extraction lanes share entries out by (see laneKey): entries
    // written to one path have one key.
    QByteArray laneKey(qint64 number) const;

private:
    std::shared_ptr<const ZipEntryIndex> m_index;
};

} // namespace wisp::zipsupport
