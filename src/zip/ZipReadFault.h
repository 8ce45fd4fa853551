#pragma once

// Why an entry's data did not read: a wrong password, damage, or a method or
// encryption not read here (not part of the public interface).
//
// A wrong password is told from damage by the archive's other entries. A
// WinZip AES entry whose verifier passed and whose data then fails is damaged
// (a wrong password passes a verifier one time in 65,536, and the
// authentication code never). A traditional (ZipCrypto) entry's check byte
// lets a wrong password through one time in 256, after which its data fails
// as damage would; and an encryption header that damage changed refuses the
// right password, of either kind. So when an encrypted entry fails that way,
// the password is tried on another encrypted entry that holds something to
// check (data, or a WinZip AES authentication code): the smallest of the
// first 16 others whose encryption header passes, read whole. When that one
// reads sound (its CRC or authentication code matching, which a wrong
// password that passed its header does one time in 2^32 at most), the
// password is right and the failed entry damaged; else the password is wrong.
// The one case this cannot tell apart: an archive with no other such entry
// (a single encrypted file), where the password counts as wrong.

#include "zip/ZipEntryDataReader.h"

#include <QByteArray>

namespace wisp::zipsupport {

class ZipEntryIndex;

enum class ReadFault {
    WrongPassword,
    Damaged,     // the entry, the password being right (or none needed)
    Unsupported, // a compression method or an encryption not read here
};

// What `status` (not Data or End), from reading entry `number` of `index`
// (open as `fd`) with `password`, says; `cipher` is the entry's.
ReadFault readFault(ZipEntryDataReader::Status status, ZipEntryDataReader::Cipher cipher, int fd,
                    const ZipEntryIndex& index, qint64 number, const QByteArray& password);

} // namespace wisp::zipsupport
