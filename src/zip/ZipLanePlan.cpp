#include "zip/ZipLanePlan.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"

#include <QHash>
#include <QList>

#include <archive.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kZip64LocatorSize = 20;
constexpr qsizetype kZip64EndSize = 56;
constexpr qsizetype kLocalFixedSize = 30;
// A central directory larger than this is not held in memory for a plan.
constexpr quint64 kLargestDirectory = quint64(1) << 30;

quint16 get16(const char* p) { return quint16(quint8(p[0])) | quint16(quint8(p[1])) << 8; }
quint32 get32(const char* p) { return quint32(get16(p)) | quint32(get16(p + 2)) << 16; }
quint64 get64(const char* p) { return quint64(get32(p)) | quint64(get32(p + 4)) << 32; }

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
    int release() { return std::exchange(m_fd, -1); }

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
    quint64 uncompressed = get32(head + 22);
    quint64 compressed = get32(head + 18);
    const bool zip64Uncompressed = uncompressed == kMax32;
    const bool zip64Compressed = compressed == kMax32;
    WinZipAesField aes;
    int aesFields = 0;
    int zip64Fields = 0;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = get16(extra.data() + at);
        const quint16 size = get16(extra.data() + at + 2);
        const char* data = extra.data() + at + 4;
        if (at + 4 + size > extra.size())
            return false;
        if (id == kZip64ExtraId) {
            // The values present in the order the format gives them, each
            // only where the fixed field holds the all-ones marker.
            ++zip64Fields;
            qsizetype taken = 0;
            if (zip64Uncompressed && taken + 8 <= size) {
                uncompressed = get64(data + taken);
                taken += 8;
            }
            if (zip64Compressed && taken + 8 <= size)
                compressed = get64(data + taken);
        } else if (id == kWinZipAesExtraId) {
            ++aesFields;
            if (size == 7 && data[2] == 'A' && data[3] == 'E')
                aes = {get16(data), quint8(data[4]), get16(data + 5)};
        }
        at += 4 + size;
    }
    const quint32 crc = get32(head + 14);
    return aesFields <= 1 && zip64Fields <= 1 && get16(head + 6) == central.flags
        && get16(head + 8) == central.method && aes.version == central.aes.version
        && aes.strength == central.aes.strength && aes.method == central.aes.method
        && (crc == 0 || crc == central.crc)
        && (compressed == 0 || compressed == central.compressedSize)
        && (uncompressed == 0 || uncompressed == central.uncompressedSize);
}

} // namespace

QByteArray laneKey(const QByteArray& name)
{
    QByteArray folded;
    folded.reserve(name.size());
    bool inRun = false;
    for (const char c : name) {
        const uchar u = uchar(c);
        if (u == 0)
            break; // the name a reader hands out ends here
        if (u >= 0x20 && u < 0x7f) {
            folded.append(c == '\\' ? '/' : c);
            inRun = false;
        } else if (!inRun) {
            folded.append('\x80');
            inRun = true;
        }
    }
    QList<QByteArray> kept;
    for (const QByteArray& segment : folded.split('/')) {
        if (segment.isEmpty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join('/');
}

int laneOfKey(const QByteArray& key, int count)
{
    return count <= 1 ? 0 : int(qHash(key, 0) % uint(count));
}

// ---- the plan

bool ZipLanePlan::make(const QString& path, int count)
{
    m_path = path;
    m_lanes = std::max(count, 1);
    m_records.clear();
    m_laneRecords.clear();
    m_directory.clear();

    FileHandle file(path);
    struct stat st;
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kEndSize)
        return false;
    const quint64 size = quint64(st.st_size);

    // The end record, at the very end (no archive comment).
    char end[kEndSize];
    if (!readFully(file.fd(), end, sizeof end, size - kEndSize) || get32(end) != kEndSignature || get16(end + 20) != 0
        || get16(end + 4) != 0 || get16(end + 6) != 0 || get16(end + 8) != get16(end + 10))
        return false;
    quint64 entries = get16(end + 10);
    quint64 directorySize = get32(end + 12);
    quint64 directoryOffset = get32(end + 16);
    quint64 directoryEnd = size - kEndSize;

    char locator[kZip64LocatorSize];
    const bool hasLocator = size >= quint64(kEndSize + kZip64LocatorSize)
        && readFully(file.fd(), locator, sizeof locator, size - kEndSize - kZip64LocatorSize)
        && get32(locator) == kZip64LocatorSignature;
    if (hasLocator) {
        // Zip64: the values of the zip64 end record, which sits right before its locator.
        char record[kZip64EndSize];
        const quint64 recordOffset = get64(locator + 8);
        if (get32(locator + 4) != 0 || get32(locator + 16) > 1
            || recordOffset + kZip64EndSize + kZip64LocatorSize + kEndSize != size
            || !readFully(file.fd(), record, sizeof record, recordOffset) || get32(record) != kZip64EndSignature
            || get64(record + 4) != kZip64EndSize - 12 || get32(record + 16) != 0 || get32(record + 20) != 0
            || get64(record + 24) != get64(record + 32))
            return false;
        entries = get64(record + 32);
        directorySize = get64(record + 40);
        directoryOffset = get64(record + 48);
        directoryEnd = recordOffset;
    } else if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        return false; // zip64 markers without their records
    }
    // The central directory right before the end records: nothing prepended
    // to the archive shifts its offsets.
    if (directorySize > kLargestDirectory || directoryOffset + directorySize != directoryEnd
        || entries > directorySize / 46)
        return false;

    m_directory = QByteArray(qsizetype(directorySize), Qt::Uninitialized);
    if (!readFully(file.fd(), m_directory.data(), size_t(directorySize), directoryOffset))
        return false;
    m_directoryOffset = directoryOffset;
    m_records.reserve(size_t(entries));
    qsizetype at = 0;
    while (at < m_directory.size()) {
        CentralRecordView view;
        if (!readCentralRecord(m_directory, at, view) || view.diskStart != 0 || view.unicodePathField
            || view.localHeaderOffset + kLocalFixedSize > directoryOffset)
            return false;
        m_records.push_back({view.localHeaderOffset, quint32(view.start), quint32(view.size)});
        at += view.size;
    }
    if (m_records.size() != entries)
        return false;

    // Archive order is the order of the entries' data, which is the order a
    // reader walks them in; no two records may share an entry.
    std::sort(m_records.begin(), m_records.end(),
              [](const Record& a, const Record& b) { return a.localHeaderOffset < b.localHeaderOffset; });
    for (size_t i = 1; i < m_records.size(); ++i)
        if (m_records[i].localHeaderOffset == m_records[i - 1].localHeaderOffset)
            return false;

    // A reader takes names from the local headers: read them all, on as many
    // threads as there are lanes.
    std::vector<int> lanes(m_records.size(), 0);
    const size_t threads = size_t(std::min<qint64>(m_lanes, std::max<qint64>(1, qint64(m_records.size()) / 256)));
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
    if (!ok)
        return false;

    m_laneRecords.assign(size_t(m_lanes), {});
    for (size_t i = 0; i < m_records.size(); ++i)
        m_laneRecords[size_t(lanes[i])].push_back(quint32(i));
    return true;
}

bool ZipLanePlan::readLocalHeaders(int fd, size_t from, size_t step, std::vector<int>& lanes)
{
    QByteArray buffer;
    for (size_t i = from; i < m_records.size(); i += step) {
        Record& record = m_records[i];
        char head[kLocalFixedSize];
        if (!readFully(fd, head, sizeof head, record.localHeaderOffset) || get32(head) != kLocalSignature)
            return false;
        const quint16 nameLength = get16(head + 26);
        const quint16 extraLength = get16(head + 28);
        if (record.localHeaderOffset + kLocalFixedSize + nameLength + extraLength > m_directoryOffset)
            return false;
        record.dataOffset = record.localHeaderOffset + kLocalFixedSize + nameLength + extraLength;
        buffer.resize(nameLength + extraLength);
        if (!readFully(fd, buffer.data(), size_t(buffer.size()), record.localHeaderOffset + kLocalFixedSize))
            return false;
        for (qsizetype at = nameLength; at < buffer.size();) {
            if (at + 4 > buffer.size())
                return false;
            const quint16 id = get16(buffer.constData() + at);
            const quint16 fieldSize = get16(buffer.constData() + at + 2);
            if (id == kUnicodePathExtraId || at + 4 + fieldSize > buffer.size())
                return false;
            at += 4 + fieldSize;
        }
        CentralRecordView central;
        record.localAgrees = readCentralRecord(m_directory, qsizetype(record.directoryStart), central)
            && localHeaderAgrees(head, QByteArrayView(buffer).sliced(nameLength), central);
        QByteArray key = laneKey(QByteArray::fromRawData(buffer.constData(), nameLength));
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
    if (!mine.localAgrees || !readCentralRecord(m_directory, qsizetype(mine.directoryStart), record)
        || record.localHeaderOffset != mine.localHeaderOffset || mine.dataOffset > m_directoryOffset
        || record.compressedSize > m_directoryOffset - mine.dataOffset)
        return false;
    dataOffset = mine.dataOffset;
    return true;
}

// ---- a lane's reader

// What one lane's reader reads: the archive file up to its central
// directory, then the lane's records, then end records for them alone.
struct LaneBytes {
    int fd = -1;
    quint64 directoryOffset = 0;
    std::vector<const char*> pieces;  // the tail, piece by piece
    std::vector<quint32> pieceSizes;
    std::vector<quint64> pieceStarts; // offset of each piece within the tail
    QByteArray end;
    quint64 size = 0;                 // of the whole
    quint64 position = 0;
    QByteArray buffer;

    ~LaneBytes()
    {
        if (fd >= 0)
            ::close(fd);
    }

    la_ssize_t read(struct archive* a, const void** out)
    {
        if (position >= size)
            return 0;
        if (position < directoryOffset) {
            const size_t want = size_t(std::min<quint64>(quint64(buffer.size()), directoryOffset - position));
            ssize_t n;
            do
                n = ::pread(fd, buffer.data(), want, off_t(position));
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                archive_set_error(a, n < 0 ? errno : EIO, "Cannot read the archive");
                return ARCHIVE_FATAL;
            }
            position += quint64(n);
            *out = buffer.constData();
            return n;
        }
        const quint64 inTail = position - directoryOffset;
        const auto next = std::upper_bound(pieceStarts.begin(), pieceStarts.end(), inTail);
        const size_t piece = size_t(next - pieceStarts.begin()) - 1;
        const quint64 skip = inTail - pieceStarts[piece];
        const quint64 left = quint64(pieceSizes[piece]) - skip;
        *out = pieces[piece] + skip;
        position += left;
        return la_ssize_t(left);
    }
};

namespace {

la_ssize_t readLane(struct archive* a, void* client, const void** out)
{
    return static_cast<LaneBytes*>(client)->read(a, out);
}

la_int64_t seekLane(struct archive*, void* client, la_int64_t offset, int whence)
{
    auto* bytes = static_cast<LaneBytes*>(client);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? qint64(bytes->position) : qint64(bytes->size);
    const qint64 to = base + offset;
    if (to < 0)
        return ARCHIVE_FATAL;
    bytes->position = quint64(to);
    return to;
}

la_int64_t skipLane(struct archive*, void* client, la_int64_t request)
{
    auto* bytes = static_cast<LaneBytes*>(client);
    const quint64 left = bytes->size > bytes->position ? bytes->size - bytes->position : 0;
    const quint64 skipped = std::min<quint64>(quint64(std::max<la_int64_t>(request, 0)), left);
    bytes->position += skipped;
    return la_int64_t(skipped);
}

} // namespace

ZipLaneReader::ZipLaneReader() = default;

int ZipLaneReader::fd() const
{
    return m_bytes ? m_bytes->fd : -1;
}

ZipLaneReader::~ZipLaneReader()
{
    if (m_archive)
        archive_read_free(m_archive);
}

std::unique_ptr<ZipLaneReader> ZipLanePlan::openLane(int lane, const QString& password) const
{
    auto bytes = std::make_unique<LaneBytes>();
    bytes->fd = FileHandle(m_path).release();
    if (bytes->fd < 0)
        return nullptr;
    bytes->directoryOffset = m_directoryOffset;
    bytes->buffer = QByteArray(kBlockSize, Qt::Uninitialized);
    quint64 tail = 0;
    const std::vector<quint32>& mine = m_laneRecords[size_t(lane)];
    bytes->pieces.reserve(mine.size() + 1);
    bytes->pieceSizes.reserve(mine.size() + 1);
    bytes->pieceStarts.reserve(mine.size() + 1);
    for (const quint32 index : mine) {
        const Record& record = m_records[index];
        bytes->pieces.push_back(m_directory.constData() + record.directoryStart);
        bytes->pieceSizes.push_back(record.directorySize);
        bytes->pieceStarts.push_back(tail);
        tail += record.directorySize;
    }
    bytes->end = endOfCentralDirectory(mine.size(), tail, m_directoryOffset);
    bytes->pieces.push_back(bytes->end.constData());
    bytes->pieceSizes.push_back(quint32(bytes->end.size()));
    bytes->pieceStarts.push_back(tail);
    bytes->size = m_directoryOffset + tail + quint64(bytes->end.size());

    auto reader = std::make_unique<ZipLaneReader>();
    reader->m_archive = archive_read_new();
    if (!reader->m_archive)
        return nullptr;
    reader->m_bytes = std::move(bytes);
    struct archive* a = reader->m_archive;
    archive_read_support_format_zip_seekable(a);
    if (!password.isEmpty())
        archive_read_add_passphrase(a, password.toUtf8().constData());
    archive_read_set_read_callback(a, readLane);
    archive_read_set_seek_callback(a, seekLane);
    archive_read_set_skip_callback(a, skipLane);
    archive_read_set_callback_data(a, reader->m_bytes.get());
    if (archive_read_open1(a) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

} // namespace wisp::zipsupport
