/*
 * Keeps the two notification switches in the user defaults and ties them to the permission the
 * notification centre reports. Turning a switch on stores it first, then asks the centre for the
 * status and, if nothing has been decided yet, for permission; a refusal turns both switches off
 * again. Answers come through callbacks, and those that touch the model hold a QPointer to it, so
 * that they can outlive it. Listeners learn of changes by two signals, one for the status and one
 * for the switches.
 */
#include "ui/settings/NotificationSettingsModel.h"

#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/LogLine.h"

#include <QPointer>

namespace wisp {

NotificationSettingsModel::NotificationSettingsModel(NotificationCenter& center, UserDefaults& defaults,
                                                     QObject* parent)
    : QObject(parent), m_center(center), m_defaults(defaults)
{
    // The setters and turnBothOff() emit nothing themselves: switchesChanged() comes from the
    // store's signal, filtered to the two keys, so each write that the store announces is covered.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(CompletionKey) || key == QLatin1String(FailureKey))
            emit switchesChanged();
    });
}

void NotificationSettingsModel::checkPermission()
{
    // The pointer turns null when the model is destroyed, and an answer that comes later is
    // dropped.
    QPointer<NotificationSettingsModel> self(this);
    m_center.getAuthorizationStatus([self](NotificationAuthorizationStatus status) {
        if (!self)
            return;
        self->m_status = status;
        emit self->statusChanged();
    });
}

QString NotificationSettingsModel::statusText(std::optional<NotificationAuthorizationStatus> status)
{
    if (!status)
        return QStringLiteral("Checking...");
    switch (*status) {
    case NotificationAuthorizationStatus::NotDetermined: return QStringLiteral("Not Requested");
    case NotificationAuthorizationStatus::Denied: return QStringLiteral("Denied - Check System Preferences");
    case NotificationAuthorizationStatus::Authorized: return localized(QStringLiteral("permission_granted"));
    case NotificationAuthorizationStatus::Provisional: return QStringLiteral("Provisional");
    case NotificationAuthorizationStatus::Unavailable: break;
    }
    return QStringLiteral("Unknown");
}

Tint NotificationSettingsModel::statusTint(std::optional<NotificationAuthorizationStatus> status)
{
    // An empty optional is unequal to any status, so the line is red while the answer is pending,
    // and for Provisional too.
    return status == NotificationAuthorizationStatus::Authorized ? Tint::Green : Tint::Red;
}

bool NotificationSettingsModel::notifyOnCompletion() const
{
    return m_defaults.boolean(QLatin1String(CompletionKey)).value_or(true);
}

bool NotificationSettingsModel::notifyOnFailure() const
{
    return m_defaults.boolean(QLatin1String(FailureKey)).value_or(true);
}

void NotificationSettingsModel::setNotifyOnCompletion(bool on)
{
    setSwitch(CompletionKey, on);
}

void NotificationSettingsModel::setNotifyOnFailure(bool on)
{
    setSwitch(FailureKey, on);
}

void NotificationSettingsModel::setSwitch(const char* key, bool on)
{
    const QString name = QLatin1String(key);
    // A missing key counts as on, so turning on a switch that was never stored ends here, with no
    // write and no permission request.
    if (m_defaults.boolean(name).value_or(true) == on)
        return;
    // Stored before the permission flow starts, so that a refusal found there overwrites this
    // value and not the other way round.
    m_defaults.set(name, on);
    if (on)
        requestPermissionIfNeeded();
}

void NotificationSettingsModel::turnBothOff()
{
    // False has to be written out, since a missing key would read as on.
    m_defaults.set(QLatin1String(CompletionKey), false);
    m_defaults.set(QLatin1String(FailureKey), false);
}

void NotificationSettingsModel::requestPermissionIfNeeded()
{
    QPointer<NotificationSettingsModel> self(this);
    m_center.getAuthorizationStatus([self, center = &m_center](NotificationAuthorizationStatus status) {
        switch (status) {
        case NotificationAuthorizationStatus::Authorized:
        case NotificationAuthorizationStatus::Provisional:
            logLine(QStringLiteral("Notification permission already granted"));
            return;
        // A denial clears both switches, including the one the user did not touch.
        case NotificationAuthorizationStatus::Denied:
            logLine(QStringLiteral("Notifications are disabled in system preferences"));
            if (self)
                self->turnBothOff();
            return;
        case NotificationAuthorizationStatus::NotDetermined:
            center->requestAuthorization([self](bool granted, const QString& error) {
                // The error is tested before the answer: a request that failed is only logged and
                // leaves the switches on, while a refusal without an error turns them off.
                if (!error.isEmpty()) {
                    logLine(QStringLiteral("Error requesting notification permission: ") + error);
                } else if (granted) {
                    logLine(QStringLiteral("User granted notification permission"));
                } else {
                    logLine(QStringLiteral("User denied notification permission"));
                    if (self)
                        self->turnBothOff();
                }
            });
            return;
        case NotificationAuthorizationStatus::Unavailable:
            break;
        }
        // No service to show them is not the user's refusal: the switches stay.
        logLine(QStringLiteral("Unknown notification authorization status"));
    });
}

void NotificationSettingsModel::sendTestNotification()
{
    NotificationRequest request;
    request.identifier = QLatin1String(TestIdentifier);
    request.title = QStringLiteral("Wisp Backup Test");
    request.body = QStringLiteral("This is a test notification to verify that notifications are working correctly.");
    request.playSound = true;
    m_center.add(request, [](bool ok, const QString& error) {
        if (ok)
            logLine(QStringLiteral("Test notification sent successfully"));
        else
            logLine(QStringLiteral("Failed to send test notification: ") + error);
    });
}

} // namespace wisp
