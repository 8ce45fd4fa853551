#include "zip/ZipCentralDirectory.h"

#include <QVarLengthArray>

#include <algorithm>

namespace wisp::zipsupport {

namespace {

constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kWinZipAesExtraId = 0x9901;
constexpr int kCentralFixedSize = 46;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
constexpr quint16 kMax16 = 0xFFFFu;

quint16 get16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8;
}

quint32 get32(const QByteArray& b, qsizetype at) { return quint32(get16(b, at)) | quint32(get16(b, at + 2)) << 16; }


void set16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void set32(QByteArray& b, qsizetype at, quint32 v)
{
    set16(b, at, quint16(v & 0xFFFF));
    set16(b, at + 2, quint16(v >> 16));
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

void put64(QByteArray& b, quint64 v)
{
    put32(b, quint32(v & kMax32));
    put32(b, quint32(v >> 32));
}

// Offsets of the fixed part of a central directory record.
enum : int {
    kVersionMadeBy = 4,
    kVersionNeeded = 6,
    kFlags = 8,
    kMethod = 10,
    kCrc = 16,
    kCompressedSize = 20,
    kUncompressedSize = 24,
    kNameLength = 28,
    kExtraLength = 30,
    kCommentLength = 32,
    kDiskStart = 34,
    kExternalAttributes = 38,
    kLocalOffset = 42,
};

// One extra field: its id and its data, within the record it was read from.
struct ExtraField {
    quint16 id;
    QByteArrayView data;
};
using ExtraFields = QVarLengthArray<ExtraField, 8>;

// The extra fields of a record; false when they overrun their area. A reader
// (`lenient`) takes them as unzip does: up to three bytes after the last field
// (the padding APK and AAR tools and zipalign add) and a last field that
// claims more bytes than are left are passed over.
bool parseExtra(const QByteArray& record, ExtraFields& fields, bool lenient = false)
{
    const qsizetype start = kCentralFixedSize + get16(record, kNameLength);
    const qsizetype end = start + get16(record, kExtraLength);
    qsizetype at = start;
    while (at + 4 <= end) {
        const quint16 id = get16(record, at);
        const quint16 size = get16(record, at + 2);
        if (at + 4 + size > end)
            return lenient;
        fields.append({id, QByteArrayView(record).sliced(at + 4, size)});
        at += 4 + size;
    }
    return lenient || at == end;
}

// The zip64 values a record carries, in the order the format stores them: each
// present only while its classic field holds the all-ones marker.
struct Zip64Values {
    bool hasUncompressed = false, hasCompressed = false, hasOffset = false, hasDisk = false;
    quint64 uncompressed = 0, compressed = 0, offset = 0;
    quint32 disk = 0;
};

// A reader (`lenient`) takes a marker without its value as the value itself,
// as unzip does: old writers stored an entry of exactly 0xFFFFFFFF bytes so.
bool readZip64(const QByteArray& record, const ExtraFields& fields, Zip64Values& v, bool lenient = false)
{
    v.hasUncompressed = get32(record, kUncompressedSize) == kMax32;
    v.hasCompressed = get32(record, kCompressedSize) == kMax32;
    v.hasOffset = get32(record, kLocalOffset) == kMax32;
    v.hasDisk = get16(record, kDiskStart) == kMax16;
    if (!v.hasUncompressed && !v.hasCompressed && !v.hasOffset && !v.hasDisk)
        return true;
    for (const ExtraField& f : fields) {
        if (f.id != kZip64ExtraId)
            continue;
        qsizetype at = 0;
        auto take64 = [&](bool& present, quint64& out) {
            if (!present)
                return true;
            if (at + 8 > f.data.size()) {
                present = false;
                return lenient;
            }
            out = readLe64(f.data.data() + at);
            at += 8;
            return true;
        };
        if (!take64(v.hasUncompressed, v.uncompressed) || !take64(v.hasCompressed, v.compressed)
            || !take64(v.hasOffset, v.offset))
            return false;
        if (v.hasDisk) {
            if (at + 4 > f.data.size()) {
                v.hasDisk = false;
                return lenient;
            }
            v.disk = readLe32(f.data.data() + at);
        }
        return true;
    }
    // A marker without its zip64 field.
    v.hasUncompressed = v.hasCompressed = v.hasOffset = v.hasDisk = false;
    return lenient;
}

} // namespace

bool readCentralRecord(const QByteArray& bytes, qsizetype at, CentralRecordView& view)
{
    if (at + kCentralFixedSize > bytes.size() || get32(bytes, at) != kCentralSignature)
        return false;
    const qsizetype size = kCentralFixedSize + get16(bytes, at + kNameLength) + get16(bytes, at + kExtraLength)
        + get16(bytes, at + kCommentLength);
    if (at + size > bytes.size())
        return false;
    // The fields are read from a copy of the fixed part and the extra fields
    // only (names and comments can be long).
    const qsizetype extraEnd = kCentralFixedSize + get16(bytes, at + kNameLength) + get16(bytes, at + kExtraLength);
    const QByteArray head = QByteArray::fromRawData(bytes.constData() + at, extraEnd);
    ExtraFields fields;
    Zip64Values values;
    if (!parseExtra(head, fields, true) || !readZip64(head, fields, values, true))
        return false;
    view.start = at;
    view.size = size;
    view.versionMadeBy = get16(head, kVersionMadeBy);
    view.nameLength = get16(head, kNameLength);
    view.externalAttributes = get32(head, kExternalAttributes);
    view.localHeaderOffset = values.hasOffset ? values.offset : get32(head, kLocalOffset);
    view.diskStart = values.hasDisk ? values.disk : get16(head, kDiskStart);
    view.unicodePathField = std::any_of(fields.begin(), fields.end(),
                                        [](const ExtraField& f) { return f.id == kUnicodePathExtraId; });
    view.flags = get16(head, kFlags);
    view.method = get16(head, kMethod);
    view.crc = get32(head, kCrc);
    view.compressedSize = values.hasCompressed ? values.compressed : get32(head, kCompressedSize);
    view.uncompressedSize = values.hasUncompressed ? values.uncompressed : get32(head, kUncompressedSize);
    view.aes = {};
    for (const ExtraField& f : fields) {
        // Version (2 bytes), vendor "AE", strength (1 byte), method (2 bytes).
        if (f.id != kWinZipAesExtraId || f.data.size() != 7 || f.data[2] != 'A' || f.data[3] != 'E')
            continue;
        view.aes.version = readLe16(f.data.data());
        view.aes.strength = quint8(f.data[4]);
        view.aes.method = readLe16(f.data.data() + 5);
    }
    return true;
}

std::optional<QByteArrayView> extraField(QByteArrayView extra, quint16 id)
{
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 size = readLe16(extra.data() + at + 2);
        if (at + 4 + size > extra.size())
            break;
        if (readLe16(extra.data() + at) == id)
            return extra.sliced(at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

bool splitCentralDirectory(const QByteArray& trailer, std::vector<CentralRecord>& records)
{
    qsizetype at = 0;
    for (;;) {
        if (at + 4 > trailer.size())
            return false;
        const quint32 signature = get32(trailer, at);
        if (signature == kEndSignature || signature == kZip64EndSignature)
            return true;
        CentralRecordView view;
        if (!readCentralRecord(trailer, at, view))
            return false;
        records.push_back({trailer.mid(at, view.size), view.localHeaderOffset});
        at += view.size;
    }
}

QByteArray withLocalHeaderOffset(const QByteArray& record, quint64 offset)
{
    ExtraFields fields;
    Zip64Values values;
    if (record.size() < kCentralFixedSize || !parseExtra(record, fields) || !readZip64(record, fields, values))
        return {};
    values.hasOffset = offset >= kMax32;
    values.offset = offset;

    QByteArray zip64;
    if (values.hasUncompressed)
        put64(zip64, values.uncompressed);
    if (values.hasCompressed)
        put64(zip64, values.compressed);
    if (values.hasOffset)
        put64(zip64, values.offset);
    if (values.hasDisk)
        put32(zip64, values.disk);

    // The zip64 field first, then the others as they were.
    QByteArray extra;
    if (!zip64.isEmpty()) {
        put16(extra, kZip64ExtraId);
        put16(extra, quint16(zip64.size()));
        extra.append(zip64);
    }
    for (const ExtraField& f : fields) {
        if (f.id == kZip64ExtraId)
            continue;
        put16(extra, f.id);
        put16(extra, quint16(f.data.size()));
        extra.append(f.data);
    }
    if (extra.size() > kMax16)
        return {};

    const qsizetype nameEnd = kCentralFixedSize + get16(record, kNameLength);
    const qsizetype extraEnd = nameEnd + get16(record, kExtraLength);
    QByteArray out = record.left(nameEnd);
    out.append(extra);
    out.append(record.mid(extraEnd));
    set16(out, kExtraLength, quint16(extra.size()));
    set32(out, kLocalOffset, values.hasOffset ? kMax32 : quint32(offset));
    if (!zip64.isEmpty() && (get16(out, kVersionNeeded) & 0xFF) < 45)
        set16(out, kVersionNeeded, quint16((get16(out, kVersionNeeded) & 0xFF00) | 45));
    return out;
}

QByteArray endOfCentralDirectory(quint64 count, quint64 size, quint64 offset)
{
    QByteArray out;
    const bool zip64 = count >= kMax16 || size >= kMax32 || offset >= kMax32;
    if (zip64) {
        const quint64 recordOffset = offset + size;
        put32(out, kZip64EndSignature);
        put64(out, 44);       // size of the rest of this record
        put16(out, 45 | (3 << 8)); // made by: UNIX, 4.5
        put16(out, 45);       // needed to extract
        put32(out, 0);        // this disk
        put32(out, 0);        // disk of the central directory
        put64(out, count);
        put64(out, count);
        put64(out, size);
        put64(out, offset);
        put32(out, kZip64LocatorSignature);
        put32(out, 0);        // disk of the zip64 end record
        put64(out, recordOffset);
        put32(out, 1);        // disks in all
    }
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 && count >= kMax16 ? kMax16 : quint16(count));
    put16(out, zip64 && count >= kMax16 ? kMax16 : quint16(count));
    put32(out, zip64 && size >= kMax32 ? kMax32 : quint32(size));
    put32(out, zip64 && offset >= kMax32 ? kMax32 : quint32(offset));
    put16(out, 0); // comment length
    return out;
}

} // namespace wisp::zipsupport
