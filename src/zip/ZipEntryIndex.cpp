#include "zip/ZipEntryIndex.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

constexpr qsizetype kEndSize = 22;
constexpr qsizetype kZip64LocatorSize = 20;
constexpr qsizetype kZip64EndSize = 56;
constexpr qsizetype kLocalFixedSize = 30;
constexpr qsizetype kCentralFixedSize = 46;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint16 kEncryptedFlag = 0x0001;
// How far back from its end unzip looks for the end record (found by
// experiment with Info-ZIP's unzip 6.0): it reads the file in blocks of
// 8 KiB counted from the file's start and searches every block that begins
// within the last 74,191 bytes, so junk of up to 66,000 bytes after an
// archive, and often more, leaves it readable.
constexpr quint64 kEndSearchBlock = 8192;
constexpr quint64 kEndSearchReach = 74191;
// An offset that leads nowhere (an offset and a shift that do not add up).
constexpr quint64 kNowhere = ~quint64(0);
constexpr quint16 kZip64ExtraId = 0x0001;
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

// The sizes a local header states: zero states nothing (a data descriptor
// follows the data), and a size of all ones is stated in the header's zip64
// field (which holds both sizes) and states nothing without one.
struct LocalSizes {
    quint64 compressed = 0;
    quint64 uncompressed = 0;
};

LocalSizes localSizes(const char* head, QByteArrayView extra)
{
    LocalSizes sizes{readLe32(head + 18), readLe32(head + 22)};
    const bool markedCompressed = sizes.compressed == kMax32;
    const bool markedUncompressed = sizes.uncompressed == kMax32;
    if (!markedCompressed && !markedUncompressed)
        return sizes;
    QByteArrayView zip64;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 size = readLe16(extra.data() + at + 2);
        if (at + 4 + size > extra.size())
            break;
        if (readLe16(extra.data() + at) == kZip64ExtraId) {
            zip64 = extra.sliced(at + 4, size);
            break;
        }
        at += 4 + size;
    }
    if (markedUncompressed)
        sizes.uncompressed = zip64.size() >= 8 ? readLe64(zip64.data()) : 0;
    if (markedCompressed) {
        const qsizetype at = zip64.size() >= 16 ? 8 : markedUncompressed ? -1 : 0;
        sizes.compressed = at >= 0 && zip64.size() >= at + 8 ? readLe64(zip64.data() + at) : 0;
    }
    return sizes;
}

// Whether a local header states its entry's data otherwise than its central
// record: its method, whether it is encrypted, or a CRC or size it states
// (not zero). Writers legitimately set the other flag bits differently (a
// data descriptor, the UTF-8 mark).
bool localHeaderContradicts(const char* head, const LocalSizes& sizes, const CentralRecordView& central)
{
    if (readLe16(head + 8) != central.method || ((readLe16(head + 6) ^ central.flags) & kEncryptedFlag) != 0)
        return true;
    const quint32 crc = readLe32(head + 14);
    return (crc != 0 && crc != central.crc) || (sizes.compressed != 0 && sizes.compressed != central.compressedSize)
        || (sizes.uncompressed != 0 && sizes.uncompressed != central.uncompressedSize);
}

// Where a local header's entry ends: the end of the data its central record
// gives (kNowhere when that passes every offset).
quint64 endOfData(const ZipEntryIndex::Record& record)
{
    if (record.sizeRunsPast)
        return record.dataOffset; // no known end: its data takes no part

    return record.compressedSize > kNowhere - record.dataOffset ? kNowhere : record.dataOffset + record.compressedSize;
}

} // namespace

// A stretch of the file a central directory may fill, and how its records'
// offsets are to be moved (by bytes put before the archive).
struct ZipEntryIndex::Span {
    quint64 start = 0;
    quint64 end = 0;
    quint64 shift = 0;      // added to every offset,
    bool shiftBack = false; // or taken from it

    quint64 shifted(quint64 offset) const
    {
        if (shiftBack)
            return offset >= shift ? offset - shift : kNowhere;
        return offset <= kNowhere - shift ? offset + shift : kNowhere;
    }
};

// What an end record (and its zip64 records) says of the directory: where it
// ends, and the one or two stretches it may fill.
struct ZipEntryIndex::EndRecord {
    Span spans[2];
    int spanCount = 0;
};

// Which stretches of the directory's bytes records fill, one after another,
// without a gap. A stretch is walked from its start once and remembered, and
// at most two starts are walked: so however many end records point into the
// bytes, the work stays linear in them.
class ZipEntryIndex::RecordChains {
public:
    RecordChains(const QByteArray& bytes, quint64 bytesStart) : m_bytes(bytes), m_start(bytesStart) {}

    quint64 bytesEnd() const { return m_start + quint64(m_bytes.size()); }

    // Whether records fill [start, end) of the file, each right after the one before.
    bool fill(quint64 start, quint64 end)
    {
        if (start == end)
            return true;
        if (start < m_start || end > bytesEnd())
            return false;
        auto chain = std::find_if(m_chains.begin(), m_chains.end(), [start](const Chain& c) { return c.start == start; });
        if (chain == m_chains.end()) {
            if (m_chains.size() >= 2)
                return false;
            m_chains.push_back(walk(start));
            chain = m_chains.end() - 1;
        }
        return std::binary_search(chain->ends.begin(), chain->ends.end(), end);
    }

private:
    struct Chain {
        quint64 start;
        std::vector<quint64> ends; // where each record ends, in the file
    };

    Chain walk(quint64 start) const
    {
        Chain chain{start, {}};
        const char* bytes = m_bytes.constData();
        const qsizetype size = m_bytes.size();
        for (qsizetype at = qsizetype(start - m_start); at + kCentralFixedSize <= size;) {
            if (readLe32(bytes + at) != kCentralSignature)
                break;
            const qsizetype length = kCentralFixedSize + readLe16(bytes + at + 28) + readLe16(bytes + at + 30)
                + readLe16(bytes + at + 32);
            if (at + length > size)
                break;
            at += length;
            chain.ends.push_back(m_start + quint64(at));
        }
        return chain;
    }

    const QByteArray& m_bytes;
    const quint64 m_start;
    std::vector<Chain> m_chains;
};

void ZipEntryIndex::clear()
{
    m_damaged = -1;
    m_directoryOffset = 0;
    m_directory.clear();
    m_records.clear();
    m_localUnicodePathIds.clear();
}

bool ZipEntryIndex::readAt(int fd, void* into, size_t size, quint64 offset) const
{
    m_readCalls.fetch_add(1, std::memory_order_relaxed);
    m_readBytes.fetch_add(size, std::memory_order_relaxed);
    return readFully(fd, into, size, offset);
}

bool ZipEntryIndex::bytesAt(int fd, const QByteArray& tail, quint64 tailStart, quint64 at, char* into,
                            qsizetype size) const
{
    if (at >= tailStart && tail.size() >= size && at - tailStart <= quint64(tail.size() - size)) {
        std::memcpy(into, tail.constData() + (at - tailStart), size_t(size));
        return true;
    }
    return readAt(fd, into, size_t(size), at);
}

ZipEntryIndex::Outcome ZipEntryIndex::read(const QString& path, int threads)
{
    clear();
    m_readCalls.store(0);
    m_readBytes.store(0);
    const int fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::NotAnArchive;
    struct stat st;
    const quint64 size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
    Outcome outcome = Outcome::NotAnArchive;
    if (findDirectory(fd, size)) {
        readLocalHeaders(fd, threads);
        outcome = m_damaged < 0 ? Outcome::Read : Outcome::Damaged;
    } else {
        clear();
    }
    ::close(fd);
    return outcome;
}

// The end record is the last signature, from the end of the file back, whose
// record checks out cheaply and whose directory's records fill the stretch it
// gives. The first such signature's directory is the only one read: later
// ones (earlier in the file) must lie within its bytes, as the true end
// record does when end records were put after it.
bool ZipEntryIndex::findDirectory(int fd, quint64 fileSize)
{
    if (fileSize < quint64(kEndSize))
        return false;
    const quint64 tailStart = fileSize > kEndSearchReach
        ? (fileSize - kEndSearchReach + kEndSearchBlock - 1) / kEndSearchBlock * kEndSearchBlock
        : 0;
    QByteArray tail(qsizetype(fileSize - tailStart), Qt::Uninitialized);
    if (!readAt(fd, tail.data(), size_t(tail.size()), tailStart))
        return false;
    auto startsWithRecord = [&](quint64 at) {
        char signature[4];
        return bytesAt(fd, tail, tailStart, at, signature, 4) && readLe32(signature) == kCentralSignature;
    };

    std::optional<RecordChains> chains;
    quint64 bytesStart = 0;
    for (qsizetype p = tail.size() - kEndSize; p >= 0; --p) {
        if (readLe32(tail.constData() + p) != kEndSignature)
            continue;
        EndRecord end;
        if (!readEndRecord(fd, tail, tailStart, tailStart + quint64(p), end))
            continue;
        if (!chains) {
            // The directory is read from the earliest start that holds a record.
            quint64 from = kNowhere;
            for (int i = 0; i < end.spanCount; ++i) {
                const Span& span = end.spans[i];
                if (span.start == span.end || startsWithRecord(span.start))
                    from = std::min(from, span.start);
            }
            if (from == kNowhere)
                continue;
            const quint64 to = end.spans[0].end;
            m_directory = QByteArray(qsizetype(to - from), Qt::Uninitialized);
            if (!m_directory.isEmpty() && !readAt(fd, m_directory.data(), size_t(m_directory.size()), from))
                return false;
            bytesStart = from;
            chains.emplace(m_directory, from);
        }
        for (int i = 0; i < end.spanCount; ++i) {
            const Span& span = end.spans[i];
            if (!chains->fill(span.start, span.end))
                continue;
            // Only this directory's bytes are kept (moved down, never copied).
            chains.reset();
            m_directory.remove(0, qsizetype(span.start - bytesStart));
            m_directory.truncate(qsizetype(span.end - span.start));
            return parseDirectory(span);
        }
    }
    return false;
}

// The end record at `at` of the file (in `tail`, which starts at `tailStart`):
// false when it cannot be the archive's (another disk's, a zip64 record it
// asks for missing, a directory larger than the file before it).
bool ZipEntryIndex::readEndRecord(int fd, const QByteArray& tail, quint64 tailStart, quint64 at,
                                  EndRecord& end) const
{
    const char* record = tail.constData() + (at - tailStart);
    const quint16 disk = readLe16(record + 4);
    const quint16 directoryDisk = readLe16(record + 6);
    if ((disk != 0 && disk != 0xFFFF) || (directoryDisk != 0 && directoryDisk != 0xFFFF))
        return false; // one disk of several
    quint64 count = readLe16(record + 10);
    quint64 size = readLe32(record + 12);
    quint64 offset = readLe32(record + 16);
    const bool asksForZip64 = disk == 0xFFFF || directoryDisk == 0xFFFF || readLe16(record + 8) == 0xFFFF
        || count == 0xFFFF || size == kMax32 || offset == kMax32;
    quint64 directoryEnd = at;

    // Zip64: the zip64 end record, where its locator (right before the end
    // record) says or, in an archive with bytes before it, right before the
    // locator. Four bytes that look like a locator before an end record that
    // asks for no zip64 are passed over, as unzip passes them over.
    char locator[kZip64LocatorSize];
    auto bytesAt = [&](quint64 from, char* into, qsizetype length) {
        return this->bytesAt(fd, tail, tailStart, from, into, length);
    };
    bool zip64 = false;
    if (at >= quint64(kZip64LocatorSize) && bytesAt(at - kZip64LocatorSize, locator, kZip64LocatorSize)
        && readLe32(locator) == kZip64LocatorSignature && readLe32(locator + 4) == 0 && readLe32(locator + 16) <= 1) {
        const quint64 locatorAt = at - kZip64LocatorSize;
        char zip64End[kZip64EndSize];
        auto isRecord = [&](quint64 recordAt) {
            return recordAt <= locatorAt && locatorAt - recordAt >= quint64(kZip64EndSize)
                && bytesAt(recordAt, zip64End, kZip64EndSize) && readLe32(zip64End) == kZip64EndSignature
                && readLe64(zip64End + 4) == locatorAt - recordAt - 12 && readLe32(zip64End + 16) == 0
                && readLe32(zip64End + 20) == 0;
        };
        quint64 recordAt = readLe64(locator + 8);
        if (!isRecord(recordAt)) {
            recordAt = locatorAt >= quint64(kZip64EndSize) ? locatorAt - kZip64EndSize : kNowhere;
            zip64 = recordAt != kNowhere && isRecord(recordAt);
        } else {
            zip64 = true;
        }
        if (zip64) {
            count = readLe64(zip64End + 32);
            size = readLe64(zip64End + 40);
            offset = readLe64(zip64End + 48);
            directoryEnd = recordAt;
        }
    }
    if (asksForZip64 && !zip64)
        return false; // zip64 markers without their records
    if (size > directoryEnd)
        return false;

    // The directory ends where the end records start. Its stated offset
    // counts from the archive's start, which bytes put before it shift; an
    // empty one holds no entries.
    end.spanCount = 0;
    const quint64 start = directoryEnd - size;
    if (size <= kLargestDirectory && (size > 0 || count == 0)) {
        Span& span = end.spans[end.spanCount++];
        span = {start, directoryEnd, offset <= start ? start - offset : offset - start, offset > start};
    }
    // A stated size that is off: the directory from its stated offset on.
    if (offset < start && directoryEnd - offset <= kLargestDirectory)
        end.spans[end.spanCount++] = {offset, directoryEnd, 0, false};
    return end.spanCount > 0;
}

// The records of the directory that fills `span` of the file (held in
// m_directory), each entry's local header offset moved as `span` says.
bool ZipEntryIndex::parseDirectory(const Span& span)
{
    m_records.clear();
    for (qsizetype at = 0; at < m_directory.size();) {
        CentralRecordView view;
        if (!readCentralRecord(m_directory, at, view))
            return false;
        // An offset that leads nowhere is the entry's damage, found with
        // its local header. The disk its entry starts on is not asked:
        // an archive of one disk holds every entry.
        Record record;
        record.localHeaderOffset = span.shifted(view.localHeaderOffset);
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
    m_directoryOffset = span.start;
    // Archive order is the order of the entries' data; records sharing an
    // entry keep their directory order.
    std::stable_sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
        return a.localHeaderOffset < b.localHeaderOffset;
    });
    return true;
}

void ZipEntryIndex::readLocalHeaders(int fd, int threads)
{
    const size_t entries = m_records.size();
    const size_t count = std::clamp<size_t>(entries / kEntriesPerThread, 1, size_t(std::max(threads, 1)));
    std::vector<char> sound(entries, 0);
    std::vector<std::vector<quint64>> unicodeIds(count);
    runOnThreads(count, [&](size_t from) {
        QByteArray buffer(kLocalReadSize, Qt::Uninitialized);
        for (size_t i = from; i < entries; i += count)
            sound[i] = readLocalHeader(fd, i, buffer, unicodeIds[from]);
    });
    for (const std::vector<quint64>& ids : unicodeIds)
        m_localUnicodePathIds.insert(m_localUnicodePathIds.end(), ids.begin(), ids.end());
    std::sort(m_localUnicodePathIds.begin(), m_localUnicodePathIds.end());

    const auto unsound = std::find(sound.begin(), sound.end(), 0);
    qint64 damaged = unsound == sound.end() ? -1 : qint64(unsound - sound.begin());
    const qint64 overlapping = firstOverlapping(fd);
    if (overlapping >= 0 && (damaged < 0 || overlapping < damaged))
        damaged = overlapping;
    m_damaged = damaged;
}

// Whether entry `number`'s local header is where its central record says,
// states its data as the record does, and leaves the data's end before the
// central directory. Sets where the data starts when the header is found.
bool ZipEntryIndex::readLocalHeader(int fd, size_t number, QByteArray& buffer, std::vector<quint64>& unicodeIds)
{
    Record& record = m_records[number];
    const quint64 at = record.localHeaderOffset;
    if (at > m_directoryOffset || m_directoryOffset - at < quint64(kLocalFixedSize))
        return false;
    const quint64 available = m_directoryOffset - at;
    qsizetype got = qsizetype(std::min<quint64>(available, quint64(kLocalReadSize)));
    buffer.resize(std::max<qsizetype>(buffer.size(), kLocalReadSize));
    if (!readAt(fd, buffer.data(), size_t(got), at) || readLe32(buffer.constData()) != kLocalSignature)
        return false;
    const quint16 nameLength = readLe16(buffer.constData() + 26);
    const quint16 extraLength = readLe16(buffer.constData() + 28);
    const qsizetype whole = kLocalFixedSize + nameLength + extraLength;
    if (quint64(whole) > available)
        return false;
    if (whole > got) {
        buffer.resize(whole);
        if (!readAt(fd, buffer.data() + got, size_t(whole - got), at + quint64(got)))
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
    if (!readCentralRecord(m_directory, qsizetype(record.directoryStart), central))
        return false;
    const LocalSizes sizes = localSizes(buffer.constData(), extra);
    record.localStatesSize = sizes.compressed != 0;
    if (localHeaderContradicts(buffer.constData(), sizes, central))
        return false;
    if (central.compressedSize <= m_directoryOffset - record.dataOffset)
        return true;
    // Old writers stored a size of all ones for "too large" without a zip64
    // field; unzip lists such an entry, so it is listed here too.
    record.sizeRunsPast = central.compressedSize == kMax32;
    return record.sizeRunsPast;
}

// The entry that overlaps another, as unzip finds it: the first, in directory
// order, whose bytes (local header to the end of its data) overlap those of
// an entry before it, or that entry when it runs over this one's header by a
// size nothing vouches for; -1 when no two overlap. Entries whose local
// header was not found take no part.
qint64 ZipEntryIndex::firstOverlapping(int fd) const
{
    // In archive order the entries start in order, so any two overlap
    // exactly when one overlaps the reach of those before it.
    quint64 reach = 0;
    bool overlap = false;
    for (const Record& record : m_records) {
        if (record.dataOffset == 0)
            continue;
        if (record.localHeaderOffset < reach) {
            overlap = true;
            break;
        }
        reach = std::max(reach, endOfData(record));
    }
    if (!overlap)
        return -1;

    std::vector<quint32> byDirectory;
    for (size_t n = 0; n < m_records.size(); ++n)
        if (m_records[n].dataOffset != 0)
            byDirectory.push_back(quint32(n));
    std::sort(byDirectory.begin(), byDirectory.end(), [this](quint32 a, quint32 b) {
        return m_records[a].directoryStart < m_records[b].directoryStart;
    });
    // Where the entries so far start: where they end and which they are
    // (none of them overlapping another).
    std::map<quint64, std::pair<quint64, quint32>> taken;
    for (const quint32 n : byDirectory) {
        const quint64 start = m_records[n].localHeaderOffset;
        const quint64 end = endOfData(m_records[n]);
        const auto next = taken.lower_bound(start);
        if (next != taken.end() && next->first < end)
            return qint64(n);
        if (next != taken.begin()) {
            const auto& [before, entry] = std::prev(next)->second;
            if (before > start)
                return sizeVouchedFor(fd, m_records[entry]) ? qint64(n) : qint64(entry);
        }
        taken.emplace(start, std::pair(end, n));
    }
    return -1;
}

// Whether something besides the central record states `record`'s compressed
// size: its local header, or the data descriptor where the record's size
// puts it (its signature optional, its sizes of 4 or 8 bytes).
bool ZipEntryIndex::sizeVouchedFor(int fd, const Record& record) const
{
    if (record.localStatesSize)
        return true;
    CentralRecordView central;
    char descriptor[12];
    const quint64 at = endOfData(record);
    if (!readCentralRecord(m_directory, qsizetype(record.directoryStart), central) || at == kNowhere
        || !readAt(fd, descriptor, sizeof descriptor, at))
        return false;
    const quint32 size = quint32(central.compressedSize);
    constexpr quint32 kDescriptorSignature = 0x08074b50;
    return (readLe32(descriptor) == kDescriptorSignature && readLe32(descriptor + 4) == central.crc
            && readLe32(descriptor + 8) == size)
        || (readLe32(descriptor) == central.crc && readLe32(descriptor + 4) == size);
}

bool ZipEntryIndex::storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const
{
    if (number < 0 || number >= entryCount())
        return false;
    const Record& mine = m_records[size_t(number)];
    if (!readCentralRecord(m_directory, qsizetype(mine.directoryStart), record))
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
