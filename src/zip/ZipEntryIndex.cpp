#include "zip/ZipEntryIndex.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

constexpr qsizetype kEndSize = 22;
constexpr qsizetype kZip64LocatorSize = 20;
constexpr qsizetype kZip64EndSize = 56;
constexpr quint64 kLongestComment = 0xFFFF;
constexpr qsizetype kLocalFixedSize = 30;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kWinZipAesExtraId = 0x9901;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
// A central directory larger than this is not held in memory.
constexpr quint64 kLargestDirectory = quint64(1) << 30;
// What one read of a local header takes in: its fixed part and, nearly
// always, its name and extra fields.
constexpr qsizetype kLocalReadSize = 1024;
// Below this many entries one thread reads the local headers.
constexpr size_t kEntriesPerThread = 256;

// The UTF-8 name an Info-ZIP Unicode Path field (version 1) carries, when its
// checksum vouches for the stored name `stored`: where it lies in the record.
bool unicodePath(const QByteArray& directory, const CentralRecordView& view, quint32& start, quint16& length)
{
    const qsizetype extraStart = view.nameStart() + view.nameLength;
    const qsizetype extraEnd = extraStart + readLe16(directory.constData() + view.start + 30);
    for (qsizetype at = extraStart; at + 4 <= extraEnd;) {
        const quint16 id = readLe16(directory.constData() + at);
        const quint16 size = readLe16(directory.constData() + at + 2);
        if (at + 4 + size > extraEnd)
            return false;
        const char* data = directory.constData() + at + 4;
        if (id == kUnicodePathExtraId && size > 5 && quint8(data[0]) == 1) {
            const uLong crc = ::crc32(0L, reinterpret_cast<const Bytef*>(directory.constData() + view.nameStart()),
                                      uInt(view.nameLength));
            const QByteArrayView name(data + 5, size - 5);
            if (readLe32(data + 1) == quint32(crc) && name.isValidUtf8() && !name.contains('\0')) {
                start = quint32(at + 4 + 5);
                length = quint16(size - 5);
                return true;
            }
        }
        at += 4 + size;
    }
    return false;
}

// Whether a local header states nothing about its entry's data otherwise
// than its central record. The library reads an entry's flags, method and
// WinZip AES field from the local header, and each CRC or size the local
// header states (not zero, its zip64 field read as the library reads it)
// takes the place of the central record's; a data descriptor it never reads.
// `head` is the fixed part, `extra` the extra fields.
bool localHeaderAgrees(const char* head, QByteArrayView extra, const CentralRecordView& central)
{
    quint64 uncompressed = readLe32(head + 22);
    quint64 compressed = readLe32(head + 18);
    const bool zip64Uncompressed = uncompressed == kMax32;
    const bool zip64Compressed = compressed == kMax32;
    WinZipAesField aes;
    int aesFields = 0;
    int zip64Fields = 0;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = readLe16(extra.data() + at);
        const quint16 size = readLe16(extra.data() + at + 2);
        const char* data = extra.data() + at + 4;
        if (at + 4 + size > extra.size())
            return false;
        if (id == kZip64ExtraId) {
            // The values present in the order the format gives them, each
            // only where the fixed field holds the all-ones marker.
            ++zip64Fields;
            qsizetype taken = 0;
            if (zip64Uncompressed && taken + 8 <= size) {
                uncompressed = readLe64(data + taken);
                taken += 8;
            }
            if (zip64Compressed && taken + 8 <= size)
                compressed = readLe64(data + taken);
        } else if (id == kWinZipAesExtraId) {
            ++aesFields;
            if (size == 7 && data[2] == 'A' && data[3] == 'E')
                aes = {readLe16(data), quint8(data[4]), readLe16(data + 5)};
        }
        at += 4 + size;
    }
    const quint32 crc = readLe32(head + 14);
    return aesFields <= 1 && zip64Fields <= 1 && readLe16(head + 6) == central.flags
        && readLe16(head + 8) == central.method && aes.version == central.aes.version
        && aes.strength == central.aes.strength && aes.method == central.aes.method
        && (crc == 0 || crc == central.crc) && (compressed == 0 || compressed == central.compressedSize)
        && (uncompressed == 0 || uncompressed == central.uncompressedSize);
}

} // namespace

void ZipEntryIndex::clear()
{
    m_damaged = -1;
    m_directoryOffset = 0;
    m_directory.clear();
    m_records.clear();
    m_localUnicodePathIds.clear();
}

ZipEntryIndex::Outcome ZipEntryIndex::read(const QString& path, int threads)
{
    clear();
    const int fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::NotAnArchive;
    struct stat st;
    const quint64 size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
    bool found = false;
    if (size >= quint64(kEndSize)) {
        // The end records: from the end of the file back, the first that
        // leads to a central directory.
        const quint64 tailSize = std::min<quint64>(size, kEndSize + kLongestComment);
        QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
        if (readFully(fd, tail.data(), size_t(tailSize), size - tailSize)) {
            for (qsizetype p = tail.size() - kEndSize; p >= 0 && !found; --p) {
                const char* end = tail.constData() + p;
                if (readLe32(end) == kEndSignature)
                    found = readDirectory(fd, size - tailSize + quint64(p), end);
            }
        }
    }
    Outcome outcome = Outcome::NotAnArchive;
    if (!found)
        clear();
    else
        outcome = readLocalHeaders(fd, threads) ? Outcome::Read : Outcome::Damaged;
    ::close(fd);
    return outcome;
}

// The directory the end record at `endAt` (its bytes `end`) leads to.
bool ZipEntryIndex::readDirectory(int fd, quint64 endAt, const char* end)
{
    const quint16 disk = readLe16(end + 4);
    const quint16 directoryDisk = readLe16(end + 6);
    if ((disk != 0 && disk != 0xFFFF) || (directoryDisk != 0 && directoryDisk != 0xFFFF))
        return false; // one disk of several
    quint64 directorySize = readLe32(end + 12);
    quint64 directoryOffset = readLe32(end + 16);
    quint64 directoryEnd = endAt;

    char locator[kZip64LocatorSize];
    const bool hasLocator = endAt >= quint64(kZip64LocatorSize)
        && readFully(fd, locator, sizeof locator, endAt - kZip64LocatorSize)
        && readLe32(locator) == kZip64LocatorSignature;
    if (hasLocator) {
        // Zip64: the zip64 end record, where the locator says or, in an
        // archive with bytes before it, right before the locator.
        if (readLe32(locator + 4) != 0 || readLe32(locator + 16) > 1)
            return false;
        const quint64 locatorAt = endAt - kZip64LocatorSize;
        char record[kZip64EndSize];
        quint64 recordAt = readLe64(locator + 8);
        auto isRecord = [&](quint64 at) {
            return at + kZip64EndSize <= locatorAt && readFully(fd, record, sizeof record, at)
                && readLe32(record) == kZip64EndSignature && at + 12 + readLe64(record + 4) == locatorAt;
        };
        if (!isRecord(recordAt)) {
            recordAt = locatorAt >= quint64(kZip64EndSize) ? locatorAt - kZip64EndSize : 0;
            if (!isRecord(recordAt))
                return false;
        }
        if (readLe32(record + 16) != 0 || readLe32(record + 20) != 0)
            return false;
        directorySize = readLe64(record + 40);
        directoryOffset = readLe64(record + 48);
        directoryEnd = recordAt;
    } else if (directorySize == kMax32 || directoryOffset == kMax32) {
        return false; // zip64 markers without their records
    }
    if (directorySize > kLargestDirectory || directorySize > directoryEnd)
        return false;
    // The directory ends where the end records start. Its stated offset
    // counts from the archive's start, which bytes put before it shift.
    const quint64 start = directoryEnd - directorySize;
    if (parseDirectory(fd, start, directoryEnd, qint64(start) - qint64(directoryOffset)))
        return true;
    // A stated size that is off: the directory from its stated offset on.
    return directoryOffset < start && directoryEnd - directoryOffset <= kLargestDirectory
        && parseDirectory(fd, directoryOffset, directoryEnd, 0);
}

// The records of the directory that fills [start, end) of the file, each
// entry's local header offset moved by `shift`.
bool ZipEntryIndex::parseDirectory(int fd, quint64 start, quint64 end, qint64 shift)
{
    m_directory = QByteArray(qsizetype(end - start), Qt::Uninitialized);
    m_records.clear();
    if (!readFully(fd, m_directory.data(), size_t(m_directory.size()), start))
        return false;
    for (qsizetype at = 0; at < m_directory.size();) {
        CentralRecordView view;
        if (!readCentralRecord(m_directory, at, view) || view.diskStart != 0)
            return false;
        // An offset that leads nowhere is the entry's damage, found with
        // its local header.
        const qint64 localAt = qint64(view.localHeaderOffset) + shift;
        Record record;
        record.localHeaderOffset = localAt < 0 ? quint64(-1) : quint64(localAt);
        record.compressedSize = view.compressedSize;
        record.directoryStart = quint32(view.start);
        record.directorySize = quint32(view.size);
        record.nameStart = quint32(view.nameStart());
        record.nameLength = view.nameLength;
        record.externalAttributes = view.externalAttributes;
        record.host = quint8(view.versionMadeBy >> 8);
        unicodePath(m_directory, view, record.nameStart, record.nameLength);
        m_records.push_back(record);
        at += view.size;
    }
    m_directoryOffset = start;
    // Archive order is the order of the entries' data; records sharing an
    // entry keep their directory order.
    std::stable_sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
        return a.localHeaderOffset < b.localHeaderOffset;
    });
    return true;
}

bool ZipEntryIndex::readLocalHeaders(int fd, int threads)
{
    const size_t entries = m_records.size();
    const size_t count = std::clamp<size_t>(entries / kEntriesPerThread, 1, size_t(std::max(threads, 1)));
    std::atomic<qint64> firstBroken{-1};
    std::vector<std::vector<quint64>> unicodeIds(count);
    auto work = [&](size_t from) {
        QByteArray buffer(kLocalReadSize, Qt::Uninitialized);
        for (size_t i = from; i < entries; i += count) {
            if (readLocalHeader(fd, i, buffer, unicodeIds[from]))
                continue;
            qint64 seen = firstBroken.load();
            while ((seen < 0 || qint64(i) < seen) && !firstBroken.compare_exchange_weak(seen, qint64(i))) {
            }
            return;
        }
    };
    runOnThreads(count, work);
    for (const std::vector<quint64>& ids : unicodeIds)
        m_localUnicodePathIds.insert(m_localUnicodePathIds.end(), ids.begin(), ids.end());
    std::sort(m_localUnicodePathIds.begin(), m_localUnicodePathIds.end());

    // Each entry's header and data end before the next entry's header (the
    // last one's before the central directory): two records of one entry, or
    // one entry's header inside another's data, cannot be told apart.
    qint64 broken = firstBroken.load();
    for (size_t i = 0; i < entries && (broken < 0 || qint64(i) < broken); ++i) {
        const Record& record = m_records[i];
        const quint64 next = i + 1 < entries ? m_records[i + 1].localHeaderOffset : m_directoryOffset;
        if (record.dataOffset > m_directoryOffset || record.compressedSize > m_directoryOffset - record.dataOffset
            || record.dataOffset + record.compressedSize > next) {
            // The entry whose header lies where another's data is, or the
            // last one, whose data runs into the directory.
            broken = i + 1 < entries && next < record.dataOffset + record.compressedSize ? qint64(i + 1) : qint64(i);
            break;
        }
    }
    m_damaged = broken;
    return broken < 0;
}

bool ZipEntryIndex::readLocalHeader(int fd, size_t number, QByteArray& buffer, std::vector<quint64>& unicodeIds)
{
    Record& record = m_records[number];
    const quint64 at = record.localHeaderOffset;
    if (at > m_directoryOffset || m_directoryOffset - at < quint64(kLocalFixedSize))
        return false;
    const quint64 available = m_directoryOffset - at;
    qsizetype got = qsizetype(std::min<quint64>(available, quint64(kLocalReadSize)));
    buffer.resize(std::max<qsizetype>(buffer.size(), kLocalReadSize));
    if (!readFully(fd, buffer.data(), size_t(got), at) || readLe32(buffer.constData()) != kLocalSignature)
        return false;
    const quint16 nameLength = readLe16(buffer.constData() + 26);
    const quint16 extraLength = readLe16(buffer.constData() + 28);
    const qsizetype whole = kLocalFixedSize + nameLength + extraLength;
    if (quint64(whole) > available)
        return false;
    if (whole > got) {
        buffer.resize(whole);
        if (!readFully(fd, buffer.data() + got, size_t(whole - got), at + quint64(got)))
            return false;
        got = whole;
    }
    record.localNameLength = nameLength;
    record.dataOffset = at + quint64(whole);
    const QByteArrayView extra(buffer.constData() + kLocalFixedSize + nameLength, extraLength);
    for (qsizetype e = 0; e + 4 <= extra.size();) {
        const quint16 id = readLe16(extra.data() + e);
        const quint16 size = readLe16(extra.data() + e + 2);
        if (e + 4 + size > extra.size())
            break;
        if (id == kUnicodePathExtraId)
            unicodeIds.push_back(at + quint64(kLocalFixedSize + nameLength + e));
        e += 4 + size;
    }
    CentralRecordView central;
    record.localAgrees = readCentralRecord(m_directory, qsizetype(record.directoryStart), central)
        && localHeaderAgrees(buffer.constData(), extra, central);
    return true;
}

bool ZipEntryIndex::storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const
{
    if (number < 0 || number >= entryCount())
        return false;
    const Record& mine = m_records[size_t(number)];
    if (!mine.localAgrees || !readCentralRecord(m_directory, qsizetype(mine.directoryStart), record))
        return false;
    dataOffset = mine.dataOffset;
    return true;
}

QByteArrayView ZipEntryIndex::name(qint64 number) const
{
    const Record& r = record(number);
    return QByteArrayView(m_directory.constData() + r.nameStart, r.nameLength);
}

} // namespace wisp::zipsupport
