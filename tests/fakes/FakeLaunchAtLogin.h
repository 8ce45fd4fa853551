#pragma once

#include "platform/LaunchAtLogin.h"

namespace wisp::test {

// Launch at login held in memory; a set `failure` refuses every change with it.
class FakeLaunchAtLogin final : public LaunchAtLogin {
public:
    bool enabled = false;
    QString failure;
    int changes = 0;

    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on, QString* error = nullptr) override
    {
        ++changes;
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return false;
        }
        enabled = on;
        return true;
    }
};

} // namespace wisp::test
