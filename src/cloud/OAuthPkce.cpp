/*
 * Makes the random values of one sign-in: a verifier whose hash is the challenge, and a separate
 * state string.
 */
#include "cloud/OAuthPkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace wisp {

OAuthPkce OAuthPkce::generate()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
    // The terminating NUL is left out, so bounded() picks an index from 0 to 65.
    constexpr int alphabetSize = sizeof(alphabet) - 1; // 66
    QString verifier;
    verifier.reserve(64);
    for (int i = 0; i < 64; ++i)
        verifier += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(alphabetSize)]);
    return OAuthPkce{verifier, challengeFor(verifier)};
}

QString OAuthPkce::challengeFor(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    // The 32-byte digest encodes to 44 characters, the last a "=" that is dropped.
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newOAuthState()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace wisp
