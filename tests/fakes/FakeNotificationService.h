#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace wisp::test {

// A private session bus for one test: `dbus-daemon --session` started by the
// test and stopped with it. Its configuration is the test's own, so nothing
// installed on the machine is activatable on it.
class FakeNotificationBus {
public:
    FakeNotificationBus() = default;
    ~FakeNotificationBus();
    FakeNotificationBus(const FakeNotificationBus&) = delete;
    FakeNotificationBus& operator=(const FakeNotificationBus&) = delete;

    // Starts the daemon; false (with the reason) when it cannot run.
    // `activatable`: service names the bus reports as startable on demand
    // (their program only fails).
    bool start(QString* error = nullptr, const QStringList& activatable = {});
    QString address() const { return m_address; }
    // A new named connection to the private bus (each name is a separate
    // client, as two processes would be).
    QDBusConnection connect(const QString& name) const;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connectionNames;
};

// A stand-in for the desktop's notification service
// (org.freedesktop.Notifications), registered on a private bus. It records
// every Notify call and lets the test click or close a notification.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // Registers the service name and object on `connection`.
    bool registerOn(QDBusConnection connection);

    QList<Call> calls;
    // What GetCapabilities answers, and how often it was asked.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    int capabilityQueries = 0;
    // The next Notify answers with a D-Bus error.
    bool failNextNotify = false;

    // What a click on the notification makes the service send.
    void click(uint id, const QString& action = QStringLiteral("default"));
    void close(uint id, uint reason = 2);

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_nextId = 1;
};

} // namespace wisp::test
