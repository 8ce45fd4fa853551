#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QWidget>

namespace wisp {

class ScrollPage;

// The Settings tab: Startup, Notifications, Keyboard shortcuts, Daily goal,
// Theme and Language, each a settings card, in one scrolling column that
// opens at the top. Every change is stored when it is made.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~SettingsView() override;

private:
    ScrollPage* m_page = nullptr;
};

} // namespace wisp
