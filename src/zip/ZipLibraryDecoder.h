#pragma once

// The data of an entry compressed with a method the product does not decode
// itself (bzip2, LZMA, xz, Zstandard, PPMd), decoded by libarchive (not part
// of the public interface). The library is given that one entry's bytes and
// nothing else: a one-entry archive made from the central record's facts (a
// local header with a plain stand-in name, no encryption, no extra field but
// the sizes' own), then the entry's compressed bytes, already decrypted,
// pulled from the caller as the library asks for them.

#include <QtGlobal>

#include <functional>
#include <memory>

struct archive;

namespace wisp::zipsupport {

class ZipLibraryDecoder {
public:
    // Up to `max` of the entry's compressed bytes into `into`; 0 once all are
    // given, -1 when they cannot be read.
    using Pull = std::function<qint64(quint8* into, size_t max)>;

    enum class Result { Data, End, Failed };

    ZipLibraryDecoder();
    ~ZipLibraryDecoder();
    ZipLibraryDecoder(const ZipLibraryDecoder&) = delete;
    ZipLibraryDecoder& operator=(const ZipLibraryDecoder&) = delete;

    // Whether entries of `method` are decoded this way.
    static bool decodes(quint16 method);
    // The method's name, for messages ("method 9" for one without a name here).
    static const char* methodName(quint16 method);

    // Starts on an entry of `method` (with the method's own general purpose
    // bits, 1 and 2, from `flags`) whose `compressedSize` bytes `pull` gives
    // and that the library is told holds `uncompressedSize` bytes with CRC
    // `crc`. The caller checks the size and the CRC of what comes out, and
    // that the library used every compressed byte (consumed()); `pull` must
    // stay valid until the decoder is done or started again.
    bool start(quint16 method, quint16 flags, quint32 crc, quint64 compressedSize, quint64 uncompressedSize,
               Pull pull);

    // The next block of the entry's bytes, valid until the next call.
    Result next(const char** data, size_t* size);

    // The compressed bytes the library has used so far (not those it only
    // read ahead).
    quint64 consumed() const;

    // What went wrong, for the log.
    const char* message() const;

    struct Source; // what the library reads

private:
    void close();

    struct archive* m_archive = nullptr;
    std::unique_ptr<Source> m_source;
};

} // namespace wisp::zipsupport
