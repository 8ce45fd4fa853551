/*
 * Turns one entry's stored bytes into checked plain data, a block per call. open() only resets the
 * shared State; the first next() runs begin(), which sets up the cipher and then the decoder, and
 * checkPassword() stops after the cipher half. File bytes then flow through pull(), which decrypts
 * them, into a stored, zlib or library decoder, and out through hand(), which counts and checksums
 * them. When the decoder is done, finish() compares the totals with the central record. fail() or
 * finish() stores the final status, which later calls repeat until the next open().
 */
#include "zip/ZipEntryDataReader.h"

#include "zip/ZipAesCipher.h"
#include "zip/ZipEntryFacts.h"
#include "zip/ZipEntryIndex.h"
#include "zip/ZipLibraryDecoder.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTraditionalCipher.h"

#include <zlib.h>

#include <optional>
#include <vector>

namespace wisp::zipsupport {

namespace {

constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kLzma = 14;
constexpr quint16 kWinZipAesMethod = 99;
constexpr quint16 kStrongEncryptionFlag = 0x0040;
// Traced with 16-byte AES blocks, a full buffer is 8192 of them, so a full read ends on a block
// boundary.
constexpr size_t kInputSize = 128 * 1024; // a whole number of AES blocks
constexpr size_t kOutputSize = 128 * 1024;

enum class Decoder { Stored, Inflate, Library };

} // namespace

// Everything that changes while an entry is read. It outlives the entry: open() resets part of it,
// beginCipher() and beginDecoder() the rest, and the two buffers and the zlib stream are reused
// for the next entry.
struct ZipEntryDataReader::State {
    int fd = -1;
    ZipEntryFacts facts;
    bool factsRead = false;
    quint64 dataOffset = 0;
    bool sizeRunsPast = false; // its compressed size runs past the entries

    // Two flags, because checkPassword() sets up the cipher without the decoder; next() must then
    // add only the missing half.
    bool begun = false;
    bool cipherBegun = false;
    std::optional<Status> final; // set once the entry is done, one way or the other
    QString message;

    Cipher cipher = Cipher::None;
    quint16 method = kStored; // under any encryption
    Decoder decoder = Decoder::Stored;
    // Moves together with payloadLeft: each successful pull() raises one and lowers the other by
    // the same amount.
    quint64 at = 0;          // where the next stored byte lies in the file
    quint64 payloadLeft = 0; // compressed bytes not yet read (no encryption header, no code)
    // Set for library decoding only, as the total that consumed() is compared with.
    quint64 payload = 0;     // all of them
    bool toldOneByte = false; // the library was told an empty entry holds a byte
    quint64 codeAt = 0;      // the authentication code's place
    std::optional<ZipTraditionalCipher> traditional;
    ZipAesCipher aes;

    // Initialised at the first deflated entry and only reset for later ones. zipReady says whether
    // the destructor has anything to release.
    z_stream zip{};
    bool zipReady = false;
    bool streamEnded = false;
    ZipLibraryDecoder library;

    quint64 produced = 0;
    uLong crc = 0;

    std::vector<quint8> input = std::vector<quint8>(kInputSize);
    std::vector<quint8> output = std::vector<quint8>(kOutputSize);

    ~State()
    {
        if (zipReady)
            inflateEnd(&zip);
    }
};

ZipEntryDataReader::ZipEntryDataReader(const QByteArray& password)
    : m_password(password), m_state(std::make_unique<State>())
{
}

ZipEntryDataReader::~ZipEntryDataReader() = default;

// Reads nothing from the file, so problems with the record surface at the first next() or
// checkPassword(). The index is not kept, but the descriptor is: it must stay open while the entry
// is read, and it is not closed here.
void ZipEntryDataReader::open(int fd, const ZipEntryIndex& index, qint64 number)
{
    State& s = *m_state;
    s.fd = fd;
    s.begun = false;
    s.cipherBegun = false;
    s.final.reset();
    s.message.clear();
    s.cipher = Cipher::None;
    s.traditional.reset();
    s.factsRead = ZipEntryFacts::read(index, number, s.facts);
    s.sizeRunsPast = false;
    if (s.factsRead) {
        const ZipEntryIndex::Record& record = index.record(number);
        s.dataOffset = record.dataOffset;
        s.sizeRunsPast = record.sizeRunsPast;
    }
}

// None until next() or checkPassword() has run beginCipher(). It is set before the password is
// tried, so it also tells the kind after WrongPassword.
ZipEntryDataReader::Cipher ZipEntryDataReader::cipher() const
{
    return m_state->cipher;
}

const QString& ZipEntryDataReader::message() const
{
    return m_state->message;
}

// Ends the entry: with final set, next() and checkPassword() return this status without touching
// the file again.
ZipEntryDataReader::Status ZipEntryDataReader::fail(Status status, const QString& message)
{
    m_state->final = status;
    m_state->message = message;
    return status;
}

// The entry's stored bytes after any encryption header, decrypted: up to
// `max` into `into`; 0 once all are read, -1 when the file cannot be read.
qint64 ZipEntryDataReader::pull(quint8* into, size_t max)
{
    State& s = *m_state;
    // Capped by payloadLeft, which excludes the WinZip AES code, so that code is not decrypted as
    // data. With 300 bytes left and room for 128 KiB, 300 are read and the next call returns 0.
    const size_t n = size_t(std::min<quint64>(quint64(max), s.payloadLeft));
    if (n == 0)
        return 0;
    if (!readFully(s.fd, into, n, s.at))
        return -1;
    s.at += n;
    s.payloadLeft -= n;
    // Both ciphers carry state from byte to byte, so the bytes must pass through here once each
    // and in file order.
    if (s.cipher == Cipher::Traditional)
        s.traditional->decrypt(into, n);
    else if (s.cipher == Cipher::WinZipAes)
        s.aes.decrypt(into, n);
    return qint64(n);
}

// What the record says of the encryption, and the password's check.
ZipEntryDataReader::Status ZipEntryDataReader::beginCipher()
{
    State& s = *m_state;
    // Set before the checks: a failure is remembered in final, and a success must not be repeated
    // by begin() after checkPassword().
    s.cipherBegun = true;
    // Must come first, as nothing in facts may be used when reading them failed.
    if (!s.factsRead)
        return fail(Status::BadData, QStringLiteral("its central record cannot be read"));
    if (s.sizeRunsPast)
        return fail(Status::BadData, QStringLiteral("its central compressed size of %1 bytes runs past the entries")
                                         .arg(s.facts.record.compressedSize));
    // The local header only says where the data starts (the index has
    // refused an archive whose local headers contradict their records).
    const CentralRecordView& record = s.facts.record;
    s.method = record.method;
    s.at = s.dataOffset;
    s.payloadLeft = record.compressedSize;
    if (s.facts.encrypted() && (record.flags & kStrongEncryptionFlag))
        return fail(Status::Unsupported, QStringLiteral("strong encryption is not read"));
    // Method 99 only marks the encryption; the method the decoder needs is in the extra field and
    // replaces it below. The field is checked first because the salt size depends on its strength.
    if (record.method == kWinZipAesMethod) {
        if (!s.facts.encrypted() || (record.aes.version != 1 && record.aes.version != 2)
            || !ZipAesCipher::knowsStrength(record.aes.strength))
            return fail(Status::Unsupported, QStringLiteral("a WinZip AES entry without a field it can read"));
        s.cipher = Cipher::WinZipAes;
        s.method = record.aes.method;
    } else if (s.facts.encrypted()) {
        s.cipher = Cipher::Traditional;
    }

    if (s.cipher == Cipher::Traditional) {
        // Guards the subtraction below: payloadLeft is unsigned and would wrap to a huge count.
        if (s.payloadLeft < ZipTraditionalCipher::kHeaderSize)
            return fail(Status::BadData, QStringLiteral("too short for its encryption header"));
        if (m_password.isEmpty())
            return fail(Status::WrongPassword, QStringLiteral("Passphrase required"));
        quint8 header[ZipTraditionalCipher::kHeaderSize];
        if (!readFully(s.fd, header, sizeof header, s.at))
            return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
        s.traditional.emplace(m_password);
        // The check compares very little, so a wrong password can pass it by chance; such an entry
        // then fails in the decoder or at the CRC in finish().
        if (!s.traditional->passesCheck(header,
                                        ZipTraditionalCipher::checkByte(record.crc, s.facts.dosTime, record.flags)))
            return fail(Status::WrongPassword, QStringLiteral("Incorrect passphrase"));
        // The header has gone through the cipher by now, leaving its keys ready for the first data
        // byte, so pull() must start right behind it.
        s.at += sizeof header;
        s.payloadLeft -= sizeof header;
    } else if (s.cipher == Cipher::WinZipAes) {
        const size_t salt = ZipAesCipher::saltSize(record.aes.strength);
        // The stored layout is salt, password verifier, data, authentication code. All but the
        // data must fit, or the subtraction below would wrap.
        if (s.payloadLeft < salt + ZipAesCipher::kVerifierSize + ZipAesCipher::kCodeSize)
            return fail(Status::BadData, QStringLiteral("too short for its salt and authentication code"));
        if (m_password.isEmpty())
            return fail(Status::WrongPassword, QStringLiteral("Passphrase required"));
        quint8 head[ZipAesCipher::kLongestSalt + ZipAesCipher::kVerifierSize];
        if (!readFully(s.fd, head, salt + ZipAesCipher::kVerifierSize, s.at))
            return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
        const quint8 verifier[ZipAesCipher::kVerifierSize] = {head[salt], head[salt + 1]};
        if (!s.aes.start(m_password, record.aes.strength, head, verifier))
            return fail(Status::WrongPassword, QStringLiteral("Incorrect passphrase"));
        s.at += salt + ZipAesCipher::kVerifierSize;
        // For AES-256 with 128 stored bytes, the 16-byte salt, 2-byte verifier and 10-byte code
        // leave 100 bytes of data. The data starts at offset 18 and the code at 118.
        s.payloadLeft -= salt + ZipAesCipher::kVerifierSize + ZipAesCipher::kCodeSize;
        s.codeAt = s.at + s.payloadLeft;
    }
    // Data means here, as in beginDecoder() and begin(), that setup may go on; no block has been
    // produced.
    return Status::Data;
}

ZipEntryDataReader::Status ZipEntryDataReader::beginDecoder()
{
    State& s = *m_state;
    s.produced = 0;
    // The starting value of zlib's CRC, which hand() carries on from block to block.
    s.crc = crc32(0, nullptr, 0);
    s.streamEnded = false;
    const CentralRecordView& record = s.facts.record;
    if (s.method == kStored) {
        s.decoder = Decoder::Stored;
    } else if (s.method == kDeflated) {
        s.decoder = Decoder::Inflate;
        // Negative window bits select raw deflate, as zip entries have no zlib header or trailer.
        // A reset keeps that setting and saves allocating again.
        const int r = s.zipReady ? inflateReset(&s.zip) : inflateInit2(&s.zip, -MAX_WBITS);
        if (r != Z_OK)
            return fail(Status::ReadFailed, QStringLiteral("Decompression failed to start"));
        s.zipReady = true;
        // Drops input left from an earlier entry, so that inflateNext() fetches this entry's first
        // bytes.
        s.zip.next_in = nullptr;
        s.zip.avail_in = 0;
    } else if (ZipLibraryDecoder::decodes(s.method)) {
        s.decoder = Decoder::Library;
        // Taken before start() is given the callback, since each pull() lowers payloadLeft.
        s.payload = s.payloadLeft;
        // An entry of no bytes is decoded too, its stream held to what its
        // record says like any other. The library fails on an empty LZMA
        // stream it is told is empty: it is told of one byte instead, and
        // nothing may come out (hand() refuses the first byte).
        s.toldOneByte = s.method == kLzma && record.uncompressedSize == 0;
        // The callback is the library's source of compressed bytes: they arrive already decrypted
        // and stop at this entry's end.
        if (!s.library.start(s.method, record.flags, record.crc, s.payloadLeft,
                             s.toldOneByte ? 1 : record.uncompressedSize,
                             [this](quint8* into, size_t max) { return pull(into, max); }))
            return fail(Status::BadData, QString::fromLocal8Bit(s.library.message()));
    } else {
        const char* name = ZipLibraryDecoder::methodName(s.method);
        return fail(Status::Unsupported, QStringLiteral("compression method %1%2 is not read")
                                             .arg(s.method)
                                             .arg(name ? QStringLiteral(" (%1)").arg(QLatin1String(name)) : QString()));
    }
    return Status::Data;
}

ZipEntryDataReader::Status ZipEntryDataReader::begin()
{
    m_state->begun = true;
    // After checkPassword() the cipher is already positioned at the data, so the header is not
    // read and the password not tried a second time.
    if (!m_state->cipherBegun) {
        const Status status = beginCipher();
        if (status != Status::Data)
            return status;
    }
    return beginDecoder();
}

ZipEntryDataReader::Status ZipEntryDataReader::checkPassword()
{
    State& s = *m_state;
    if (s.final)
        return *s.final;
    if (!s.cipherBegun) {
        const Status status = beginCipher();
        if (status != Status::Data)
            return status;
    }
    // Not stored in final, so next() can still read the entry's data after a successful check.
    return Status::End;
}

// Hands out `size` bytes the entry holds, never more than its central size.
ZipEntryDataReader::Status ZipEntryDataReader::hand(const quint8* bytes, size_t size, const char** data, size_t* out)
{
    State& s = *m_state;
    // produced never exceeds the central size, so the subtraction cannot wrap. With a size of 100
    // and 60 handed out, a block of 50 is refused whole, since only 40 remain.
    if (quint64(size) > s.facts.record.uncompressedSize - s.produced)
        return fail(Status::BadData, QStringLiteral("it holds more than its central size of %1 bytes")
                                         .arg(s.facts.record.uncompressedSize));
    // crc32_z takes a size_t length, where crc32 takes a narrower uInt.
    s.crc = crc32_z(s.crc, bytes, size);
    s.produced += size;
    *data = reinterpret_cast<const char*>(bytes);
    *out = size;
    return Status::Data;
}

// Called once the decoder has no more to give. The authentication code is judged first, so altered
// AES data is reported as a mismatch before any size or CRC complaint.
ZipEntryDataReader::Status ZipEntryDataReader::finish()
{
    State& s = *m_state;
    const CentralRecordView& record = s.facts.record;
    // Compressed bytes left over, the stream having ended before them.
    const bool leftOver = s.payloadLeft > 0 || (s.decoder == Decoder::Inflate && s.zip.avail_in > 0);
    // leftOver has to be settled before this point, because the loop below brings payloadLeft down
    // to 0.
    if (s.cipher == Cipher::WinZipAes) {
        // Everything stored is authenticated, also what the decoder left.
        while (s.payloadLeft > 0)
            if (pull(s.input.data(), s.input.size()) < 0)
                return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
        quint8 code[ZipAesCipher::kCodeSize];
        if (!readFully(s.fd, code, sizeof code, s.codeAt))
            return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
        if (!s.aes.authenticates(code))
            return fail(Status::ChecksumMismatch, QStringLiteral("Authentication code mismatch"));
    }
    if (leftOver && (s.decoder == Decoder::Stored || s.decoder == Decoder::Inflate))
        return fail(Status::BadData, QStringLiteral("its data ends before its central compressed size of %1 bytes")
                                         .arg(record.compressedSize));
    // The library may fetch more than its stream needs, so what counts is the bytes it used, not
    // what pull() has left.
    if (s.decoder == Decoder::Library && s.library.consumed() != s.payload)
        return fail(Status::BadData, QStringLiteral("its stream uses %1 of its %2 compressed bytes")
                                         .arg(s.library.consumed())
                                         .arg(s.payload));
    // Only too little can be found here, as hand() has refused any excess. A stored entry of 90
    // bytes whose record says 100 fails at this point.
    if (s.produced != record.uncompressedSize)
        return fail(Status::BadData, QStringLiteral("it holds %1 bytes, its central record says %2")
                                         .arg(s.produced)
                                         .arg(record.uncompressedSize));
    // WinZip AES of the second version states no CRC (it would tell of the plain text).
    if (!(s.cipher == Cipher::WinZipAes && record.aes.version == 2) && s.crc != record.crc)
        return fail(Status::ChecksumMismatch, QStringLiteral("ZIP bad CRC"));
    // Set last, so End is remembered only when every check above has passed.
    s.final = Status::End;
    return Status::End;
}

ZipEntryDataReader::Status ZipEntryDataReader::inflateNext(const char** data, size_t* size)
{
    State& s = *m_state;
    // Goes round again when inflate took input but produced nothing yet, so a caller does not get
    // an empty block.
    for (;;) {
        // The stream's last bytes are handed out before the checks run. If 300 KiB inflate from
        // one input buffer, the calls give 128, 128 and 44 KiB, and the fourth call ends here.
        if (s.streamEnded)
            return finish();
        // Refilled only when empty, since a full output buffer can leave unread input behind that
        // next_in still points to.
        if (s.zip.avail_in == 0 && s.payloadLeft > 0) {
            const qint64 n = pull(s.input.data(), s.input.size());
            if (n < 0)
                return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
            s.zip.next_in = s.input.data();
            s.zip.avail_in = uInt(n);
        }
        // Overwrites the block handed out last, which is why a block is valid only until the next
        // call.
        s.zip.next_out = s.output.data();
        s.zip.avail_out = uInt(s.output.size());
        const int r = inflate(&s.zip, Z_NO_FLUSH);
        const size_t made = s.output.size() - s.zip.avail_out;
        // Z_BUF_ERROR means that inflate could make no progress; it is tolerated only if output
        // came out, otherwise the loop could spin forever.
        if (r == Z_STREAM_END)
            s.streamEnded = true;
        else if (r != Z_OK && !(r == Z_BUF_ERROR && made > 0))
            return fail(Status::BadData, QStringLiteral("Decompression failed"));
        if (made > 0)
            return hand(s.output.data(), made, data, size);
        // Without this, a stream cut short would send the loop round with no input left to fetch.
        if (!s.streamEnded && s.zip.avail_in == 0 && s.payloadLeft == 0)
            return fail(Status::BadData, QStringLiteral("its data ends before its stream does, at its central "
                                                        "compressed size of %1 bytes")
                                             .arg(s.facts.record.compressedSize));
    }
}

ZipEntryDataReader::Status ZipEntryDataReader::next(const char** data, size_t* size)
{
    State& s = *m_state;
    *data = nullptr;
    *size = 0;
    // The entry is already settled; data and size stay null and zero.
    if (s.final)
        return *s.final;
    if (!s.begun) {
        const Status status = begin();
        if (status != Status::Data)
            return status;
    }
    switch (s.decoder) {
    case Decoder::Stored: {
        // Stored data needs no decoding, so the input buffer itself is handed out, decrypted in
        // place.
        const qint64 n = pull(s.input.data(), s.input.size());
        if (n < 0)
            return fail(Status::ReadFailed, QStringLiteral("Truncated ZIP file data"));
        if (n == 0)
            return finish();
        return hand(s.input.data(), size_t(n), data, size);
    }
    case Decoder::Inflate:
        return inflateNext(data, size);
    case Decoder::Library: {
        const char* block = nullptr;
        size_t length = 0;
        // Library blocks also go through hand(), so the size limit and CRC hold for them as well.
        switch (s.library.next(&block, &length)) {
        case ZipLibraryDecoder::Result::Data:
            return hand(reinterpret_cast<const quint8*>(block), length, data, size);
        case ZipLibraryDecoder::Result::End:
            return finish();
        case ZipLibraryDecoder::Result::Failed:
            // An empty LZMA entry, which the library was told holds a byte:
            // its whole stream used and nothing out is the entry read.
            if (s.toldOneByte && s.produced == 0 && s.library.consumed() == s.payload)
                return finish();
            break;
        }
        return fail(Status::BadData, QString::fromLocal8Bit(s.library.message()));
    }
    }
    return fail(Status::BadData, QStringLiteral("Decompression failed"));
}

} // namespace wisp::zipsupport
