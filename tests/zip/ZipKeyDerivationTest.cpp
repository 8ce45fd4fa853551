// label: engine
#include "zip/ZipKeyDerivation.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <gtest/gtest.h>

using namespace wisp::zipsupport;

namespace {

struct KnownKey {
    QByteArray password;
    QByteArray salt;
    int iterations;
    QByteArray hex;
};

} // namespace

// The published PBKDF2-HMAC-SHA1 vectors (RFC 6070), on the fast path and on
// the portable one: odd lengths, a salt longer than a WinZip one, zero bytes
// inside the password and the salt.
TEST(ZipKeyDerivation, GivesThePublishedKeys)
{
    const QList<KnownKey> known = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const KnownKey& k : known) {
        const int length = int(k.hex.size() / 2);
        EXPECT_EQ(pbkdf2HmacSha1(k.password, k.salt, k.iterations, length).toHex(), k.hex) << k.password.constData();
        EXPECT_EQ(pbkdf2HmacSha1Portable(k.password, k.salt, k.iterations, length).toHex(), k.hex)
            << k.password.constData();
    }
}

// The shapes WinZip AES asks for (salts of 8, 12 and 16 bytes; 34, 50 and 66
// bytes of key; 1,000 rounds) with passwords of every length around SHA-1's
// block, against Qt's own derivation.
TEST(ZipKeyDerivation, AgreesWithQtForEveryWinZipShape)
{
    const QList<std::pair<int, int>> shapes = {{8, 34}, {12, 50}, {16, 66}};
    for (const int passwordLength : {0, 1, 19, 55, 63, 64, 65, 200}) {
        QByteArray password(passwordLength, '\0');
        for (int i = 0; i < passwordLength; ++i)
            password[i] = char(0x20 + (i * 37) % 0xE0);
        for (const auto& [saltLength, length] : shapes) {
            QByteArray salt(saltLength, '\0');
            for (int i = 0; i < saltLength; ++i)
                salt[i] = char(i * 53 + passwordLength);
            const QByteArray expected =
                QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, password, salt, 1000, quint64(length));
            EXPECT_EQ(pbkdf2HmacSha1(password, salt, 1000, length).toHex(), expected.toHex())
                << "password " << passwordLength << ", salt " << saltLength;
        }
    }
    if (!pbkdf2UsesShaInstructions())
        GTEST_SKIP() << "no SHA instructions here: only the portable path ran";
}
