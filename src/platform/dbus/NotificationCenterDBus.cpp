/*
 * Sends desktop notifications over D-Bus and turns the service's signals back into responses.
 * add() sends at once when the current server's capabilities are known; otherwise it queues the
 * request, and askCapabilities() sends the queue once the answer or its failure arrives. The reply
 * to Notify brings the id under which m_open and m_idByIdentifier record the bubble, and both
 * signal slots look ids up there. Callbacks run from the event loop, after the call that took them
 * has returned.
 */
#include "platform/dbus/NotificationCenterDBus.h"

#include "util/ThreadHandoff.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace wisp {

namespace {
const QString kService = QString::fromLatin1(NotificationCenterDBus::ServiceName);
const QString kPath = QString::fromLatin1(NotificationCenterDBus::ObjectPath);
const QString kInterface = QString::fromLatin1(NotificationCenterDBus::InterfaceName);

// These calls go to the bus daemon itself, not to the notification service, so asking about the
// service does not start it.
QDBusMessage busDaemonCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}
} // namespace

NotificationCenterDBus::NotificationCenterDBus(const QDBusConnection& connection, QObject* parent)
    : NotificationCenter(parent), m_connection(connection)
{
    // Without a bus no slot or watcher is set up. The object can still be called: add() and
    // getAuthorizationStatus() test the connection themselves and answer through their callbacks.
    if (!m_connection.isConnected())
        return;
    // The slots are named by string, so the compiler does not check them. Each must stay a
    // declared slot whose parameters match the signal's D-Bus types (uint32 and string here, two
    // uint32 below); otherwise connect() only returns false and the signal never arrives.
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint)));
    // Another owner of the name is another server, which may read markup
    // where the last one did not.
    m_ownerWatch = new QDBusServiceWatcher(kService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // When the service leaves the bus the new owner is empty, which also differs from
                // the stored name and clears m_server. A signal that names the server which
                // already answered leaves its capabilities in place.
                if (m_server && m_server->owner != newOwner)
                    m_server.reset();
            });
    // QtDBus holds this object now and reads it on its connection thread (as
    // a signal comes, and as the connection closes at exit), having taken it
    // under locks of its own: the hand-over is marked for ThreadSanitizer.
    // The bus's interface object lives on that thread.
    ThreadHandoff::meet(m_connection.interface());
}

// Asks the bus whether the name has an owner and, if not or on an error, whether the service can
// be started. With 1500 ms for each call the answer takes about 3 seconds at worst. `done` must be
// callable, as no path here tests it.
void NotificationCenterDBus::getAuthorizationStatus(StatusCallback done)
{
    QPointer<NotificationCenterDBus> self(this);
    if (!m_connection.isConnected()) {
        QTimer::singleShot(0, this, [done] { done(NotificationAuthorizationStatus::Unavailable); });
        return;
    }
    // Owned now, or startable on demand by the bus.
    QDBusMessage hasOwner = busDaemonCall(QStringLiteral("NameHasOwner"));
    hasOwner << kService;
    // A bus that does not answer must not keep the settings page "checking"
    // for the bus's default 25 s: each call gets a short limit.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(hasOwner, StatusTimeoutMs), this);
    // The watcher is a child of this object and the object is the context, so if it is destroyed
    // first the reply is dropped and `done` is not called.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, self, done](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<bool> reply = *w;
        if (!reply.isError() && reply.value()) {
            done(NotificationAuthorizationStatus::Authorized);
            return;
        }
        // A service that is not running still counts as available when the bus can start it,
        // because the Notify call makes the bus launch it.
        auto* activatable = new QDBusPendingCallWatcher(
            m_connection.asyncCall(busDaemonCall(QStringLiteral("ListActivatableNames")), StatusTimeoutMs), this);
        connect(activatable, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* a) {
            a->deleteLater();
            QDBusPendingReply<QStringList> names = *a;
            const bool startable = !names.isError() && names.value().contains(kService);
            done(startable ? NotificationAuthorizationStatus::Authorized
                           : NotificationAuthorizationStatus::Unavailable);
        });
    });
}

// Nothing is asked of the user: permission is granted exactly when the status query says
// Authorized.
void NotificationCenterDBus::requestAuthorization(AuthorizationCallback done)
{
    getAuthorizationStatus([done](NotificationAuthorizationStatus status) {
        const bool granted = status == NotificationAuthorizationStatus::Authorized;
        done(granted, granted ? QString() : QStringLiteral("No notification service is available"));
    });
}

// `done` may be empty. While no server is known the request is copied into the queue together with
// its callback, so the caller need not keep it alive.
void NotificationCenterDBus::add(const NotificationRequest& request, DeliveryCallback done)
{
    if (!m_connection.isConnected()) {
        const QString error = m_connection.lastError().isValid()
                                  ? m_connection.lastError().message()
                                  : QStringLiteral("The session bus is not available");
        QTimer::singleShot(0, this, [done, error] {
            if (done)
                done(false, error);
        });
        return;
    }
    if (m_server) {
        send(request, m_server->readsMarkup, done);
        return;
    }
    m_waiting.append({request, done});
    askCapabilities();
}

void NotificationCenterDBus::askCapabilities()
{
    // One question at a time: three requests added in a burst cause one GetCapabilities call and
    // leave together when it is answered.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ask, CapabilitiesTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_asking = false;
        QDBusPendingReply<QStringList> reply = *w;
        // A server that cannot say (or none, which Notify will tell) gets
        // the text as it is, and is asked again next time.
        bool readsMarkup = false;
        if (!reply.isError()) {
            readsMarkup = reply.value().contains(QStringLiteral("body-markup"));
            // The reply's sender is a unique name such as ":1.42", not the well-known name that
            // was asked. The owner watcher reports that same form, so the two can be compared.
            m_server = Server{reply.reply().service(), readsMarkup};
        }
        // The queue is emptied as it is taken, so each request is sent once. After a good answer
        // m_server is already set, and later add() calls go straight to send(), behind these.
        const QList<Waiting> waiting = std::exchange(m_waiting, {});
        for (const Waiting& next : waiting)
            send(next.request, readsMarkup, next.done);
    });
}

// The argument order and types are fixed by the notification specification. QtDBus derives the
// signature from the C++ types, so the id must stay uint and the timeout int.
void NotificationCenterDBus::send(const NotificationRequest& request, bool bodyAsMarkup, const DeliveryCallback& done)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntry));
    if (request.playSound)
        hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(SoundName));

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // 0 asks for a new bubble. An identifier has an entry only while its bubble is open, so a
    // request made after it closed starts a new one; an empty identifier is never stored and gives
    // 0 too.
    const uint replaces = m_idByIdentifier.value(request.identifier, 0);
    // Actions are a flat list of key and label pairs, here one pair. The timeout of -1 leaves the
    // display time to the server.
    notify << QStringLiteral("Wisp Backup")                                    // app_name
           << replaces                                                         // replaces_id
           << QString::fromLatin1(DesktopEntry)                                // app_icon
           << request.title                                                    // summary
           << (bodyAsMarkup ? request.body.toHtmlEscaped() : request.body)     // body
           << QStringList{QString::fromLatin1(DefaultAction), request.title}   // actions
           << hints                                                            // hints
           << int(-1);                                                         // expire_timeout
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(notify), this);
    const Shown shown{request.identifier, request.userInfo};
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, shown, done](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (done)
                done(false, reply.error().message());
            return;
        }
        const uint id = reply.value();
        // Looked up again instead of reusing `replaces`, since the entry may have changed while
        // the call was out. If the identifier had id 7 and the answer is 7, the record is
        // overwritten with the new user info; if the answer is 9, record 7 is dropped and 9 takes
        // its place.
        const uint previous = m_idByIdentifier.value(shown.identifier, 0);
        if (previous != 0 && previous != id)
            m_open.remove(previous);
        m_open.insert(id, shown);
        if (!shown.identifier.isEmpty())
            m_idByIdentifier.insert(shown.identifier, id);
        if (done)
            done(true, QString());
    });
}

void NotificationCenterDBus::onActionInvoked(uint id, const QString& actionKey)
{
    // The signal reaches every client of the service: ids that are not ours
    // belong to other applications.
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd())
        return;
    // Copied out before the signal is emitted, so a receiver that causes m_open to change cannot
    // invalidate `it` while it is read. The record itself stays until NotificationClosed.
    NotificationResponse response;
    response.identifier = it->identifier;
    response.actionIdentifier = actionKey;
    response.userInfo = it->userInfo;
    emit responseReceived(response);
}

void NotificationCenterDBus::onNotificationClosed(uint id, uint /*reason*/)
{
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd())
        return;
    // The mapping goes only if it still points to this id; a notification without an identifier
    // gives 0 here and removes nothing. m_open is erased last because `it` supplies the
    // identifier.
    if (m_idByIdentifier.value(it->identifier) == id)
        m_idByIdentifier.remove(it->identifier);
    m_open.erase(it);
}

} // namespace wisp
