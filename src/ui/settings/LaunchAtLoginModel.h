#pragma once

#include <QString>

namespace wisp {

class LaunchAtLogin;
class UserDefaults;

// The Startup page's launch-at-login switch: it shows the desktop's real
// state, and a change the desktop refuses leaves it as it was.
class LaunchAtLoginModel {
public:
    static constexpr const char* Key = "launchAtLogin";

    LaunchAtLoginModel(LaunchAtLogin& launcher, UserDefaults& defaults);

    bool isOn() const;
    // Asks for `on`; returns the state to show (the old one when it failed,
    // with lastError() saying why).
    bool set(bool on);
    QString lastError() const { return m_lastError; }

private:
    LaunchAtLogin& m_launcher;
    UserDefaults& m_defaults;
    QString m_lastError;
};

} // namespace wisp
