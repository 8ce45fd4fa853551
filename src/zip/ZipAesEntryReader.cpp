/*
 * Turns one encrypted entry into blocks of plain bytes, pulled by the caller through next().
 * open() only notes where the entry is; the first next() runs start(), which checks the password
 * and sets the keys. Stored data then goes from readCipher() straight to the caller, and deflated
 * data passes through inflate first. When the data runs out, finish() compares the code, size and
 * CRC, so blocks already handed out count as verified only once next() returns End. The buffers
 * and the inflate stream are reused from entry to entry.
 */
#include "zip/ZipAesEntryReader.h"

#include "zip/ZipKeyDerivation.h"
#include "zip/ZipSupport.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace wisp::zipsupport {

namespace {

constexpr quint16 kWinZipAesMethod = 99;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kStrongEncryptionFlag = 0x0040;
constexpr int kIterations = 1000;
constexpr size_t kCheckSize = 2;  // the password check after the salt
constexpr size_t kCodeSize = 10;  // the authentication code at the end
constexpr size_t kInputSize = 64 * 1024; // a multiple of the cipher's block
constexpr size_t kOutputSize = 128 * 1024;

size_t saltSize(quint8 strength) { return strength == 1 ? 8 : strength == 2 ? 12 : 16; }
size_t keySize(quint8 strength) { return strength == 1 ? 16 : strength == 2 ? 24 : 32; }

} // namespace

struct ZipAesEntryReader::State {
    int fd = -1;
    CentralRecordView record;
    quint64 dataOffset = 0;
    quint64 cipherAt = 0;   // the next encrypted byte to read
    quint64 cipherLeft = 0; // encrypted bytes not yet read
    bool started = false;
    bool done = false;

    // `strength` tells which member was set; encryptBlocks() must read that same one.
    union {
        struct aes128_ctx aes128;
        struct aes192_ctx aes192;
        struct aes256_ctx aes256;
    } key;
    quint8 strength = 3;
    struct hmac_sha1_ctx hmac;
    quint64 counter = 0; // the low half of the little-endian block counter

    z_stream zip{};
    // Set once inflateInit2 has succeeded. Later entries reset the stream, and the destructor
    // frees it only when this is set.
    bool zipReady = false;
    bool streamEnded = false;
    quint64 produced = 0;
    uLong crc = 0;

    std::vector<uint8_t> input = std::vector<uint8_t>(kInputSize);
    std::vector<uint8_t> output = std::vector<uint8_t>(kOutputSize);
    std::vector<uint8_t> keyStream = std::vector<uint8_t>(kInputSize);

    ~State()
    {
        if (zipReady)
            inflateEnd(&zip);
    }

    void encryptBlocks(size_t length, uint8_t* bytes)
    {
        switch (strength) {
        case 1:
            aes128_encrypt(&key.aes128, length, bytes, bytes);
            break;
        case 2:
            aes192_encrypt(&key.aes192, length, bytes, bytes);
            break;
        default:
            aes256_encrypt(&key.aes256, length, bytes, bytes);
            break;
        }
    }

    // Reads up to `want` encrypted bytes into `input`, authenticates and
    // decrypts them; -1 when the file cannot be read.
    qint64 readCipher(size_t want)
    {
        // Each call starts on a fresh key stream block, so only the last read may end inside one.
        // This holds because the callers ask for kInputSize, a multiple of 16. With 70,005
        // encrypted bytes the reads are 65,536 and 4,469; the second makes 280 blocks and leaves
        // 11 key stream bytes unused.
        const size_t n = size_t(std::min<quint64>(std::min<size_t>(want, kInputSize), cipherLeft));
        if (n == 0)
            return 0;
        if (!readFully(fd, input.data(), n, cipherAt))
            return -1;
        cipherAt += n;
        cipherLeft -= n;
        // Hashed while `input` still holds the encrypted bytes, which is what the code covers; the
        // XOR below replaces them.
        hmac_sha1_update(&hmac, n, input.data());
        // Counter mode with a little-endian counter from 1.
        const size_t blocks = (n + 15) / 16;
        for (size_t b = 0; b < blocks; ++b) {
            ++counter;
            uint8_t* block = keyStream.data() + b * 16;
            for (int i = 0; i < 8; ++i)
                block[i] = uint8_t(counter >> (8 * i));
            std::memset(block + 8, 0, 8);
        }
        encryptBlocks(blocks * 16, keyStream.data());
        memxor(input.data(), keyStream.data(), n);
        return qint64(n);
    }
};

ZipAesEntryReader::ZipAesEntryReader(const QByteArray& password)
    : m_password(password), m_state(std::make_unique<State>())
{
}

ZipAesEntryReader::~ZipAesEntryReader() = default;

// An entry has to pass this before open(), because start() subtracts the salt, check and code from
// the compressed size without testing it again. For strength 3 the least size is 16 + 2 + 10 = 28
// bytes, an entry with no data.
bool ZipAesEntryReader::reads(const CentralRecordView& record)
{
    return record.method == kWinZipAesMethod && (record.flags & kEncryptedFlag) != 0
        && (record.flags & kStrongEncryptionFlag) == 0 && (record.aes.version == 1 || record.aes.version == 2)
        && record.aes.strength >= 1 && record.aes.strength <= 3
        && (record.aes.method == kStored || record.aes.method == kDeflated)
        && record.compressedSize >= saltSize(record.aes.strength) + kCheckSize + kCodeSize;
}

// Reads nothing yet, so a wrong password or a failed read shows at the first next(). `fd` stays
// the caller's and must remain open while the entry is read. Opening another entry before this one
// is finished is allowed, since start() sets the remaining state anew.
void ZipAesEntryReader::open(int fd, const CentralRecordView& record, quint64 dataOffset)
{
    State& s = *m_state;
    s.fd = fd;
    s.record = record;
    s.dataOffset = dataOffset;
    s.started = false;
    s.done = false;
    m_message = "";
}

// Ends the entry. Later calls of next() return BadData whatever `status` was, so the caller must
// act on the first result. Only the pointer `message` is kept, so the text must outlive its use;
// the callers pass literals.
ZipAesEntryReader::Status ZipAesEntryReader::failed(Status status, const char* message)
{
    m_state->done = true;
    m_message = message;
    return status;
}

ZipAesEntryReader::Status ZipAesEntryReader::start()
{
    State& s = *m_state;
    s.started = true;
    const quint8 strength = s.record.aes.strength;
    const size_t salt = saltSize(strength);
    const size_t keyLength = keySize(strength);
    // Sized for the longest salt. A shorter one is followed directly by the check, which is
    // therefore found at head + salt.
    uint8_t head[16 + kCheckSize];
    if (!readFully(s.fd, head, salt + kCheckSize, s.dataOffset))
        return failed(Status::ReadFailed, "Truncated ZIP file data");

    // The cipher's key, the authentication key, then the password check.
    const QByteArray derived = pbkdf2HmacSha1(m_password, QByteArrayView(reinterpret_cast<const char*>(head), qsizetype(salt)),
                                              kIterations, int(2 * keyLength + kCheckSize));
    const auto* keys = reinterpret_cast<const uint8_t*>(derived.constData());
    if (std::memcmp(keys + 2 * keyLength, head + salt, kCheckSize) != 0)
        return failed(Status::WrongPassword, "Incorrect passphrase");
    s.strength = strength;
    switch (strength) {
    case 1:
        aes128_set_encrypt_key(&s.key.aes128, keys);
        break;
    case 2:
        aes192_set_encrypt_key(&s.key.aes192, keys);
        break;
    default:
        aes256_set_encrypt_key(&s.key.aes256, keys);
        break;
    }
    hmac_sha1_set_key(&s.hmac, keyLength, keys + keyLength);
    s.counter = 0;
    s.cipherAt = s.dataOffset + salt + kCheckSize;
    // What is left is the encrypted data alone: 128 stored bytes at strength 3 give 128 - 16 - 2 -
    // 10 = 100.
    s.cipherLeft = s.record.compressedSize - salt - kCheckSize - kCodeSize;
    s.produced = 0;
    s.crc = crc32(0, nullptr, 0);
    s.streamEnded = false;
    if (s.record.aes.method == kDeflated) {
        // Negative window bits select raw deflate, as ZIP data has no zlib header or trailer.
        const int r = s.zipReady ? inflateReset(&s.zip) : inflateInit2(&s.zip, -MAX_WBITS);
        if (r != Z_OK)
            return failed(Status::BadData, "Decompression failed");
        s.zipReady = true;
        // Drops input left over from an earlier entry, so that next() reads this entry's data
        // before inflating.
        s.zip.next_in = nullptr;
        s.zip.avail_in = 0;
    }
    return Status::Data;
}

ZipAesEntryReader::Status ZipAesEntryReader::finish()
{
    State& s = *m_state;
    s.done = true;
    // The method is tested as well as `zipReady`, because a stored entry may follow a deflated one
    // that was left with input unread.
    if (s.cipherLeft != 0 || (s.zipReady && s.record.aes.method == kDeflated && s.zip.avail_in != 0))
        return failed(Status::BadData, "Decompression failed: data after the end of the stream");
    uint8_t stored[kCodeSize];
    if (!readFully(s.fd, stored, sizeof stored, s.dataOffset + s.record.compressedSize - kCodeSize))
        return failed(Status::ReadFailed, "Truncated ZIP file data");
    uint8_t code[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&s.hmac, sizeof code, code);
    if (!memeql_sec(code, stored, kCodeSize))
        return failed(Status::Damaged, "Authentication code mismatch");
    // Compared after the code, so altered data that still decodes is reported as Damaged, not as a
    // wrong size.
    if (s.produced != s.record.uncompressedSize)
        return failed(Status::BadData, "ZIP uncompressed data is wrong size");
    // AE-2 leaves the CRC out (it would tell of the plain text).
    if (s.record.aes.version == 1 && s.crc != s.record.crc)
        return failed(Status::Damaged, "ZIP bad CRC");
    return Status::End;
}

ZipAesEntryReader::Status ZipAesEntryReader::next(const char** data, size_t* size)
{
    State& s = *m_state;
    *data = nullptr;
    *size = 0;
    // A nonempty message is what tells a failed entry from one that was read to its end.
    if (s.done)
        return m_message[0] ? Status::BadData : Status::End;
    if (!s.started) {
        const Status status = start();
        if (status != Status::Data)
            return status;
    }

    if (s.record.aes.method == kStored) {
        const qint64 n = s.readCipher(kInputSize);
        if (n < 0)
            return failed(Status::ReadFailed, "Truncated ZIP file data");
        // An empty stored entry arrives here on the first call and is still authenticated.
        if (n == 0)
            return finish();
        s.crc = crc32(s.crc, s.input.data(), uInt(n));
        s.produced += quint64(n);
        *data = reinterpret_cast<const char*>(s.input.data());
        *size = size_t(n);
        return Status::Data;
    }

    for (;;) {
        // The last block was returned as Data with `streamEnded` set, so the checks run on the
        // call after it.
        if (s.streamEnded)
            return finish();
        // Refilled only when used up, since readCipher() overwrites the buffer `next_in` points
        // into. A block that inflates to more than kOutputSize is thus continued over several
        // calls without reading.
        if (s.zip.avail_in == 0 && s.cipherLeft > 0) {
            const qint64 n = s.readCipher(kInputSize);
            if (n < 0)
                return failed(Status::ReadFailed, "Truncated ZIP file data");
            s.zip.next_in = s.input.data();
            s.zip.avail_in = uInt(n);
        }
        s.zip.next_out = s.output.data();
        s.zip.avail_out = uInt(kOutputSize);
        const int r = inflate(&s.zip, Z_NO_FLUSH);
        const size_t made = kOutputSize - s.zip.avail_out;
        if (r == Z_STREAM_END)
            s.streamEnded = true;
        else if (r != Z_OK && !(r == Z_BUF_ERROR && made > 0))
            return failed(Status::BadData, "Decompression failed");
        if (made > 0) {
            s.crc = crc32(s.crc, s.output.data(), uInt(made));
            s.produced += made;
            *data = reinterpret_cast<const char*>(s.output.data());
            *size = made;
            return Status::Data;
        }
        // No output is normal while inflate is still gathering input, and the loop then reads
        // more. With nothing left to read it would never end.
        if (!s.streamEnded && s.zip.avail_in == 0 && s.cipherLeft == 0)
            return failed(Status::BadData, "Decompression failed: the data ends early");
    }
}

} // namespace wisp::zipsupport
