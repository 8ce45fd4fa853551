#include "zip/ZipEntryIndex.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

constexpr qsizetype kEndSize = 22;
constexpr qsizetype kZip64LocatorSize = 20;
constexpr qsizetype kZip64EndSize = 56;
constexpr quint64 kLongestComment = 0xFFFF;
// A central directory larger than this is not held in memory.
constexpr quint64 kLargestDirectory = quint64(1) << 30;

// Where the end record starts: at the very end, else the last one that a
// comment of the length it states follows to the end of the file.
bool findEndRecord(int fd, quint64 size, char (&end)[kEndSize], quint64& at)
{
    if (!readFully(fd, end, sizeof end, size - kEndSize))
        return false;
    if (readLe32(end) == kEndSignature && readLe16(end + 20) == 0) {
        at = size - kEndSize;
        return true;
    }
    const quint64 tailSize = std::min<quint64>(size, kEndSize + kLongestComment);
    QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
    if (!readFully(fd, tail.data(), size_t(tailSize), size - tailSize))
        return false;
    for (qsizetype p = tail.size() - kEndSize; p >= 0; --p) {
        const char* record = tail.constData() + p;
        if (readLe32(record) == kEndSignature && quint64(p) + kEndSize + readLe16(record + 20) == tailSize) {
            std::copy(record, record + kEndSize, end);
            at = size - tailSize + quint64(p);
            return true;
        }
    }
    return false;
}

} // namespace

void ZipEntryIndex::clear()
{
    m_endsTheFile = false;
    m_directoryOffset = 0;
    m_directory.clear();
    m_records.clear();
}

bool ZipEntryIndex::read(const QString& path)
{
    const int fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        clear();
        return false;
    }
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read(fd, quint64(st.st_size));
    ::close(fd);
    return ok;
}

bool ZipEntryIndex::read(int fd, quint64 size)
{
    clear();
    char end[kEndSize];
    quint64 endAt = 0;
    if (size < quint64(kEndSize) || !findEndRecord(fd, size, end, endAt) || readLe16(end + 4) != 0
        || readLe16(end + 6) != 0 || readLe16(end + 8) != readLe16(end + 10))
        return false;
    quint64 entries = readLe16(end + 10);
    quint64 directorySize = readLe32(end + 12);
    quint64 directoryOffset = readLe32(end + 16);
    quint64 directoryEnd = endAt;

    char locator[kZip64LocatorSize];
    const bool hasLocator = endAt >= quint64(kZip64LocatorSize)
        && readFully(fd, locator, sizeof locator, endAt - kZip64LocatorSize)
        && readLe32(locator) == kZip64LocatorSignature;
    if (hasLocator) {
        // Zip64: the values of the zip64 end record, which sits right before its locator.
        char record[kZip64EndSize];
        const quint64 recordOffset = readLe64(locator + 8);
        if (readLe32(locator + 4) != 0 || readLe32(locator + 16) > 1
            || recordOffset + kZip64EndSize + kZip64LocatorSize != endAt
            || !readFully(fd, record, sizeof record, recordOffset) || readLe32(record) != kZip64EndSignature
            || readLe64(record + 4) != kZip64EndSize - 12 || readLe32(record + 16) != 0
            || readLe32(record + 20) != 0 || readLe64(record + 24) != readLe64(record + 32))
            return false;
        entries = readLe64(record + 32);
        directorySize = readLe64(record + 40);
        directoryOffset = readLe64(record + 48);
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
    if (!readFully(fd, m_directory.data(), size_t(directorySize), directoryOffset)) {
        clear();
        return false;
    }
    m_directoryOffset = directoryOffset;
    m_records.reserve(size_t(entries));
    for (qsizetype at = 0; at < m_directory.size();) {
        CentralRecordView view;
        if (!readCentralRecord(m_directory, at, view) || view.diskStart != 0) {
            clear();
            return false;
        }
        m_records.push_back({view.localHeaderOffset, quint32(view.start), quint32(view.size),
                             quint8(view.versionMadeBy >> 8), view.unicodePathField});
        at += view.size;
    }
    if (m_records.size() != entries) {
        clear();
        return false;
    }
    // Archive order is the order of the entries' data; records sharing an
    // entry keep their directory order.
    std::stable_sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
        return a.localHeaderOffset < b.localHeaderOffset;
    });
    m_endsTheFile = endAt + kEndSize == size;
    return true;
}

QByteArrayView ZipEntryIndex::storedName(qint64 number) const
{
    const Record& r = record(number);
    const char* record = m_directory.constData() + r.directoryStart;
    return QByteArrayView(record + 46, readLe16(record + 28));
}

} // namespace wisp::zipsupport
