#include "zip/ZipKeyDerivation.h"

#include <nettle/pbkdf2.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WISP_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace wisp::zipsupport {

namespace {

// A salt this long still fits, with the block number and SHA-1's padding, in
// one 64-byte block.
constexpr qsizetype kLongestOneBlockSalt = 64 - 4 - 1 - 8;

#ifdef WISP_SHA_INSTRUCTIONS
#define WISP_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Two SHA-1 computations side by side. A state is the words ABCD in one
// register (A in the highest lane) and E in the highest lane of another; a
// message block is four registers of words, word 0 in the highest lane.
struct Pair {
    __m128i abcd[2];
    __m128i e[2];
};

// One group of four rounds; from the fifth group on, its message words are
// made from the four groups before it.
#define WISP_SHA1_GROUP(G, F)                                                                                          \
    for (int c = 0; c < 2; ++c) {                                                                                      \
        e[c] = _mm_sha1nexte_epu32(saved[c], w[c][(G) % 4]);                                                            \
        saved[c] = abcd[c];                                                                                            \
        abcd[c] = _mm_sha1rnds4_epu32(abcd[c], e[c], F);                                                               \
    }
#define WISP_SHA1_GROUP_SCHEDULED(G, F)                                                                                \
    for (int c = 0; c < 2; ++c)                                                                                        \
        w[c][(G) % 4] = _mm_sha1msg2_epu32(                                                                            \
            _mm_xor_si128(_mm_sha1msg1_epu32(w[c][(G) % 4], w[c][((G) + 1) % 4]), w[c][((G) + 2) % 4]),                \
            w[c][((G) + 3) % 4]);                                                                                      \
    WISP_SHA1_GROUP(G, F)

// Compresses one block into each of the two states.
WISP_SHA_TARGET inline Pair compressPair(const Pair& in, __m128i (&w)[2][4])
{
    __m128i abcd[2], saved[2], e[2];
    for (int c = 0; c < 2; ++c) {
        abcd[c] = in.abcd[c];
        saved[c] = abcd[c];
        e[c] = _mm_add_epi32(in.e[c], w[c][0]);
        abcd[c] = _mm_sha1rnds4_epu32(abcd[c], e[c], 0);
    }
    WISP_SHA1_GROUP(1, 0)
    WISP_SHA1_GROUP(2, 0)
    WISP_SHA1_GROUP(3, 0)
    WISP_SHA1_GROUP_SCHEDULED(4, 0)
    WISP_SHA1_GROUP_SCHEDULED(5, 1)
    WISP_SHA1_GROUP_SCHEDULED(6, 1)
    WISP_SHA1_GROUP_SCHEDULED(7, 1)
    WISP_SHA1_GROUP_SCHEDULED(8, 1)
    WISP_SHA1_GROUP_SCHEDULED(9, 1)
    WISP_SHA1_GROUP_SCHEDULED(10, 2)
    WISP_SHA1_GROUP_SCHEDULED(11, 2)
    WISP_SHA1_GROUP_SCHEDULED(12, 2)
    WISP_SHA1_GROUP_SCHEDULED(13, 2)
    WISP_SHA1_GROUP_SCHEDULED(14, 2)
    WISP_SHA1_GROUP_SCHEDULED(15, 3)
    WISP_SHA1_GROUP_SCHEDULED(16, 3)
    WISP_SHA1_GROUP_SCHEDULED(17, 3)
    WISP_SHA1_GROUP_SCHEDULED(18, 3)
    WISP_SHA1_GROUP_SCHEDULED(19, 3)
    Pair out;
    for (int c = 0; c < 2; ++c) {
        out.e[c] = _mm_sha1nexte_epu32(saved[c], in.e[c]);
        out.abcd[c] = _mm_add_epi32(abcd[c], in.abcd[c]);
    }
    return out;
}
#undef WISP_SHA1_GROUP_SCHEDULED
#undef WISP_SHA1_GROUP

WISP_SHA_TARGET inline __m128i byteSwapMask()
{
    return _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
}

// Four big-endian message words as a register.
WISP_SHA_TARGET inline __m128i loadWords(const uint8_t* bytes)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), byteSwapMask());
}

WISP_SHA_TARGET inline void loadBlock(__m128i (&w)[4], const uint8_t* block)
{
    for (int k = 0; k < 4; ++k)
        w[k] = loadWords(block + 16 * k);
}

// The block a 20-byte digest makes after the 64-byte key block: the digest,
// the end marker, zeros, the length in bits.
WISP_SHA_TARGET inline void digestBlock(__m128i (&w)[2][4], const Pair& digest)
{
    const __m128i highLane = _mm_set_epi32(-1, 0, 0, 0);
    const __m128i endMarker = _mm_set_epi32(0, int(0x80000000), 0, 0);
    const __m128i digestBits = _mm_set_epi32(0, 0, 0, (64 + 20) * 8);
    for (int c = 0; c < 2; ++c) {
        w[c][0] = digest.abcd[c];
        w[c][1] = _mm_or_si128(_mm_and_si128(digest.e[c], highLane), endMarker);
        w[c][2] = _mm_setzero_si128();
        w[c][3] = digestBits;
    }
}

// Derives key blocks two at a time: both HMAC states are the key's, so each
// round is one block for the inner hash and one for the outer, for each of
// the two key blocks. `key` is at most 64 bytes, `salt` at most
// kLongestOneBlockSalt.
WISP_SHA_TARGET void deriveWithShaInstructions(const uint8_t* key, size_t keyLength, const uint8_t* salt,
                                               size_t saltLength, int iterations, uint8_t* out, size_t length)
{
    const __m128i ivAbcd = _mm_set_epi32(0x67452301, int(0xEFCDAB89), int(0x98BADCFE), 0x10325476);
    const __m128i ivE = _mm_set_epi32(int(0xC3D2E1F0), 0, 0, 0);

    uint8_t pads[2][64];
    for (size_t i = 0; i < 64; ++i) {
        const uint8_t k = i < keyLength ? key[i] : 0;
        pads[0][i] = k ^ 0x36;
        pads[1][i] = k ^ 0x5c;
    }
    __m128i w[2][4];
    loadBlock(w[0], pads[0]);
    loadBlock(w[1], pads[1]);
    const Pair keyed = compressPair({{ivAbcd, ivAbcd}, {ivE, ivE}}, w);
    const Pair inner = {{keyed.abcd[0], keyed.abcd[0]}, {keyed.e[0], keyed.e[0]}};
    const Pair outer = {{keyed.abcd[1], keyed.abcd[1]}, {keyed.e[1], keyed.e[1]}};
    std::memset(pads, 0, sizeof pads);


    const size_t blocks = (length + 19) / 20;
    for (size_t first = 1; first <= blocks; first += 2) {
        // The first round hashes the salt and the block's number.
        for (int c = 0; c < 2; ++c) {
            uint8_t message[64] = {};
            std::memcpy(message, salt, saltLength);
            const uint32_t number = uint32_t(first) + uint32_t(c);
            message[saltLength] = uint8_t(number >> 24);
            message[saltLength + 1] = uint8_t(number >> 16);
            message[saltLength + 2] = uint8_t(number >> 8);
            message[saltLength + 3] = uint8_t(number);
            message[saltLength + 4] = 0x80;
            const uint64_t bits = (64 + saltLength + 4) * 8;
            for (int b = 0; b < 8; ++b)
                message[63 - b] = uint8_t(bits >> (8 * b));
            loadBlock(w[c], message);
        }
        Pair u = compressPair(inner, w);
        digestBlock(w, u);
        u = compressPair(outer, w);
        Pair sum = u;
        for (int round = 1; round < iterations; ++round) {
            digestBlock(w, u);
            u = compressPair(inner, w);
            digestBlock(w, u);
            u = compressPair(outer, w);
            for (int c = 0; c < 2; ++c) {
                sum.abcd[c] = _mm_xor_si128(sum.abcd[c], u.abcd[c]);
                sum.e[c] = _mm_xor_si128(sum.e[c], u.e[c]);
            }
        }
        for (int c = 0; c < 2; ++c) {
            const size_t at = (first - 1 + size_t(c)) * 20;
            if (at >= length)
                break;
            uint8_t bytes[20];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(sum.abcd[c], byteSwapMask()));
            const uint32_t e = uint32_t(_mm_extract_epi32(sum.e[c], 3));
            bytes[16] = uint8_t(e >> 24);
            bytes[17] = uint8_t(e >> 16);
            bytes[18] = uint8_t(e >> 8);
            bytes[19] = uint8_t(e);
            std::memcpy(out + at, bytes, std::min<size_t>(20, length - at));
        }
    }
}

// Asked of the processor itself (every compiler has <cpuid.h>; not every one
// knows "sha" as a feature name): SSSE3 and SSE4.1 in leaf 1 (ECX bits 9 and
// 19), SHA in leaf 7, subleaf 0 (EBX bit 29). The code uses 128-bit registers
// only, which every x86-64 system saves, so the system need not be asked.
bool hasShaInstructions()
{
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d))
            return false;
        const bool sse = (c & (1u << 9)) != 0 && (c & (1u << 19)) != 0;
        return sse && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)) != 0;
    }();
    return has;
}
#endif

} // namespace

QByteArray pbkdf2HmacSha1Portable(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    QByteArray out(qMax(length, 0), '\0');
    if (length > 0 && iterations > 0)
        pbkdf2_hmac_sha1(size_t(password.size()), reinterpret_cast<const uint8_t*>(password.data()),
                         unsigned(iterations), size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.data()),
                         size_t(length), reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

bool pbkdf2UsesShaInstructions()
{
#ifdef WISP_SHA_INSTRUCTIONS
    return hasShaInstructions();
#else
    return false;
#endif
}

QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
#ifdef WISP_SHA_INSTRUCTIONS
    if (hasShaInstructions() && length > 0 && iterations > 0 && salt.size() <= kLongestOneBlockSalt) {
        // A key longer than SHA-1's block is hashed first, as HMAC does.
        uint8_t hashed[SHA1_DIGEST_SIZE];
        const uint8_t* key = reinterpret_cast<const uint8_t*>(password.data());
        size_t keyLength = size_t(password.size());
        if (keyLength > 64) {
            struct sha1_ctx context;
            sha1_init(&context);
            sha1_update(&context, keyLength, key);
            sha1_digest(&context, sizeof hashed, hashed);
            key = hashed;
            keyLength = sizeof hashed;
        }
        QByteArray out(length, '\0');
        deriveWithShaInstructions(key, keyLength, reinterpret_cast<const uint8_t*>(salt.data()), size_t(salt.size()),
                                  iterations, reinterpret_cast<uint8_t*>(out.data()), size_t(length));
        return out;
    }
#endif
    return pbkdf2HmacSha1Portable(password, salt, iterations, length);
}

} // namespace wisp::zipsupport
