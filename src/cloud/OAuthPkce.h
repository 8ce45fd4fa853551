#pragma once

#include <QString>

namespace wisp {

// The PKCE pair of one sign-in (RFC 7636, method S256).
struct OAuthPkce {
    QString verifier;  // 64 characters of [A-Za-z0-9-._~]
    QString challenge; // base64url(SHA-256(verifier)) without padding, 43 characters

    // A new verifier from the system's secure random source, and its challenge.
    static OAuthPkce generate();
    static QString challengeFor(const QString& verifier);
};

// A new random state value for the authorisation request (a UUID, 36 characters).
QString newOAuthState();

} // namespace wisp
