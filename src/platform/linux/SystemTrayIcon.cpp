#include "platform/linux/SystemTrayIcon.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace wisp {

SystemTrayIcon::SystemTrayIcon(QObject* parent)
    : TrayIcon(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The cursor now is the best guess of where the icon is when the host
        // reports no geometry.
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked(QCursor::pos());
    });
}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemTrayIcon::setIcon(const QIcon& icon) { m_icon->setIcon(icon); }

void SystemTrayIcon::setToolTip(const QString& text) { m_icon->setToolTip(text); }

void SystemTrayIcon::setContextMenu(QMenu* menu) { m_icon->setContextMenu(menu); }

void SystemTrayIcon::show() { m_icon->show(); }

QRect SystemTrayIcon::geometry() const { return m_icon->geometry(); }

} // namespace wisp
