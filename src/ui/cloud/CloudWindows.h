#pragma once

#include "app/ModalWindowController.h"

namespace wisp {

class CloudSyncManager;

// The cloud views' secondary windows, each built fresh and shown through
// ModalWindowController (which closes a window already open first).
namespace CloudWindows {

ModalWindowHandle showConfiguration(CloudSyncManager& manager); // 600 x 500
ModalWindowHandle showSignIn(CloudSyncManager& manager);        // 600 x 700

} // namespace CloudWindows

} // namespace wisp
