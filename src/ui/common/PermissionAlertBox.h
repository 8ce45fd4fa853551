#pragma once

#include "store/PermissionAlert.h"

namespace wisp {

// The "Permission Required" alert as a message box: application-modal, shown
// without blocking, gone when closed. "Open System Preferences" (the default)
// shows the folder, Cancel only closes.
class PermissionAlertBox final : public PermissionAlert {
public:
    void show(std::function<void()> showFolder) override;
};

} // namespace wisp
