#pragma once

// PBKDF2 with HMAC-SHA1, the key derivation of WinZip AES entries (not part of
// the public interface). Every entry has its own salt, so extracting an
// encrypted archive derives keys once per entry: 1,000 rounds of two SHA-1
// blocks for each 20 bytes of key. On processors with SHA instructions the
// rounds of two key blocks run side by side, which hides the instructions'
// latency; elsewhere the work goes to Nettle.

#include <QByteArray>
#include <QByteArrayView>

namespace wisp::zipsupport {

// `length` bytes derived from `password` and `salt` in `iterations` rounds.
QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length);

// The same, never on the SHA instructions (both must agree).
QByteArray pbkdf2HmacSha1Portable(QByteArrayView password, QByteArrayView salt, int iterations, int length);

// Whether pbkdf2HmacSha1 runs on the SHA instructions on this processor.
bool pbkdf2UsesShaInstructions();

} // namespace wisp::zipsupport
