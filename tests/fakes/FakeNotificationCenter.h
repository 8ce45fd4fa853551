#pragma once

#include "platform/NotificationCenter.h"

#include <QList>

#include <optional>

namespace wisp::test {

// An in-process notification centre for tests of the code that posts
// notifications: records every request, answers with a chosen status, and
// lets the test click a notification.
class FakeNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    explicit FakeNotificationCenter(QObject* parent = nullptr);
    // Installs itself as NotificationCenter::shared() until destroyed.
    ~FakeNotificationCenter() override;

    void getAuthorizationStatus(StatusCallback done) override;
    void requestAuthorization(AuthorizationCallback done) override;
    void add(const NotificationRequest& request, DeliveryCallback done = {}) override;

    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::Authorized;
    // Delivery fails with this text when not empty.
    QString deliveryError;
    QList<NotificationRequest> requests;
    int authorizationRequests = 0;
    // The answer to requestAuthorization(): by default granted exactly when
    // the status is authorised or provisional.
    std::optional<bool> grantOnRequest;
    QString requestError;

    // Emits the response for a posted request; false when there is none.
    bool click(const QString& identifier, const QString& action = QStringLiteral("default"));
};

} // namespace wisp::test
