#include "zip/ZipEntryNaming.h"

#include "zip/ZipEntryIndex.h"
#include "zip/ZipTool.h"
#include "util/FileNameBytes.h"

#include <QList>

#include <sys/stat.h>

namespace wisp::zipsupport {

namespace {

constexpr quint8 kMsDosHost = 0;
constexpr quint8 kUnixHost = 3;
constexpr quint32 kMsDosFolderAttribute = 0x10;

// The name as unzip -^ writes it: an empty, "." or ".." segment is dropped
// where a folder follows it (".." is never resolved, so no name reaches above
// the folder it is in, or onto another entry's name), and a last segment "."
// or ".." is written as "_" or "__".
template <typename Text, typename Separator>
Text mappedSegments(const Text& path, Separator separator)
{
    QList<Text> segments = path.split(separator);
    Text last = segments.takeLast();
    QList<Text> kept;
    for (const Text& segment : segments) {
        if (!segment.isEmpty() && segment != "." && segment != "..")
            kept.append(segment);
    }
    if (last == ".")
        last = "_";
    else if (last == "..")
        last = "__";
    if (!last.isEmpty())
        kept.append(last);
    return kept.join(separator);
}

// A stored name up to its first NUL byte, where every reader's name ends.
QByteArrayView upToNul(QByteArrayView name)
{
    const qsizetype nul = name.indexOf('\0');
    return nul < 0 ? name : name.first(nul);
}

// Name bytes as text: UTF-8 when they are valid UTF-8. Other bytes made on a
// host that names files as MS-DOS does are read in the MS-DOS code page; made
// anywhere else (UNIX), they are the name's very bytes (FileNameBytes), as
// Info-ZIP's zip stores such a name and its unzip gives it back.
QString decodedName(QByteArrayView bytes, quint8 host)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    if (!backslashSeparatesFolders(host))
        return fileNameText(bytes);
    return ZipTool::filenameString(bytes.toByteArray(), 0, 0);
}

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
    return mappedSegments(path, QLatin1Char('/'));
}

QByteArray cleanedPath(const QByteArray& name)
{
    return mappedSegments(name, '/');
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

ZipEntryNaming::ZipEntryNaming(std::shared_ptr<const ZipEntryIndex> index) : m_index(std::move(index)) {}
ZipEntryNaming::~ZipEntryNaming() = default;
ZipEntryNaming::ZipEntryNaming(const ZipEntryNaming&) = default;
ZipEntryNaming& ZipEntryNaming::operator=(const ZipEntryNaming&) = default;

EntryKind ZipEntryNaming::kind(qint64 number) const
{
    const ZipEntryIndex::Record& record = m_index->record(number);
    const QByteArrayView name = upToNul(m_index->name(number));
    const bool backslashes = backslashSeparatesFolders(record.host);
    const mode_t mode = mode_t(record.externalAttributes >> 16);
    if (name.endsWith('/') || (backslashes && name.endsWith('\\'))
        || (record.host == kUnixHost && S_ISDIR(mode))
        || (record.host == kMsDosHost && (record.externalAttributes & kMsDosFolderAttribute)))
        return EntryKind::Folder;
    if (record.host == kUnixHost && S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::File;
}

EntryName ZipEntryNaming::name(qint64 number) const
{
    const ZipEntryIndex::Record& record = m_index->record(number);
    EntryName name;
    name.decoded = decodedName(upToNul(m_index->name(number)), record.host);
    name.kind = kind(number);
    name.isMacResource = name.decoded.startsWith(QLatin1String("__MACOSX/"));
    name.path = cleanedPath(name.decoded, backslashSeparatesFolders(record.host));
    return name;
}

QByteArray ZipEntryNaming::laneKey(qint64 number) const
{
    return cleanedPath(foldedName(m_index->name(number), backslashSeparatesFolders(m_index->record(number).host)));
}

} // namespace wisp::zipsupport
