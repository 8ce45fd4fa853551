#pragma once

#include <functional>

namespace wisp {

// The "Permission Required" alert: tells the user a project folder cannot be
// reached and offers to show it in the file manager. PermissionManager asks
// for it; the window itself belongs to the interface, which installs it at
// start-up. Until one is installed the alert is only logged.
class PermissionAlert {
public:
    virtual ~PermissionAlert() = default;

    // Shows the alert without blocking; its first button runs `showFolder`.
    virtual void show(std::function<void()> showFolder) = 0;

    // The installed alert, or null.
    static PermissionAlert* installed();
    // Installs `alert` (not owned; null uninstalls).
    static void install(PermissionAlert* alert);
};

} // namespace wisp
