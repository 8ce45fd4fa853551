#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace wisp {

// Whether the desktop will show our notifications. On the freedesktop bus
// there is no per-application consent: a notification service that is running
// or can be started counts as authorised; no service (or no bus, or no answer
// in time) is "unavailable", never "denied" or "not determined": the user
// refused nothing, and asking would not help.
enum class NotificationAuthorizationStatus {
    NotDetermined,
    Denied,
    Authorized,
    Provisional,
    Unavailable,
};

// One notification to show at once.
struct NotificationRequest {
    // Our own identity of the notification (an upper-case UUID text, or a
    // fixed name); the service's numeric id is kept internally. A request
    // with the identifier of a notification still shown replaces it.
    QString identifier;
    QString title;
    QString body;
    // Text keys and text values ("type", "action", "backupPath", ...), handed
    // back with a click.
    QVariantMap userInfo;
    // Play the desktop's default notification sound.
    bool playSound = true;
};

// The user acted on a notification.
struct NotificationResponse {
    QString identifier;
    // "default" for a click on the notification itself.
    QString actionIdentifier;
    QVariantMap userInfo;
};

// The user-notification centre: posts notifications, reports whether they
// will be shown, and carries clicks back with the notification's user info.
// Lives on the GUI thread; every callback runs there, later, never inside the
// call that was given it.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(NotificationAuthorizationStatus)>;
    using AuthorizationCallback = std::function<void(bool granted, const QString& error)>;
    // ok false: `error` says why the notification could not be delivered.
    using DeliveryCallback = std::function<void(bool ok, const QString& error)>;

    static constexpr const char* DefaultAction = "default";

    explicit NotificationCenter(QObject* parent = nullptr) : QObject(parent) {}
    ~NotificationCenter() override = default;

    // The process's centre: the freedesktop service on the session bus, or
    // the one a test installed.
    static NotificationCenter& shared();
    // Installs `center` (not owned) as the shared one; nullptr restores the
    // session-bus centre.
    static void setSharedForTesting(NotificationCenter* center);

    virtual void getAuthorizationStatus(StatusCallback done) = 0;
    // Asks for permission to show alerts and sounds. Here nothing is asked of
    // the user: the answer is whether a notification service is available.
    virtual void requestAuthorization(AuthorizationCallback done) = 0;
    // Delivers one notification now.
    virtual void add(const NotificationRequest& request, DeliveryCallback done = {}) = 0;

    // Builds a request with a new identifier and delivers it; returns the
    // identifier.
    QString post(const QString& title, const QString& body, const QVariantMap& userInfo = {},
                 bool playSound = true, DeliveryCallback done = {});

    // What postIfAuthorized() logs: a whole line when no permission, a prefix
    // followed by the title when sent, a prefix followed by the error when not.
    struct LogLines {
        QString notAuthorized;
        QString sentPrefix;
        QString failedPrefix;
    };
    // Posts the notification (with a sound) only when the status is authorised
    // or provisional; every outcome is logged on stdout.
    void postIfAuthorized(const QString& title, const QString& body, const QVariantMap& userInfo,
                          const LogLines& lines);

    // A new identifier in the form requests use (upper-case UUID text).
    static QString newIdentifier();

signals:
    // The user clicked a notification (or one of its actions). Carries the
    // user info the notification was posted with.
    void responseReceived(const wisp::NotificationResponse& response);
};

} // namespace wisp

Q_DECLARE_METATYPE(wisp::NotificationResponse)
