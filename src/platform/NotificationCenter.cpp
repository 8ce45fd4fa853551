/*
 * Chooses the process-wide notification centre and builds posting helpers on the virtual calls a
 * centre implements. postIfAuthorized() asks for the status and, from that callback, calls post(),
 * which fills in a request under a new identifier and passes it to add(). The result comes back
 * through the delivery callback and ends up in the log.
 */
#include "platform/NotificationCenter.h"

#include "platform/dbus/NotificationCenterDBus.h"
#include "util/LogLine.h"

#include <QPointer>
#include <QUuid>

namespace wisp {

namespace {
QPointer<NotificationCenter>& installed()
{
    static QPointer<NotificationCenter> center;
    return center;
}
bool& testCenterInstalled()
{
    static bool flag = false;
    return flag;
}
} // namespace

NotificationCenter& NotificationCenter::shared()
{
    // The pointer clears itself when a test's centre is destroyed, so a forgotten reset falls
    // through to the session centre instead of a dangling reference.
    if (testCenterInstalled() && installed())
        return *installed();
    static NotificationCenterDBus* sessionCenter = new NotificationCenterDBus();
    return *sessionCenter;
}

void NotificationCenter::setSharedForTesting(NotificationCenter* center)
{
    installed() = center;
    testCenterInstalled() = center != nullptr;
}

void NotificationCenter::postIfAuthorized(const QString& title, const QString& body, const QVariantMap& userInfo,
                                          const LogLines& lines)
{
    // The status arrives later, when this centre may be gone; the guarded pointer lets the
    // callback notice that and skip the post.
    QPointer<NotificationCenter> center(this);
    getAuthorizationStatus([center, title, body, userInfo, lines](NotificationAuthorizationStatus status) {
        if (status != NotificationAuthorizationStatus::Authorized &&
            status != NotificationAuthorizationStatus::Provisional) {
            logLine(lines.notAuthorized);
            return;
        }
        if (!center)
            return;
        center->post(title, body, userInfo, true, [title, lines](bool ok, const QString& error) {
            logLine(ok ? lines.sentPrefix + title : lines.failedPrefix + error);
        });
    });
}

QString NotificationCenter::newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString NotificationCenter::post(const QString& title, const QString& body, const QVariantMap& userInfo,
                                 bool playSound, DeliveryCallback done)
{
    NotificationRequest request;
    request.identifier = newIdentifier();
    request.title = title;
    request.body = body;
    request.userInfo = userInfo;
    request.playSound = playSound;
    add(request, std::move(done));
    return request.identifier;
}

} // namespace wisp
