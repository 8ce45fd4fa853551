#pragma once

#include <QString>

namespace wisp {

// Whether the desktop starts the application when the user logs in.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;

    // The desktop's real state (not a stored wish).
    virtual bool isEnabled() const = 0;
    // Turns it on or off. False with `error` (a sentence) when the desktop's
    // state could not be changed; it is then as it was.
    virtual bool setEnabled(bool enabled, QString* error = nullptr) = 0;
};

} // namespace wisp
