#pragma once

#include "platform/Browser.h"

namespace wisp {

// The desktop's default browser, through QDesktopServices (xdg-open).
class DesktopServicesBrowser : public Browser {
public:
    bool openUrl(const QUrl& url) override;
};

} // namespace wisp
