#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

namespace wisp {

// Freedesktop notifications (org.freedesktop.Notifications) over D-Bus.
// Notify is sent with the "default" action and the hints "desktop-entry" and
// "sound-name"; ActionInvoked is turned into responseReceived with the user
// info kept here by the service's notification id, which NotificationClosed
// drops. A request whose identifier is still shown replaces that bubble
// (replaces_id). All calls are asynchronous; the status query gives up after
// StatusTimeoutMs per bus call.
class NotificationCenterDBus : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.freedesktop.Notifications";
    static constexpr const char* ObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* InterfaceName = "org.freedesktop.Notifications";
    static constexpr const char* DesktopEntry = "wisp-backup";
    static constexpr const char* SoundName = "message-new-instant";
    static constexpr int StatusTimeoutMs = 1500;

    // Talks to the notification service on `connection` (the session bus
    // unless a test passes its own).
    explicit NotificationCenterDBus(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);

    void getAuthorizationStatus(StatusCallback done) override;
    void requestAuthorization(AuthorizationCallback done) override;
    void add(const NotificationRequest& request, DeliveryCallback done = {}) override;

    // Notifications shown and not yet closed (tests).
    int openNotificationCount() const { return m_open.size(); }

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        QString identifier;
        QVariantMap userInfo;
    };

    QDBusConnection m_connection;
    QHash<uint, Shown> m_open;
    QHash<QString, uint> m_idByIdentifier; // the service's id of each shown request
};

} // namespace wisp
