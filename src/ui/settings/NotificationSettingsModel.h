#pragma once

#include "platform/NotificationCenter.h"
#include "ui/common/Tints.h"

#include <QObject>
#include <QString>

#include <optional>

namespace wisp {

class UserDefaults;

// The Notifications page without its widgets: the permission status line,
// the two switches the backup engine reads ("notifyOnCompletion",
// "notifyOnFailure"), the permission flow a switch turned on runs, and the
// test notification, through the notification centre it is given.
class NotificationSettingsModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* CompletionKey = "notifyOnCompletion";
    static constexpr const char* FailureKey = "notifyOnFailure";
    static constexpr const char* TestIdentifier = "test-notification";

    NotificationSettingsModel(NotificationCenter& center, UserDefaults& defaults, QObject* parent = nullptr);

    // ---- the status line
    // Asks the centre; statusChanged() follows with the answer.
    void checkPermission();
    // None until the centre has answered.
    std::optional<NotificationAuthorizationStatus> status() const { return m_status; }
    static QString statusText(std::optional<NotificationAuthorizationStatus> status);
    static Tint statusTint(std::optional<NotificationAuthorizationStatus> status);

    // ---- the switches (stored; absent counts as on)
    bool notifyOnCompletion() const;
    bool notifyOnFailure() const;
    // Stores the switch; turning one on runs the permission flow.
    void setNotifyOnCompletion(bool on);
    void setNotifyOnFailure(bool on);
    bool testEnabled() const { return notifyOnCompletion() || notifyOnFailure(); }

    // Sends "Wisp Backup Test", replacing an earlier one still shown.
    void sendTestNotification();

signals:
    void statusChanged();
    void switchesChanged();

private:
    void setSwitch(const char* key, bool on);
    void requestPermissionIfNeeded();
    void turnBothOff();

    NotificationCenter& m_center;
    UserDefaults& m_defaults;
    std::optional<NotificationAuthorizationStatus> m_status;
};

} // namespace wisp
