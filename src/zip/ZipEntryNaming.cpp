#include "zip/ZipEntryNaming.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"
#include "util/FileNameBytes.h"

#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace wisp::zipsupport {

namespace {

// Drops empty and "." segments and resolves ".." ones (".." at the top vanishes).
template <typename Text, typename Separator>
Text joinedCleanSegments(const Text& path, Separator separator)
{
    QList<Text> kept;
    for (const Text& segment : path.split(separator)) {
        if (segment.isEmpty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join(separator);
}

// Name bytes as text: UTF-8 when they are valid UTF-8. Other bytes made on a
// host that names files as MS-DOS does, or on one not known, are read in the
// MS-DOS code page; made anywhere else (UNIX), they are the name's very bytes
// (FileNameBytes), as Info-ZIP's zip stores such a name and its unzip gives
// it back.
QString decodedName(const QByteArray& bytes, std::optional<quint8> host)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    if (host && !backslashSeparatesFolders(*host))
        return fileNameText(bytes);
    return ZipTool::filenameString(bytes, 0, 0);
}

// The name as the library hands it out: its UTF-8 form when it has one, else
// its bytes decoded. `raw` receives the bytes the text was made from.
QString libraryName(struct archive_entry* entry, QByteArray& raw, std::optional<quint8> host)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        raw = utf8;
        return QString::fromUtf8(utf8);
    }
    const char* bytes = archive_entry_pathname(entry);
    raw = bytes ? QByteArray(bytes) : QByteArray();
    return decodedName(raw, host);
}

// A stored name up to its first NUL byte, where every reader's name ends.
QByteArrayView upToNul(QByteArrayView name)
{
    const qsizetype nul = name.indexOf('\0');
    return nul < 0 ? name : name.first(nul);
}

// Whether the entry's name keeps its backslashes as characters: made on a
// host that does not separate folders with them, with one in its name, which
// the central directory alone gives.
bool keepsBackslashes(const ZipEntryIndex& index, qint64 number)
{
    const ZipEntryIndex::Record& record = index.record(number);
    return !record.secondName && !backslashSeparatesFolders(record.host)
        && upToNul(index.storedName(number)).contains('\\');
}

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qsizetype kLocalFixedSize = 30;

} // namespace

bool backslashSeparatesFolders(quint8 host)
{
    switch (host) {
    case 0:  // MS-DOS, OS/2 FAT
    case 6:  // OS/2 HPFS
    case 10: // Windows NTFS
    case 11: // Windows NTFS (Info-ZIP's number)
    case 14: // VFAT
        return true;
    default:
        return false;
    }
}

QString cleanedPath(const QString& name, bool backslashSeparates)
{
    QString path = name;
    if (backslashSeparates)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return joinedCleanSegments(path, QLatin1Char('/'));
}

QByteArray cleanedPath(const QByteArray& name)
{
    return joinedCleanSegments(name, '/');
}

QByteArray foldedName(QByteArrayView name, bool backslashSeparates)
{
    QByteArray folded;
    folded.reserve(name.size());
    bool inRun = false;
    for (const char c : upToNul(name)) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7f) {
            folded.append(backslashSeparates && c == '\\' ? '/' : c);
            inRun = false;
        } else if (!inRun) {
            folded.append('\x80');
            inRun = true;
        }
    }
    return folded;
}

ZipEntryNaming::ZipEntryNaming(std::shared_ptr<const ZipEntryIndex> index, const QString& path)
    : m_index(std::move(index))
{
    if (!m_index)
        return;
    m_shownEntries.assign(size_t(m_index->entryCount()), false);
    int fd = -1;
    for (qint64 n = 0; n < m_index->entryCount(); ++n) {
        if (!keepsBackslashes(*m_index, n))
            continue;
        if (fd < 0 && (fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC)) < 0)
            break;
        // Only a local header that stores the very name of the central record.
        const QByteArrayView stored = m_index->storedName(n);
        const quint64 at = m_index->record(n).localHeaderOffset;
        char head[kLocalFixedSize];
        if (!readFully(fd, head, sizeof head, at) || readLe32(head) != kLocalSignature
            || readLe16(head + 26) != stored.size())
            continue;
        QByteArray local(stored.size(), Qt::Uninitialized);
        if (!readFully(fd, local.data(), size_t(local.size()), at + kLocalFixedSize) || local != stored)
            continue;
        m_shown.push_back({at + kLocalFixedSize, local.replace('\\', '_')});
        m_shownEntries[size_t(n)] = true;
    }
    if (fd >= 0)
        ::close(fd);
    std::sort(m_shown.begin(), m_shown.end(), [](const Shown& a, const Shown& b) { return a.offset < b.offset; });
}

ZipEntryNaming::~ZipEntryNaming() = default;
ZipEntryNaming::ZipEntryNaming(ZipEntryNaming&&) noexcept = default;
ZipEntryNaming& ZipEntryNaming::operator=(ZipEntryNaming&&) noexcept = default;

ZipEntryNaming ZipEntryNaming::ofArchive(const QString& path)
{
    auto index = std::make_shared<ZipEntryIndex>();
    if (!index->read(path))
        return {};
    return ZipEntryNaming(std::move(index), path);
}

EntryName ZipEntryNaming::name(struct archive_entry* entry, qint64 number) const
{
    EntryName name;
    QByteArray raw;
    const bool indexed = m_index && number >= 0 && number < m_index->entryCount();
    const std::optional<quint8> host = indexed ? std::optional(m_index->record(number).host) : std::nullopt;
    name.decoded = libraryName(entry, raw, host);
    // The central directory's name, when the library read this very entry.
    bool keeps = false;
    if (indexed && keepsBackslashes(*m_index, number)) {
        const QByteArray stored = upToNul(m_index->storedName(number)).toByteArray();
        QByteArray seen = stored;
        if (m_shownEntries[size_t(number)])
            seen.replace('\\', '_');
        if (foldedName(raw, true) == foldedName(seen, true)) {
            keeps = true;
            name.fromDirectory = true;
            raw = stored;
            name.decoded = decodedName(stored, host);
        }
    }
    name.isDirectory =
        raw.endsWith('/') || (!keeps && raw.endsWith('\\')) || archive_entry_filetype(entry) == AE_IFDIR;
    name.isMacResource = name.decoded.startsWith(QLatin1String("__MACOSX/"));
    name.path = cleanedPath(name.decoded, !keeps);
    if (name.path.isEmpty() && !name.isDirectory)
        name.path = QString::number(number);
    return name;
}

QString ZipEntryNaming::storedPath(qint64 number) const
{
    if (!m_index || number < 0 || number >= m_index->entryCount())
        return {};
    const QString decoded =
        decodedName(upToNul(m_index->storedName(number)).toByteArray(), m_index->record(number).host);
    return cleanedPath(decoded, !keepsBackslashes(*m_index, number));
}

void ZipEntryNaming::overlay(quint64 offset, char* bytes, size_t size) const
{
    const quint64 end = offset + size;
    auto shown = std::lower_bound(m_shown.begin(), m_shown.end(), offset, [](const Shown& s, quint64 at) {
        return s.offset + quint64(s.bytes.size()) <= at;
    });
    for (; shown != m_shown.end() && shown->offset < end; ++shown) {
        const quint64 from = std::max(offset, shown->offset);
        const quint64 to = std::min(end, shown->offset + quint64(shown->bytes.size()));
        std::memcpy(bytes + (from - offset), shown->bytes.constData() + (from - shown->offset), size_t(to - from));
    }
}

} // namespace wisp::zipsupport
