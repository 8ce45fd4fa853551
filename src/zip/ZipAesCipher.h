#pragma once

// WinZip AES encryption, the decrypting side (not part of the public
// interface). An entry's stored bytes are a salt, a two-byte password
// verifier, the encrypted data and a ten-byte authentication code. The keys
// come from the password and the salt (PBKDF2-HMAC-SHA1, 1,000 rounds:
// ZipKeyDerivation); the data is authenticated (HMAC-SHA1 over what is
// stored) as it is decrypted (AES in counter mode, the counter little-endian
// from 1). A wrong password passes the verifier one time in 65,536; one that
// passes it and then fails the authentication code means damage.

#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace wisp::zipsupport {

class ZipAesCipher {
public:
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kCodeSize = 10;
    static constexpr size_t kLongestSalt = 16;

    ZipAesCipher();
    ~ZipAesCipher();
    ZipAesCipher(const ZipAesCipher&) = delete;
    ZipAesCipher& operator=(const ZipAesCipher&) = delete;

    // Whether `strength` (1, 2, 3: AES-128, -192, -256) is one there is.
    static bool knowsStrength(quint8 strength) { return strength >= 1 && strength <= 3; }
    // The salt's length for a strength.
    static size_t saltSize(quint8 strength) { return strength == 1 ? 8 : strength == 2 ? 12 : 16; }

    // Derives the keys from `password` and the entry's salt; false when the
    // verifier says the password is not the entry's.
    bool start(QByteArrayView password, quint8 strength, const quint8* salt, const quint8 (&verifier)[kVerifierSize]);

    // Authenticates, then decrypts, `size` stored bytes in place (any size:
    // the key stream goes on where the last call left it).
    void decrypt(quint8* bytes, size_t size);

    // Whether `code`, the entry's last ten bytes, is the authentication code
    // of every byte given to decrypt().
    bool authenticates(const quint8 (&code)[kCodeSize]);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace wisp::zipsupport
