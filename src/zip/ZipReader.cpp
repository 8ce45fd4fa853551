/*
 * libarchive is shown an archive that does not exist as such: the file's bytes up to the end of
 * its entries, then the central records of the chosen entries and a new end record, both from
 * memory. open() lays out this stream and installs the read, seek and skip callbacks, which share
 * ReaderBytes::position. next() then takes one header at a time and checks it against the chosen
 * numbers in order. The view is kept by pointer, so it has to outlive the reader.
 */
#include "zip/ZipReader.h"

#include "zip/ZipCentralDirectory.h"
#include "zip/ZipStandInView.h"
#include "zip/ZipSupport.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wisp::zipsupport {

// What a reader reads: the archive file up to `fileEnd` (as the view shows
// it to the library), then pieces held in memory.
struct ReaderBytes {
    int fd = -1;
    const ZipStandInView* view = nullptr;
    quint64 fileEnd = 0;
    std::vector<QByteArrayView> pieces;
    std::vector<quint64> pieceStarts; // offset of each piece after fileEnd
    // The last piece points into this array, so it must stay unchanged once open() has set it.
    QByteArray end;
    quint64 size = 0; // of the whole
    quint64 position = 0;
    // Reused for each block from the file, so what read() hands out lasts only until the next
    // call.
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
            // Stopping at fileEnd keeps the file's own central directory out of sight; the pieces
            // take its place.
            const size_t want = size_t(std::min<quint64>(quint64(buffer.size()), fileEnd - position));
            ssize_t n;
            do
                n = ::pread(fd, buffer.data(), want, off_t(position));
            while (n < 0 && errno == EINTR);
            // Zero bytes here means the file is shorter than the view says. It is an error, as
            // returning 0 would tell the library that the archive had ended properly.
            if (n <= 0) {
                archive_set_error(a, n < 0 ? errno : EIO, "Cannot read the archive");
                return ARCHIVE_FATAL;
            }
            // The overlay needs the offset at which the block starts, so it comes before position
            // moves on.
            view->overlay(position, buffer.data(), size_t(n));
            position += quint64(n);
            *out = buffer.constData();
            return n;
        }
        const quint64 inTail = position - fileEnd;
        // Finds the last piece starting at or before the offset. With starts 0, 50 and 120, offset
        // 60 falls in piece 1 with 10 bytes to skip, and the remaining 60 are returned without
        // copying. The first start is 0, so the step back by one is always possible.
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
    // A target past the end is accepted, and read() then returns 0; a negative one fails and
    // leaves position as it was.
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
    // After a seek past the end the plain difference would wrap round to a huge number.
    const quint64 left = bytes->size > bytes->position ? bytes->size - bytes->position : 0;
    const quint64 skipped = std::min<quint64>(quint64(std::max<la_int64_t>(request, 0)), left);
    bytes->position += skipped;
    return la_int64_t(skipped);
}

} // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader()
{
    // Freed in the destructor's body, while m_bytes still exists: the library holds a pointer to
    // it for its callbacks.
    if (m_archive)
        archive_read_free(m_archive);
}

int ZipReader::fd() const
{
    return m_bytes ? m_bytes->fd : -1;
}

std::unique_ptr<ZipReader> ZipReader::open(const QString& path, const ZipStandInView& view, const QString& password,
                                           std::vector<quint32> entries)
{
    auto bytes = std::make_unique<ReaderBytes>();
    bytes->fd = ::open(fsPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (bytes->fd < 0)
        return nullptr;
    auto reader = std::make_unique<ZipReader>();
    reader->m_view = &view;
    reader->m_entries = std::move(entries);
    // From here the reader owns the descriptor, so each early return below closes it, along with
    // the archive once that is set.
    reader->m_bytes = std::move(bytes);
    // The library does not take a directory without records: nothing to read.
    if (reader->m_entries.empty())
        return reader;

    ReaderBytes& shown = *reader->m_bytes;
    shown.view = &view;
    shown.fileEnd = view.entriesEnd();
    shown.buffer = QByteArray(kBlockSize, Qt::Uninitialized);
    quint64 tail = 0;
    shown.pieces.reserve(reader->m_entries.size() + 1);
    shown.pieceStarts.reserve(reader->m_entries.size() + 1);
    for (const quint32 number : reader->m_entries) {
        shown.pieces.push_back(view.record(number));
        // Starts count from fileEnd: records of 50 and 70 bytes start at 0 and 50, and the end
        // record at 120.
        shown.pieceStarts.push_back(tail);
        tail += quint64(shown.pieces.back().size());
    }
    // The directory is declared to begin at fileEnd, the very offset where read() changes from the
    // file to the pieces.
    shown.end = endOfCentralDirectory(reader->m_entries.size(), tail, shown.fileEnd);
    shown.pieces.push_back(QByteArrayView(shown.end));
    shown.pieceStarts.push_back(tail);
    shown.size = shown.fileEnd + tail + quint64(shown.end.size());

    struct archive* a = archive_read_new();
    if (!a)
        return nullptr;
    reader->m_archive = a;
    // The seekable reader goes by the central directory, so the library sees just the entries
    // listed in it. This is also why a seek callback is needed.
    archive_read_support_format_zip_seekable(a);
    if (!password.isEmpty())
        archive_read_add_passphrase(a, password.toUtf8().constData());
    archive_read_set_read_callback(a, readBytes);
    archive_read_set_seek_callback(a, seekBytes);
    archive_read_set_skip_callback(a, skipBytes);
    archive_read_set_callback_data(a, &shown);
    if (archive_read_open1(a) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

ZipReader::Step ZipReader::next(struct archive_entry*& entry, qint64& number)
{
    // Set before anything can fail, so the caller learns which entry was due even when the step is
    // Broken or Astray; -1 means none was left.
    number = m_next < m_entries.size() ? qint64(m_entries[m_next]) : -1;
    if (!m_archive)
        return Step::End;
    const int r = archive_read_next_header(m_archive, &entry);
    // The library running out while a chosen entry is still due is not a normal end.
    if (r == ARCHIVE_EOF)
        return number < 0 ? Step::End : Step::Astray;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        return Step::Broken;
    // m_next moves only on a match, so after a mismatch the same entry is still the one due.
    if (number < 0 || !m_view->isEntry(entry, number))
        return Step::Astray;
    ++m_next;
    return Step::Entry;
}

} // namespace wisp::zipsupport
