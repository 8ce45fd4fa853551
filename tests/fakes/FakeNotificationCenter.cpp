/*
 * Stands in for the shared notification centre. Callers get their answers through zero-length
 * timers, so callbacks run from the event loop and never inside the call. The answer is fixed at
 * the time of the call from the public fields, which a test sets beforehand.
 */
#include "fakes/FakeNotificationCenter.h"

#include <QTimer>

namespace wisp::test {

FakeNotificationCenter::FakeNotificationCenter(QObject* parent) : NotificationCenter(parent)
{
    NotificationCenter::setSharedForTesting(this);
}

FakeNotificationCenter::~FakeNotificationCenter()
{
    // A newer fake may have taken over as the shared one, and it must stay installed.
    if (&NotificationCenter::shared() == this)
        NotificationCenter::setSharedForTesting(nullptr);
}

void FakeNotificationCenter::getAuthorizationStatus(StatusCallback done)
{
    const auto current = status;
    QTimer::singleShot(0, this, [done, current] { done(current); });
}

void FakeNotificationCenter::requestAuthorization(AuthorizationCallback done)
{
    ++authorizationRequests;
    const bool granted = grantOnRequest.value_or(status == NotificationAuthorizationStatus::Authorized ||
                                                 status == NotificationAuthorizationStatus::Provisional);
    const QString error = requestError;
    QTimer::singleShot(0, this, [done, granted, error] { done(granted, error); });
}

void FakeNotificationCenter::add(const NotificationRequest& request, DeliveryCallback done)
{
    const QString error = deliveryError;
    // A failed delivery is not recorded, so click() cannot find it. A successful one is listed at
    // once, before its callback runs.
    if (error.isEmpty())
        requests.append(request);
    QTimer::singleShot(0, this, [done, error] {
        if (done)
            done(error.isEmpty(), error);
    });
}

bool FakeNotificationCenter::click(const QString& identifier, const QString& action)
{
    // The first request with the identifier wins. The signal is emitted before click() returns.
    for (const NotificationRequest& request : requests) {
        if (request.identifier == identifier) {
            emit responseReceived(NotificationResponse{identifier, action, request.userInfo});
            return true;
        }
    }
    return false;
}

} // namespace wisp::test
