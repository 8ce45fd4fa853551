/*
 * Provides a private D-Bus session bus and a notification service to put on it. The bus has to be
 * started first, since connections are made to the address its daemon prints; the service is then
 * registered on one connection and the code under test talks to it over another. The service
 * records the notifications it accepts, and the test plays the user by having it emit the action
 * and closed signals.
 */
#include "fakes/FakeNotificationService.h"

#include "support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDir>
#include <QUuid>

namespace wisp::test {

FakeNotificationBus::~FakeNotificationBus()
{
    // Qt keeps named connections open until they are disconnected by name, so this is done while
    // the daemon still runs.
    for (const QString& name : m_connectionNames)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(budgetMs(3000))) {
            m_daemon.kill();
            m_daemon.waitForFinished(budgetMs(3000));
        }
    }
}

bool FakeNotificationBus::start(QString* error, const QStringList& activatable)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("bus"));
    const QString services = folder + QStringLiteral("/services");
    QDir().mkpath(services);
    // Makes each name activatable without a working service behind it: /bin/false exits without
    // claiming the name, so an attempt to activate it fails.
    for (const QString& name : activatable) {
        writeFile(services + QLatin1Char('/') + name + QStringLiteral(".service"),
                  "[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/bin/false\n");
    }
    const QString config = folder + QStringLiteral("/session.conf");
    // The policy lets any client own any name, which registerOn() relies on. Listening on a tmpdir
    // makes the daemon choose a fresh socket, so several buses can run side by side.
    writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:tmpdir=/tmp</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <servicedir>" + services.toUtf8() + "</servicedir>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the child process that the destructor can stop. Descriptor
    // 1 is its standard output, where the address is read below.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(budgetMs(5000))) {
        if (error)
            *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // Output may arrive in parts, so this waits for a whole line. The time limit applies to each
    // wait, not to the loop as a whole.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(budgetMs(5000))) {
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
    // Qt returns the existing connection when a name is reused. The random suffix makes two calls
    // with the same name two separate clients on the bus.
    const QString unique = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
    const_cast<QStringList&>(m_connectionNames).append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

bool FakeNotificationService::registerOn(QDBusConnection connection)
{
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // call it straight away. The result is false when another connection already owns the name.
    if (!connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    return connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void FakeNotificationService::click(uint id, const QString& action)
{
    // The id is not checked against the recorded calls, so a test can also send a signal for a
    // notification that was never posted.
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
    // Refuses one call and then resets itself. The refused call is not recorded and uses up no id;
    // the caller receives the error reply, and the 0 is ignored.
    if (failNextNotify) {
        failNextNotify = false;
        sendErrorReply(QDBusError::Failed, QStringLiteral("Notifications are switched off"));
        return 0;
    }
    Call call;
    // A replacement keeps the id of the notification it replaces.
    call.id = replaces_id != 0 ? replaces_id : m_nextId++;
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
    // In the desktop notification specification, reason 3 means closed by a call to
    // CloseNotification.
    emit NotificationClosed(id, 3);
}

QStringList FakeNotificationService::GetCapabilities()
{
    ++capabilityQueries;
    return capabilities;
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    // Qt sends reference parameters as further output values, so the reply holds four strings: the
    // returned name, then vendor, version and specification version.
    vendor = QStringLiteral("wisp-tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace wisp::test
