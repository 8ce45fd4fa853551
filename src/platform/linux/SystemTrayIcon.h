#pragma once

#include "platform/TrayIcon.h"

class QSystemTrayIcon;

namespace wisp {

// The Qt system tray icon (XEmbed tray or StatusNotifier host).
class SystemTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    void show() override;
    QRect geometry() const override;

private:
    QSystemTrayIcon* m_icon;
};

} // namespace wisp
