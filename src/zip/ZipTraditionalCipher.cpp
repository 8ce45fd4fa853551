/*
 * Decrypts one entry with keys that carry over between calls: the constructor stirs in the
 * password, passesCheck() must then consume the header, and decrypt() takes the data in order, in
 * pieces of any size.
 */
#include "zip/ZipTraditionalCipher.h"

#include <zlib.h>

namespace wisp::zipsupport {

namespace {

constexpr quint16 kDataDescriptorFlag = 0x0008;

} // namespace

ZipTraditionalCipher::ZipTraditionalCipher(QByteArrayView password)
    : m_keys{0x12345678u, 0x23456789u, 0x34567890u}, m_crcTable(reinterpret_cast<const quint32*>(get_crc_table()))
{
    for (const char c : password)
        stir(quint8(c));
}

void ZipTraditionalCipher::stir(quint8 plain)
{
    // Each key feeds the next with its new value, so these steps cannot be reordered.
    m_keys[0] = m_crcTable[(m_keys[0] ^ plain) & 0xFF] ^ (m_keys[0] >> 8);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = m_crcTable[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8);
}

quint8 ZipTraditionalCipher::streamByte() const
{
    const quint32 t = (m_keys[2] | 2) & 0xFFFF;
    return quint8((t * (t ^ 1)) >> 8);
}

void ZipTraditionalCipher::decrypt(quint8* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // The stream byte must be taken before this plain byte changes the keys.
        const quint8 plain = bytes[i] ^ streamByte();
        stir(plain);
        bytes[i] = plain;
    }
}

bool ZipTraditionalCipher::passesCheck(const quint8 (&header)[kHeaderSize], quint8 check)
{
    quint8 plain[kHeaderSize];
    // Decrypting a copy leaves the caller's header encrypted.
    for (size_t i = 0; i < kHeaderSize; ++i)
        plain[i] = header[i];
    decrypt(plain, kHeaderSize);
    return plain[kHeaderSize - 1] == check;
}

quint8 ZipTraditionalCipher::checkByte(quint32 crc, quint16 dosTime, quint16 flags)
{
    // With the flag set, time 0x6B2A gives 0x6B; without it, CRC 0x12345678 gives 0x12.
    return (flags & kDataDescriptorFlag) ? quint8(dosTime >> 8) : quint8(crc >> 24);
}

} // namespace wisp::zipsupport
