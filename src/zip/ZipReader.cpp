#include "zip/ZipReader.h"

#include "zip/ZipEntryNaming.h"
#include "zip/ZipSupport.h"

#include <QFile>

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::zipsupport {

// What a reader reads when it does not open the file itself: the archive
// file up to `fileEnd` (as the naming shows it to the library), then pieces
// held in memory.
struct ReaderBytes {
    int fd = -1;
    const ZipEntryNaming* naming = nullptr;
    quint64 fileEnd = 0;
    std::vector<QByteArrayView> pieces;
    std::vector<quint64> pieceStarts; // offset of each piece after fileEnd
    QByteArray end;
    quint64 size = 0; // of the whole
    quint64 position = 0;
    QByteArray buffer;

    ~ReaderBytes()
    {
        if (fd >= 0)
            ::close(fd);
    }

    la_ssize_t read(struct archive* a, const void** out)
    {
        if (position >= size)
            return 0;
        if (position < fileEnd) {
            const size_t want = size_t(std::min<quint64>(quint64(buffer.size()), fileEnd - position));
            ssize_t n;
            do
                n = ::pread(fd, buffer.data(), want, off_t(position));
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                archive_set_error(a, n < 0 ? errno : EIO, "Cannot read the archive");
                return ARCHIVE_FATAL;
            }
            if (naming)
                naming->overlay(position, buffer.data(), size_t(n));
            position += quint64(n);
            *out = buffer.constData();
            return n;
        }
        const quint64 inTail = position - fileEnd;
        const auto next = std::upper_bound(pieceStarts.begin(), pieceStarts.end(), inTail);
        const size_t piece = size_t(next - pieceStarts.begin()) - 1;
        const quint64 skip = inTail - pieceStarts[piece];
        const quint64 left = quint64(pieces[piece].size()) - skip;
        *out = pieces[piece].data() + skip;
        position += left;
        return la_ssize_t(left);
    }
};

namespace {

la_ssize_t readBytes(struct archive* a, void* client, const void** out)
{
    return static_cast<ReaderBytes*>(client)->read(a, out);
}

la_int64_t seekBytes(struct archive*, void* client, la_int64_t offset, int whence)
{
    auto* bytes = static_cast<ReaderBytes*>(client);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? qint64(bytes->position) : qint64(bytes->size);
    const qint64 to = base + offset;
    if (to < 0)
        return ARCHIVE_FATAL;
    bytes->position = quint64(to);
    return to;
}

la_int64_t skipBytes(struct archive*, void* client, la_int64_t request)
{
    auto* bytes = static_cast<ReaderBytes*>(client);
    const quint64 left = bytes->size > bytes->position ? bytes->size - bytes->position : 0;
    const quint64 skipped = std::min<quint64>(quint64(std::max<la_int64_t>(request, 0)), left);
    bytes->position += skipped;
    return la_int64_t(skipped);
}

struct archive* newReader(const QString& password)
{
    struct archive* a = archive_read_new();
    if (!a)
        return nullptr;
    archive_read_support_format_zip_seekable(a);
    if (!password.isEmpty())
        archive_read_add_passphrase(a, password.toUtf8().constData());
    return a;
}

// An archive without entries is its end record alone; the seekable reader does
// not recognise it.
bool isEmptyArchive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(22);
    return head.size() == 22 && head.startsWith(QByteArray("PK\x05\x06", 4)) && head.mid(4, 12).count('\0') == 12;
}

} // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader()
{
    if (m_archive)
        archive_read_free(m_archive);
}

int ZipReader::fd() const
{
    return m_bytes ? m_bytes->fd : -1;
}

std::unique_ptr<ZipReader> ZipReader::open(const QString& path, const QString& password, const ZipEntryNaming* naming)
{
    if (naming && naming->showsOtherBytes()) {
        struct stat st;
        if (::stat(fsPath(path).constData(), &st) != 0)
            return nullptr;
        return open(path, password, naming, quint64(st.st_size), {}, {});
    }
    auto reader = std::make_unique<ZipReader>();
    reader->m_archive = newReader(password);
    if (!reader->m_archive)
        return nullptr;
    if (archive_read_open_filename(reader->m_archive, fsPath(path).constData(), size_t(kBlockSize)) == ARCHIVE_OK)
        return reader;
    archive_read_free(reader->m_archive);
    reader->m_archive = nullptr;
    if (!isEmptyArchive(path))
        return nullptr;
    reader->m_archive = archive_read_new();
    if (!reader->m_archive)
        return nullptr;
    archive_read_support_format_zip_streamable(reader->m_archive);
    if (archive_read_open_filename(reader->m_archive, fsPath(path).constData(), 4096) != ARCHIVE_OK)
        return nullptr;
    return reader; // its first header is the end
}

std::unique_ptr<ZipReader> ZipReader::open(const QString& path, const QString& password, const ZipEntryNaming* naming,
                                           quint64 fileEnd, std::vector<QByteArrayView> pieces, QByteArray end)
{
    auto bytes = std::make_unique<ReaderBytes>();
    bytes->fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (bytes->fd < 0)
        return nullptr;
    bytes->naming = naming && naming->showsOtherBytes() ? naming : nullptr;
    bytes->fileEnd = fileEnd;
    bytes->buffer = QByteArray(kBlockSize, Qt::Uninitialized);
    bytes->end = std::move(end);
    if (!bytes->end.isEmpty())
        pieces.push_back(QByteArrayView(bytes->end));
    bytes->pieces = std::move(pieces);
    quint64 tail = 0;
    bytes->pieceStarts.reserve(bytes->pieces.size());
    for (const QByteArrayView piece : bytes->pieces) {
        bytes->pieceStarts.push_back(tail);
        tail += quint64(piece.size());
    }
    bytes->size = fileEnd + tail;

    auto reader = std::make_unique<ZipReader>();
    reader->m_archive = newReader(password);
    if (!reader->m_archive)
        return nullptr;
    reader->m_bytes = std::move(bytes);
    struct archive* a = reader->m_archive;
    archive_read_set_read_callback(a, readBytes);
    archive_read_set_seek_callback(a, seekBytes);
    archive_read_set_skip_callback(a, skipBytes);
    archive_read_set_callback_data(a, reader->m_bytes.get());
    if (archive_read_open1(a) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

} // namespace wisp::zipsupport
