#include "zip/ZipLibraryDecoder.h"

#include <QByteArray>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <vector>

namespace wisp::zipsupport {

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint32 kMax32 = 0xFFFFFFFFu;
constexpr qsizetype kLocalFixedSize = 30;
constexpr quint16 kZip64FieldSize = 20; // its id and size, then both sizes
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
    // The local header: no encryption, no data descriptor, the name "a",
    // and the sizes in a zip64 field when they do not fit its own.
    const bool zip64 = compressedSize >= kMax32 || uncompressedSize >= kMax32;
    QByteArray& h = m_source->header;
    h = QByteArray(kLocalFixedSize + 1 + (zip64 ? kZip64FieldSize : 0), '\0');
    char* at = h.data();
    qToLittleEndian<quint32>(kLocalSignature, at);
    qToLittleEndian<quint16>(63, at + 4); // version needed
    qToLittleEndian<quint16>(quint16(flags & kMethodFlags), at + 6);
    qToLittleEndian<quint16>(method, at + 8);
    qToLittleEndian<quint16>((1 << 5) | 1, at + 12); // 1980-01-01, 00:00:00
    qToLittleEndian<quint32>(crc, at + 14);
    qToLittleEndian<quint32>(zip64 ? kMax32 : quint32(compressedSize), at + 18);
    qToLittleEndian<quint32>(zip64 ? kMax32 : quint32(uncompressedSize), at + 22);
    qToLittleEndian<quint16>(1, at + 26);
    qToLittleEndian<quint16>(zip64 ? kZip64FieldSize : 0, at + 28);
    at[kLocalFixedSize] = 'a';
    if (zip64) {
        char* field = at + kLocalFixedSize + 1;
        qToLittleEndian<quint16>(kZip64ExtraId, field);
        qToLittleEndian<quint16>(16, field + 2);
        qToLittleEndian<quint64>(uncompressedSize, field + 4);
        qToLittleEndian<quint64>(compressedSize, field + 12);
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

quint64 ZipLibraryDecoder::consumed() const
{
    if (!m_archive)
        return 0;
    // The raw stream's position: what the format reader has used of it.
    const la_int64_t used = archive_filter_bytes(m_archive, -1);
    return used > m_source->header.size() ? quint64(used - m_source->header.size()) : 0;
}

const char* ZipLibraryDecoder::message() const
{
    const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
    return text ? text : "the archive library cannot read the entry";
}

} // namespace wisp::zipsupport
