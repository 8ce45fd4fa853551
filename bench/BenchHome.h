#pragma once

#include <QString>

namespace wisp::bench {

// Points HOME and the XDG folders into `home` (made when missing) before Qt
// reads them, so nothing touches the user's own settings, store or histories.
// Also fixes the locale (C.UTF-8), the time zone (UTC) and the platform
// (offscreen).
void usePrivateHome(const QString& home);

// A new empty folder under $TMPDIR (else /tmp); empty when none could be made.
QString makeTemporaryHome();

} // namespace wisp::bench
