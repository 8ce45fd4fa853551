#pragma once

#include "app/ModalWindowController.h"

namespace wisp {

class CloudSyncManager;

// The cloud views' secondary windows, each built fresh and shown through
// ModalWindowController (which closes a window already open first).
namespace CloudWindows {

ModalWindowHandle showConfiguration(CloudSyncManager& manager); // 600 x 500
ModalWindowHandle showSignIn(CloudSyncManager& manager);        // 600 x 700
ModalWindowHandle showHistory(CloudSyncManager& manager);       // 800 x 500, nothing selected

} // namespace CloudWindows

} // namespace wisp
