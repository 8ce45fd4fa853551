#include "zip/ZipStandInView.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipEntryNaming.h"

#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace wisp::zipsupport {

namespace {

constexpr qsizetype kLocalFixedSize = 30;
constexpr qsizetype kCentralFixedSize = 46;
constexpr quint8 kUnixHost = 3;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
// What a hidden field's id becomes: an id no reader knows, so it is passed over.
constexpr char kHiddenFieldId[2] = {'W', 'W'};

void set16(char* at, quint16 v)
{
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

void set32(char* at, quint32 v)
{
    set16(at, quint16(v & 0xFFFF));
    set16(at + 2, quint16(v >> 16));
}

} // namespace

ZipStandInView::ZipStandInView(std::shared_ptr<const ZipEntryIndex> index, const ZipEntryNaming& naming)
    : m_index(std::move(index))
{
    const qint64 count = m_index->entryCount();
    m_folders.resize(size_t(count));
    m_directory.reserve(m_index->directory().size());
    m_recordStarts.reserve(size_t(count) + 1);
    for (qint64 n = 0; n < count; ++n) {
        const EntryKind kind = naming.kind(n);
        m_folders[size_t(n)] = kind == EntryKind::Folder;
        addRecord(n, kind);
    }
    m_recordStarts.push_back(quint32(m_directory.size()));
}

ZipStandInView::~ZipStandInView() = default;

char ZipStandInView::standInByte(qint64 number, qsizetype at) const
{
    const qsizetype length = m_index->record(number).localNameLength;
    if (m_folders[size_t(number)] && at == length - 1)
        return '/';
    quint64 value = quint64(number);
    for (qsizetype i = 0; i < at && value > 0; ++i)
        value /= 26;
    return char('a' + value % 26);
}

void ZipStandInView::addRecord(qint64 number, EntryKind kind)
{
    const ZipEntryIndex::Record& record = m_index->record(number);
    const char* original = m_index->directory().constData() + record.directoryStart;
    const quint16 storedNameLength = readLe16(original + 28);
    const quint16 extraLength = readLe16(original + 30);
    const qsizetype start = m_directory.size();

    m_directory.append(original, kCentralFixedSize);
    for (qsizetype i = 0; i < record.localNameLength; ++i)
        m_directory.append(standInByte(number, i));
    // The extra fields but a Unicode Path field, which would name the entry.
    const char* extra = original + kCentralFixedSize + storedNameLength;
    for (qsizetype at = 0; at + 4 <= extraLength;) {
        const quint16 id = readLe16(extra + at);
        const quint16 size = readLe16(extra + at + 2);
        if (at + 4 + size > extraLength)
            break; // the directory's reading checked the fields
        if (id != kUnicodePathExtraId)
            m_directory.append(extra + at, 4 + size);
        at += 4 + size;
    }
    char* fixed = m_directory.data() + start;
    set16(fixed + 28, record.localNameLength);
    set16(fixed + 30, quint16(m_directory.size() - start - kCentralFixedSize - record.localNameLength));
    set16(fixed + 32, 0); // no comment
    // A link, or any kind of file that is no plain one, is read as a plain
    // file: its data is what the entry holds.
    const mode_t type = mode_t(record.externalAttributes >> 16) & S_IFMT;
    if (kind != EntryKind::Folder && record.host == kUnixHost && type != 0 && type != S_IFREG)
        set32(fixed + 38, (record.externalAttributes & ~(quint32(S_IFMT) << 16)) | (quint32(S_IFREG) << 16));
    // The entry's true offset, bytes before the archive counted.
    if (readLe32(fixed + 42) != record.localHeaderOffset || record.localHeaderOffset >= kMax32) {
        // (Empty only for a record whose extra fields cannot take a zip64
        // field: its entry is then not found where the record says.)
        const QByteArray moved = withLocalHeaderOffset(m_directory.mid(start), record.localHeaderOffset);
        if (!moved.isEmpty()) {
            m_directory.truncate(start);
            m_directory.append(moved);
        }
    }
    m_recordStarts.push_back(quint32(start));
}

quint64 ZipStandInView::entriesEnd() const
{
    return m_index->directoryOffset();
}

QByteArrayView ZipStandInView::record(qint64 number) const
{
    const quint32 start = m_recordStarts[size_t(number)];
    return QByteArrayView(m_directory.constData() + start, m_recordStarts[size_t(number) + 1] - start);
}

void ZipStandInView::overlay(quint64 offset, char* bytes, size_t size) const
{
    const quint64 end = offset + size;
    const qint64 count = m_index->entryCount();
    // Entries do not overlap, so their names lie in archive order: the first
    // whose name ends past `offset`.
    qint64 low = 0;
    qint64 high = count;
    while (low < high) {
        const qint64 mid = low + (high - low) / 2;
        const ZipEntryIndex::Record& r = m_index->record(mid);
        if (r.localHeaderOffset + kLocalFixedSize + r.localNameLength <= offset)
            low = mid + 1;
        else
            high = mid;
    }
    for (qint64 n = low; n < count; ++n) {
        const ZipEntryIndex::Record& r = m_index->record(n);
        const quint64 nameAt = r.localHeaderOffset + kLocalFixedSize;
        if (nameAt >= end)
            break;
        const quint64 from = std::max(offset, nameAt);
        const quint64 to = std::min(end, nameAt + r.localNameLength);
        for (quint64 at = from; at < to; ++at)
            bytes[at - offset] = standInByte(n, qsizetype(at - nameAt));
    }
    const std::vector<quint64>& ids = m_index->localUnicodePathIds();
    for (auto id = std::lower_bound(ids.begin(), ids.end(), offset > 1 ? offset - 1 : 0); id != ids.end() && *id < end;
         ++id) {
        for (quint64 i = 0; i < 2; ++i)
            if (*id + i >= offset && *id + i < end)
                bytes[*id + i - offset] = kHiddenFieldId[i];
    }
}

bool ZipStandInView::isEntry(struct archive_entry* entry, qint64 number) const
{
    const char* read = archive_entry_pathname(entry);
    if (number < 0 || number >= m_index->entryCount() || !read)
        return false;
    // The library adds a slash to a folder's name that has none.
    qsizetype readLength = qsizetype(std::strlen(read));
    qsizetype length = m_index->record(number).localNameLength;
    if (readLength > 0 && read[readLength - 1] == '/')
        --readLength;
    if (m_folders[size_t(number)] && length > 0)
        --length;
    if (readLength != length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (read[i] != standInByte(number, i))
            return false;
    return true;
}

} // namespace wisp::zipsupport
