#pragma once

#include <QString>
#include <QStringList>

namespace wisp::test::OpenerGuard {

// No test reaches a real browser, mail client or file manager, however it
// runs: the programs Qt and the app hand a page, a mail link or a folder to
// (xdg-open, xdg-email, gio, the browsers' and mail clients' own names) are
// found first in `folder`, where stand-ins refuse with status 3, say so on
// standard error and note the call. BROWSER and DEFAULT_BROWSER go too.
// Called once by the test main; child processes inherit it.
void install(const QString& folder);

// The calls noted since the last take, one "<program> <arguments>" line each.
QStringList takeCalls();

} // namespace wisp::test::OpenerGuard
