#include "fakes/FakeNotificationService.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QUuid>

namespace wisp::test {

FakeNotificationBus::~FakeNotificationBus()
{
    for (const QString& name : m_connectionNames)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

bool FakeNotificationBus::start(QString* error)
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000)) {
            if (error)
                *error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection FakeNotificationBus::connect(const QString& name) const
{
    const QString unique = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
    const_cast<QStringList&>(m_connectionNames).append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

bool FakeNotificationService::registerOn(QDBusConnection connection)
{
    if (!connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    return connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void FakeNotificationService::click(uint id, const QString& action)
{
    emit ActionInvoked(id, action);
}

void FakeNotificationService::close(uint id, uint reason)
{
    emit NotificationClosed(id, reason);
}

uint FakeNotificationService::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expire_timeout)
{
    if (failNextNotify) {
        failNextNotify = false;
        sendErrorReply(QDBusError::Failed, QStringLiteral("Notifications are switched off"));
        return 0;
    }
    Call call;
    call.id = m_nextId++;
    call.appName = app_name;
    call.replacesId = replaces_id;
    call.appIcon = app_icon;
    call.summary = summary;
    call.body = body;
    call.actions = actions;
    call.hints = hints;
    call.expireTimeout = expire_timeout;
    calls.append(call);
    return call.id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    emit NotificationClosed(id, 3);
}

QStringList FakeNotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    vendor = QStringLiteral("wisp-tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace wisp::test
