#pragma once

// Traditional PKWARE encryption ("ZipCrypto"), the decrypting side (not part
// of the public interface). Three 32-bit keys start from fixed values and are
// stirred by every byte of the password, then by every plain byte; each byte
// of key stream comes from the third key. An entry's data starts with a
// 12-byte header whose last byte, decrypted, must be the entry's check byte:
// the CRC's high byte, or the high byte of the MS-DOS time when the CRC
// follows the data (general purpose bit 3). So a wrong password passes the
// check of one entry one time in 256.

#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>

namespace wisp::zipsupport {

class ZipTraditionalCipher {
public:
    static constexpr size_t kHeaderSize = 12;

    // Keys made from `password`.
    explicit ZipTraditionalCipher(QByteArrayView password);

    // Decrypts the entry's 12-byte header; whether its last byte is `check`.
    bool passesCheck(const quint8 (&header)[kHeaderSize], quint8 check);

    // Decrypts `size` bytes in place.
    void decrypt(quint8* bytes, size_t size);

    // The check byte of an entry with this CRC, MS-DOS time and general
    // purpose flags.
    static quint8 checkByte(quint32 crc, quint16 dosTime, quint16 flags);

private:
    void stir(quint8 plain);
    quint8 streamByte() const;

    quint32 m_keys[3];
    const quint32* m_crcTable;
};

} // namespace wisp::zipsupport
