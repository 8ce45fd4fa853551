/*
 * Gathers an entry's times and attributes from its central directory record. read() parses the
 * record through the index and takes the MS-DOS fields from its fixed part. It then settles the
 * modification time, preferring the extended timestamp over the MS-DOS date. permissions() works
 * later from the stored record alone.
 */
#include "zip/ZipEntryFacts.h"

#include "zip/ZipEntryIndex.h"

#include <ctime>

namespace wisp::zipsupport {

namespace {

constexpr quint16 kExtendedTimestampId = 0x5455; // "UT"
constexpr quint8 kModificationTimePresent = 0x01;
constexpr quint8 kMsDosHost = 0;
constexpr quint8 kUnixHost = 3;
constexpr quint32 kMsDosReadOnly = 0x01;

// The modification time of the record's extended timestamp field.
std::optional<qint64> extendedTimestamp(const QByteArray& directory, const CentralRecordView& record)
{
    // The extra fields follow the name, and their length is at offset 30 of the fixed part. The
    // slice relies on readCentralRecord() having found the whole record within the directory.
    const QByteArrayView extra = QByteArrayView(directory).sliced(
        record.nameStart() + record.nameLength, readLe16(directory.constData() + record.start + 30));
    const std::optional<QByteArrayView> field = extraField(extra, kExtendedTimestampId);
    // One flag byte and four bytes of time make the minimum of 5.
    if (!field || field->size() < 5 || !(quint8(field->at(0)) & kModificationTimePresent))
        return std::nullopt;
    return qint64(readLe32(field->data() + 1));
}

// An MS-DOS date and time in local time; out-of-range fields roll over.
std::optional<qint64> localDosTime(quint16 date, quint16 time)
{
    if (date == 0 && time == 0)
        return std::nullopt;
    // Date 0x5A21 gives year 45 + 80 (2025), month 1 - 1 (January) and day 1; time 0x6C2F gives
    // 13:33:30, seconds being stored halved.
    struct tm fields = {};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 0x0F) - 1;
    fields.tm_mday = date & 0x1F;
    fields.tm_hour = time >> 11;
    fields.tm_min = (time >> 5) & 0x3F;
    fields.tm_sec = (time & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    fields.tm_isdst = -1;
    const time_t seconds = ::mktime(&fields);
    if (seconds == time_t(-1))
        return std::nullopt;
    return qint64(seconds);
}

} // namespace

quint32 ZipEntryFacts::permissions(bool folder) const
{
    const quint8 host = quint8(record.versionMadeBy >> 8);
    const quint32 fallback = folder ? 0775 : 0664;
    if (host == kUnixHost) {
        const quint32 mode = record.externalAttributes >> 16;
        // Zero is tested before the file type bits are masked off: 0100644 gives 0644, and 0100000
        // gives 0, not the fallback.
        return mode != 0 ? mode & 07777 : fallback;
    }
    if (host == kMsDosHost && (record.externalAttributes & kMsDosReadOnly))
        return fallback & ~quint32(0222);
    return fallback;
}

bool ZipEntryFacts::read(const ZipEntryIndex& index, qint64 number, ZipEntryFacts& facts)
{
    // Checked before index.record() is asked for the entry.
    if (number < 0 || number >= index.entryCount())
        return false;
    const QByteArray& directory = index.directory();
    if (!readCentralRecord(directory, qsizetype(index.record(number).directoryStart), facts.record))
        return false;
    const char* fixed = directory.constData() + facts.record.start;
    facts.dosTime = readLe16(fixed + 12);
    facts.dosDate = readLe16(fixed + 14);
    facts.modified = extendedTimestamp(directory, facts.record);
    if (!facts.modified)
        facts.modified = localDosTime(facts.dosDate, facts.dosTime);
    return true;
}

} // namespace wisp::zipsupport
