#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/LaunchAtLoginModel.h"

class QCheckBox;
class QLabel;

namespace wisp {

class LaunchAtLogin;
class UserDefaults;

// Launch at login (the desktop's real state) and the tray icon switch.
class SettingsStartupCard : public SettingsCard {
    Q_OBJECT
public:
    SettingsStartupCard(LaunchAtLogin& launcher, UserDefaults& defaults, QWidget* parent = nullptr);

private:
    void showLaunchAtLogin(bool on);

    LaunchAtLoginModel m_setting;
    QCheckBox* m_launch = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace wisp
