/*
 * Hands a link to the desktop; true means accepted, not loaded.
 */
#include "platform/linux/DesktopServicesBrowser.h"

#include <QDesktopServices>

namespace wisp {

bool DesktopServicesBrowser::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace wisp
