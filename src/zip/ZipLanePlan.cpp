#include "zip/ZipLanePlan.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipEntryNaming.h"
#include "zip/ZipReader.h"
#include "zip/ZipSupport.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace wisp::zipsupport {

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kWinZipAesExtraId = 0x9901;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
constexpr qsizetype kLocalFixedSize = 30;

class FileHandle {
public:
    explicit FileHandle(const QString& path) : m_fd(::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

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
        && (crc == 0 || crc == central.crc)
        && (compressed == 0 || compressed == central.compressedSize)
        && (uncompressed == 0 || uncompressed == central.uncompressedSize);
}

} // namespace

QByteArray laneKey(QByteArrayView name, bool backslashSeparates)
{
    return cleanedPath(foldedName(name, backslashSeparates));
}

int laneOfKey(const QByteArray& key, int count)
{
    return count <= 1 ? 0 : int(qHash(key, 0) % uint(count));
}

// ---- the plan

bool ZipLanePlan::make(const QString& path, int count)
{
    auto index = std::make_shared<ZipEntryIndex>();
    if (!index->read(path)) {
        m_records.clear();
        m_laneRecords.clear();
        return false;
    }
    return make(path, std::move(index), count);
}

bool ZipLanePlan::make(const QString& path, std::shared_ptr<const ZipEntryIndex> index, int count)
{
    m_path = path;
    m_lanes = std::max(count, 1);
    m_index = std::move(index);
    m_records.clear();
    m_laneRecords.clear();
    if (!m_index || !m_index->endsTheFile())
        return false;
    const qint64 entries = m_index->entryCount();
    for (qint64 n = 0; n < entries; ++n) {
        const ZipEntryIndex::Record& record = m_index->record(n);
        // No two records may share an entry.
        if (record.secondName || record.localHeaderOffset + kLocalFixedSize > m_index->directoryOffset()
            || (n > 0 && record.localHeaderOffset == m_index->record(n - 1).localHeaderOffset))
            return false;
    }
    m_records.assign(size_t(entries), {});

    // A reader takes names from the local headers: read them all, on as many
    // threads as there are lanes.
    FileHandle file(path);
    if (file.fd() < 0)
        return false;
    std::vector<int> lanes(m_records.size(), 0);
    const size_t threads = size_t(std::min<qint64>(m_lanes, std::max<qint64>(1, entries / 256)));
    std::atomic<bool> ok{true};
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
            if (!readLocalHeaders(file.fd(), t, threads, lanes))
                ok = false;
        });
    if (!readLocalHeaders(file.fd(), 0, threads, lanes))
        ok = false;
    for (std::thread& helper : helpers)
        helper.join();
    if (!ok) {
        m_records.clear();
        return false;
    }

    m_laneRecords.assign(size_t(m_lanes), {});
    for (size_t i = 0; i < m_records.size(); ++i)
        m_laneRecords[size_t(lanes[i])].push_back(quint32(i));
    return true;
}

bool ZipLanePlan::readLocalHeaders(int fd, size_t from, size_t step, std::vector<int>& lanes)
{
    QByteArray buffer;
    const quint64 directoryOffset = m_index->directoryOffset();
    for (size_t i = from; i < m_records.size(); i += step) {
        const ZipEntryIndex::Record& indexed = m_index->record(qint64(i));
        Record& record = m_records[i];
        char head[kLocalFixedSize];
        if (!readFully(fd, head, sizeof head, indexed.localHeaderOffset) || readLe32(head) != kLocalSignature)
            return false;
        const quint16 nameLength = readLe16(head + 26);
        const quint16 extraLength = readLe16(head + 28);
        if (indexed.localHeaderOffset + kLocalFixedSize + nameLength + extraLength > directoryOffset)
            return false;
        record.dataOffset = indexed.localHeaderOffset + kLocalFixedSize + nameLength + extraLength;
        buffer.resize(nameLength + extraLength);
        if (!readFully(fd, buffer.data(), size_t(buffer.size()), indexed.localHeaderOffset + kLocalFixedSize))
            return false;
        const QByteArrayView name = QByteArrayView(buffer).first(nameLength);
        // The reader goes by the local header's name; its host, which
        // decides what the name's backslashes are, only the central record
        // gives.
        if (name != m_index->storedName(qint64(i)))
            return false;
        for (qsizetype at = nameLength; at < buffer.size();) {
            if (at + 4 > buffer.size())
                return false;
            const quint16 id = readLe16(buffer.constData() + at);
            const quint16 fieldSize = readLe16(buffer.constData() + at + 2);
            if (id == kUnicodePathExtraId || at + 4 + fieldSize > buffer.size())
                return false;
            at += 4 + fieldSize;
        }
        CentralRecordView central;
        record.localAgrees = readCentralRecord(m_index->directory(), qsizetype(indexed.directoryStart), central)
            && localHeaderAgrees(head, QByteArrayView(buffer).sliced(nameLength), central);
        QByteArray key = laneKey(name, backslashSeparatesFolders(indexed.host));
        if (key.isEmpty())
            key = QByteArray::number(qint64(i)); // written under its number
        lanes[i] = laneOfKey(key, m_lanes);
    }
    return true;
}

qint64 ZipLanePlan::entryNumber(int lane, qint64 n) const
{
    const std::vector<quint32>& records = m_laneRecords[size_t(lane)];
    return n >= 0 && n < qint64(records.size()) ? qint64(records[size_t(n)]) : -1;
}

bool ZipLanePlan::storedEntry(qint64 number, CentralRecordView& record, quint64& dataOffset) const
{
    if (number < 0 || number >= qint64(m_records.size()))
        return false;
    const Record& mine = m_records[size_t(number)];
    const ZipEntryIndex::Record& indexed = m_index->record(number);
    const quint64 directoryOffset = m_index->directoryOffset();
    if (!mine.localAgrees || !readCentralRecord(m_index->directory(), qsizetype(indexed.directoryStart), record)
        || record.localHeaderOffset != indexed.localHeaderOffset || mine.dataOffset > directoryOffset
        || record.compressedSize > directoryOffset - mine.dataOffset)
        return false;
    dataOffset = mine.dataOffset;
    return true;
}

// ---- a lane's reader: the archive file up to its central directory, then
// the lane's records, then end records for them alone.

std::unique_ptr<ZipReader> ZipLanePlan::openLane(int lane, const QString& password,
                                                 const ZipEntryNaming* naming) const
{
    const std::vector<quint32>& mine = m_laneRecords[size_t(lane)];
    std::vector<QByteArrayView> pieces;
    pieces.reserve(mine.size() + 1);
    quint64 tail = 0;
    for (const quint32 number : mine) {
        const ZipEntryIndex::Record& record = m_index->record(number);
        pieces.emplace_back(m_index->directory().constData() + record.directoryStart, qsizetype(record.directorySize));
        tail += record.directorySize;
    }
    const quint64 directoryOffset = m_index->directoryOffset();
    return ZipReader::open(m_path, password, naming, directoryOffset, std::move(pieces),
                           endOfCentralDirectory(mine.size(), tail, directoryOffset));
}

} // namespace wisp::zipsupport
