#pragma once

#include "app/ModalWindowController.h"

#include <QUuid>

namespace wisp {

class CloudSyncManager;

// The cloud views' secondary windows, each built fresh and shown through
// ModalWindowController (which closes a window already open first). An open
// window is built again after a language switch.
namespace CloudWindows {

ModalWindowHandle showConfiguration(CloudSyncManager& manager); // 600 x 500
ModalWindowHandle showSignIn(CloudSyncManager& manager);        // 600 x 700
// 800 x 500, with nothing selected unless `selected` names a record.
ModalWindowHandle showHistory(CloudSyncManager& manager, const QUuid& selected = {});

} // namespace CloudWindows

} // namespace wisp
