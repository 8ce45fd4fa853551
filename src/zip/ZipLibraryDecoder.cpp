#include "zip/ZipLibraryDecoder.h"

#include <QByteArray>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <vector>

namespace wisp::zipsupport {

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
// The general purpose bits that belong to the method (LZMA's end marker,
// the options of Implode and Deflate); every other bit is the entry's.
constexpr quint16 kMethodFlags = 0x0006;
constexpr size_t kPullSize = 64 * 1024;

struct Method {
    quint16 number;
    const char* name;
    bool decoded; // by the library
};

constexpr Method kMethods[] = {
    {1, "Shrink", false},         {2, "Reduce", false},      {3, "Reduce", false},
    {4, "Reduce", false},         {5, "Reduce", false},      {6, "Implode", false},
    {9, "Deflate64", false},      {10, "PKWARE DCL Implode", false},
    {12, "bzip2", true},          {14, "LZMA", true},        {16, "IBM z/OS CMPSC", false},
    {18, "IBM TERSE", false},     {19, "IBM LZ77", false},   {20, "Zstandard", false},
    {93, "Zstandard", true},      {94, "MP3", false},        {95, "xz", true},
    {96, "JPEG", false},          {97, "WavPack", false},    {98, "PPMd", true},
};

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

void put64(QByteArray& out, quint64 v)
{
    put32(out, quint32(v & kMax32));
    put32(out, quint32(v >> 32));
}

} // namespace

// What the library reads: the local header, then the entry's bytes.
struct ZipLibraryDecoder::Source {
    QByteArray header;
    qsizetype headerGiven = 0;
    Pull pull;
    std::vector<quint8> buffer = std::vector<quint8>(kPullSize);
};

namespace {

la_ssize_t readSource(struct archive* a, void* client, const void** out)
{
    auto* source = static_cast<ZipLibraryDecoder::Source*>(client);
    if (source->headerGiven < source->header.size()) {
        *out = source->header.constData() + source->headerGiven;
        const qsizetype left = source->header.size() - source->headerGiven;
        source->headerGiven = source->header.size();
        return la_ssize_t(left);
    }
    const qint64 n = source->pull(source->buffer.data(), source->buffer.size());
    if (n < 0) {
        archive_set_error(a, EIO, "Cannot read the archive");
        return ARCHIVE_FATAL;
    }
    *out = source->buffer.data();
    return la_ssize_t(n);
}

} // namespace

ZipLibraryDecoder::ZipLibraryDecoder() = default;

ZipLibraryDecoder::~ZipLibraryDecoder()
{
    close();
}

void ZipLibraryDecoder::close()
{
    if (m_archive)
        archive_read_free(m_archive);
    m_archive = nullptr;
    m_source.reset();
}

bool ZipLibraryDecoder::decodes(quint16 method)
{
    for (const Method& m : kMethods)
        if (m.number == method)
            return m.decoded;
    return false;
}

const char* ZipLibraryDecoder::methodName(quint16 method)
{
    for (const Method& m : kMethods)
        if (m.number == method)
            return m.name;
    return nullptr;
}

bool ZipLibraryDecoder::start(quint16 method, quint16 flags, quint32 crc, quint64 compressedSize,
                              quint64 uncompressedSize, Pull pull)
{
    close();
    m_source = std::make_unique<Source>();
    m_source->pull = std::move(pull);
    const bool zip64 = compressedSize >= kMax32 || uncompressedSize >= kMax32;
    QByteArray& h = m_source->header;
    put32(h, kLocalSignature);
    put16(h, 63);                            // version needed
    put16(h, quint16(flags & kMethodFlags)); // no encryption, no data descriptor
    put16(h, method);
    put16(h, 0);                             // 00:00:00
    put16(h, (1 << 5) | 1);                  // 1980-01-01
    put32(h, crc);
    put32(h, zip64 ? kMax32 : quint32(compressedSize));
    put32(h, zip64 ? kMax32 : quint32(uncompressedSize));
    put16(h, 1);                             // the name's length
    put16(h, zip64 ? 20 : 0);                // the extra field's
    h.append('a');
    if (zip64) {
        put16(h, kZip64ExtraId);
        put16(h, 16);
        put64(h, uncompressedSize);
        put64(h, compressedSize);
    }

    m_archive = archive_read_new();
    if (!m_archive)
        return false;
    archive_read_support_format_zip_streamable(m_archive);
    // The caller checks the CRC (a WinZip AES entry of the second version
    // states none, and the library would take that for a wrong one).
    archive_read_set_format_option(m_archive, "zip", "ignorecrc32", "1");
    archive_read_set_read_callback(m_archive, readSource);
    archive_read_set_callback_data(m_archive, m_source.get());
    struct archive_entry* entry = nullptr;
    if (archive_read_open1(m_archive) != ARCHIVE_OK)
        return false;
    const int r = archive_read_next_header(m_archive, &entry);
    return r == ARCHIVE_OK || r == ARCHIVE_WARN;
}

ZipLibraryDecoder::Result ZipLibraryDecoder::next(const char** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    if (!m_archive)
        return Result::Failed;
    const void* block = nullptr;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(m_archive, &block, size, &offset);
    if (r == ARCHIVE_EOF)
        return Result::End;
    if (r != ARCHIVE_OK)
        return Result::Failed;
    *data = static_cast<const char*>(block);
    return Result::Data;
}

const char* ZipLibraryDecoder::message() const
{
    const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
    return text ? text : "the archive library cannot read the entry";
}

} // namespace wisp::zipsupport
