#pragma once

// Central directory records of a zip archive, for joining entries that several
// writers produced into one archive (not part of the public interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace wisp::zipsupport {

// Record signatures and extra-field ids the directory readers share.
inline constexpr quint32 kEndSignature = 0x06054b50;
inline constexpr quint32 kZip64EndSignature = 0x06064b50;
inline constexpr quint32 kZip64LocatorSignature = 0x07064b50;
inline constexpr quint16 kUnicodePathExtraId = 0x7075; // Info-ZIP: the name again, in UTF-8

// Little-endian fields of raw record bytes.
inline quint16 readLe16(const char* p) { return quint16(quint8(p[0])) | quint16(quint8(p[1])) << 8; }
inline quint32 readLe32(const char* p) { return quint32(readLe16(p)) | quint32(readLe16(p + 2)) << 16; }
inline quint64 readLe64(const char* p) { return quint64(readLe32(p)) | quint64(readLe32(p + 4)) << 32; }

// One central directory record as a writer emitted it.
struct CentralRecord {
    QByteArray bytes;
    quint64 localHeaderOffset = 0; // from the record (its zip64 field when it has one)
};

// A WinZip AES extra field: the entry's data is encrypted with AES in counter
// mode and carries a salt, a password check and an authentication code.
struct WinZipAesField {
    quint16 version = 0;  // 1 (AE-1: the CRC is checked) or 2 (AE-2: it is not); 0: no field
    quint8 strength = 0;  // 1, 2, 3: AES-128, -192, -256
    quint16 method = 0;   // the compression method under the encryption
};

// Where one central directory record lies and what it says of its entry.
struct CentralRecordView {
    qsizetype start = 0;           // in the bytes it was read from
    qsizetype size = 0;            // the whole record: fixed part, name, extra fields, comment
    quint16 versionMadeBy = 0;     // its high byte: the host the entry was made on
    quint16 nameLength = 0;        // the name follows the 46-byte fixed part
    quint32 externalAttributes = 0;
    quint64 localHeaderOffset = 0; // its zip64 field when it has one
    quint32 diskStart = 0;         // the disk its entry starts on
    bool unicodePathField = false; // it carries a second name (Info-ZIP Unicode Path field)
    quint16 flags = 0;             // general purpose bits
    quint16 method = 0;            // compression method (99 for WinZip AES)
    quint32 crc = 0;
    quint64 compressedSize = 0;    // zip64 values when the record has them
    quint64 uncompressedSize = 0;
    WinZipAesField aes;

    // Where the name starts in the bytes the record was read from.
    qsizetype nameStart() const { return start + 46; }
};

// Reads the record at `at`; false when no record starts there, or it runs past
// the bytes. Its extra fields are read as unzip reads them: up to three bytes
// of padding after them, a last field shorter than its header says, and a
// zip64 marker without its zip64 value (the value itself, as old writers
// stored an entry of exactly 0xFFFFFFFF bytes) are passed over.
bool readCentralRecord(const QByteArray& bytes, qsizetype at, CentralRecordView& view);

// The data of the first extra field `id` in the extra fields `extra` (a
// record's or a local header's); none when there is none. Fields after one
// that runs past the area's end are not looked at.
std::optional<QByteArrayView> extraField(QByteArrayView extra, quint16 id);

// Splits the central directory at the start of `trailer` (what a writer emits
// when it closes: the records, then the end records) into its records. False
// when the bytes are not well-formed records.
bool splitCentralDirectory(const QByteArray& trailer, std::vector<CentralRecord>& records);

// The record with its local header offset set to `offset`: in the 32-bit field
// when it fits, else in the record's zip64 extra field (added when missing).
// Empty when the record cannot take it (its extra fields would grow too long).
QByteArray withLocalHeaderOffset(const QByteArray& record, quint64 offset);

// The end records for `count` entries whose central directory of `size` bytes
// starts at `offset`: the zip64 end record and its locator first when a value
// does not fit the classic end record.
QByteArray endOfCentralDirectory(quint64 count, quint64 size, quint64 offset);

} // namespace wisp::zipsupport
