#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>

#include <optional>

class QDBusServiceWatcher;

namespace wisp {

// Freedesktop notifications (org.freedesktop.Notifications) over D-Bus.
// Notify is sent with the "default" action and the hints "desktop-entry" and
// "sound-name"; ActionInvoked is turned into responseReceived with the user
// info kept here by the service's notification id, which NotificationClosed
// drops. A request whose identifier is still shown replaces that bubble
// (replaces_id). A server that announces "body-markup" reads the body as
// markup, so there it goes escaped (a name such as "R&D" or "<draft>" reads as
// it is); elsewhere it goes as it is. The summary is plain text to every
// server. Each server (each owner of the service's name) is asked its
// capabilities once, before the first notification it gets; what waits for
// the answer goes in order. All calls are asynchronous; the status query
// gives up after StatusTimeoutMs per bus call.
class NotificationCenterDBus : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.freedesktop.Notifications";
    static constexpr const char* ObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* InterfaceName = "org.freedesktop.Notifications";
    static constexpr const char* DesktopEntry = "wisp-backup";
    static constexpr const char* SoundName = "message-new-instant";
    static constexpr int StatusTimeoutMs = 1500;
    // How long notifications wait for a server to say what it reads.
    static constexpr int CapabilitiesTimeoutMs = 5000;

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
    struct Waiting {
        NotificationRequest request;
        DeliveryCallback done;
    };
    // What the server that answered told of itself.
    struct Server {
        QString owner; // its unique name on the bus
        bool readsMarkup = false;
    };

    // Asks the server its capabilities, then sends what waits.
    void askCapabilities();
    void send(const NotificationRequest& request, bool bodyAsMarkup, const DeliveryCallback& done);

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_ownerWatch = nullptr;
    // The server asked last; none until one answered, and again once another
    // owns the name.
    std::optional<Server> m_server;
    bool m_asking = false;
    QList<Waiting> m_waiting;
    QHash<uint, Shown> m_open;
    QHash<QString, uint> m_idByIdentifier; // the service's id of each shown request
};

} // namespace wisp
