/*
 * Decrypts and authenticates one entry at a time, in pieces of whatever length the caller has.
 * start() must succeed first: it sets both keys and resets the counter. decrypt() then takes the
 * stored bytes in order, and authenticates() comes once, after the last of them. Progress is kept
 * in State: the running HMAC, the block counter and the unused tail of the last key stream block.
 */
#include "zip/ZipAesCipher.h"

#include "zip/ZipKeyDerivation.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace wisp::zipsupport {

namespace {

constexpr int kIterations = 1000;
constexpr size_t kBlock = 16;
// Key stream made at once: enough blocks for a read of the archive file.
constexpr size_t kBulkBlocks = 4096;

size_t keySize(quint8 strength) { return strength == 1 ? 16 : strength == 2 ? 24 : 32; }

} // namespace

struct ZipAesCipher::State {
    // Only the member that `strength` selects holds a key, so start() sets the two together.
    union {
        struct aes128_ctx aes128;
        struct aes192_ctx aes192;
        struct aes256_ctx aes256;
    } key;
    quint8 strength = 3;
    struct hmac_sha1_ctx hmac;
    quint64 counter = 0; // the low half of the little-endian block counter
    uint8_t partial[kBlock];
    size_t partialUsed = kBlock; // bytes of `partial` already used
    std::vector<uint8_t> keyStream = std::vector<uint8_t>(kBulkBlocks * kBlock);

    // `length` must be a multiple of 16, since nettle's AES functions take whole blocks.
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

    // The key stream of the next `blocks` counter values into `into`.
    void makeKeyStream(size_t blocks, uint8_t* into)
    {
        for (size_t b = 0; b < blocks; ++b) {
            // Raised before use, so the first block after start() holds 1. Counter 258 is written
            // as 2, 1 and six zero bytes.
            ++counter;
            uint8_t* block = into + b * kBlock;
            for (int i = 0; i < 8; ++i)
                block[i] = uint8_t(counter >> (8 * i));
            std::memset(block + 8, 0, 8);
        }
        encryptBlocks(blocks * kBlock, into);
    }
};

ZipAesCipher::ZipAesCipher() : m_state(std::make_unique<State>()) {}

ZipAesCipher::~ZipAesCipher() = default;

bool ZipAesCipher::start(QByteArrayView password, quint8 strength, const quint8* salt,
                         const quint8 (&verifier)[kVerifierSize])
{
    State& s = *m_state;
    const size_t keyLength = keySize(strength);
    // The cipher's key, the authentication key, then the verifier.
    const QByteArray derived =
        pbkdf2HmacSha1(password, QByteArrayView(reinterpret_cast<const char*>(salt), qsizetype(saltSize(strength))),
                       kIterations, int(2 * keyLength + kVerifierSize));
    const auto* keys = reinterpret_cast<const uint8_t*>(derived.constData());
    // Checked before State changes, so a refused password leaves an earlier start() as it was.
    if (std::memcmp(keys + 2 * keyLength, verifier, kVerifierSize) != 0)
        return false;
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
    // Marks `partial` as used up, so no key stream of an earlier entry reaches this one.
    s.partialUsed = kBlock;
    return true;
}

void ZipAesCipher::decrypt(quint8* bytes, size_t size)
{
    State& s = *m_state;
    // The code covers the encrypted bytes, so they are hashed before the loops below overwrite
    // them.
    hmac_sha1_update(&s.hmac, size, bytes);
    while (size > 0 && s.partialUsed < kBlock) {
        *bytes++ ^= s.partial[s.partialUsed++];
        --size;
    }
    while (size >= kBlock) {
        const size_t blocks = std::min(size / kBlock, kBulkBlocks);
        s.makeKeyStream(blocks, s.keyStream.data());
        memxor(bytes, s.keyStream.data(), blocks * kBlock);
        bytes += blocks * kBlock;
        size -= blocks * kBlock;
    }
    // A tail shorter than a block still takes a whole key stream block. If the first call has 20
    // bytes, 16 use counter 1 and four use counter 2; the next call goes on at partial[4].
    if (size > 0) {
        s.makeKeyStream(1, s.partial);
        memxor(bytes, s.partial, size);
        s.partialUsed = size;
    }
}

bool ZipAesCipher::authenticates(const quint8 (&code)[kCodeSize])
{
    uint8_t digest[SHA1_DIGEST_SIZE];
    // Taking the digest resets the HMAC for a new message, so a second call would no longer cover
    // the entry's bytes.
    hmac_sha1_digest(&m_state->hmac, sizeof digest, digest);
    return memeql_sec(digest, code, kCodeSize);
}

} // namespace wisp::zipsupport
