#pragma once

// What an entry's central record says of its data and attributes (not part
// of the public interface). Every reader of an entry goes by these and by
// nothing its local header says.

#include "zip/ZipCentralDirectory.h"

#include <QtGlobal>

#include <optional>

namespace wisp::zipsupport {

class ZipEntryIndex;

struct ZipEntryFacts {
    CentralRecordView record; // flags, method, CRC, sizes, WinZip AES field, host, attributes
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    // When the entry was last changed, in seconds since the epoch: the
    // record's extended timestamp ("UT") when it has one, read as an
    // unsigned count, else its MS-DOS date in local time; none when neither
    // (an MS-DOS date of zero).
    std::optional<qint64> modified;

    bool encrypted() const { return (record.flags & 0x0001) != 0; }
    // The MS-DOS time and date as one value (date in the high half).
    quint32 dosDateTime() const { return quint32(dosDate) << 16 | dosTime; }
    // The permission bits the entry is restored with, before the owner's
    // read and write are added and the umask taken away: a UNIX mode's own
    // bits (0664, or 0775 for a folder, when it states none); an entry made
    // on MS-DOS 0664 (0775), read-only 0444 (0555); any other host's 0664
    // (0775).
    quint32 permissions(bool folder) const;

    // The facts of entry `number` (in archive order); false when its central
    // record cannot be read.
    static bool read(const ZipEntryIndex& index, qint64 number, ZipEntryFacts& facts);
};

} // namespace wisp::zipsupport
