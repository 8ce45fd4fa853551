#pragma once

#include "platform/linux/XdgAutostartEntry.h"
#include "ui/common/ViewEnvironment.h"

#include <QWidget>

#include <memory>

namespace wisp {

class LaunchAtLogin;
class ScrollPage;

// The Settings tab: Startup, Notifications, Keyboard shortcuts, Daily goal,
// Theme and Language, each a settings card, in one scrolling column that
// opens at the top. Every change is stored when it is made.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Tests: the launch-at-login stand-in views built from now on use
    // (null: the desktop's autostart folder).
    static void setLaunchAtLoginForTesting(LaunchAtLogin* launcher);

private:
    std::unique_ptr<XdgAutostartEntry> m_autostart;
    ScrollPage* m_page = nullptr;
};

} // namespace wisp
