// label: backup
#include "fakes/FakeNotificationService.h"
#include "platform/dbus/NotificationCenterDBus.h"
#include "support/TestEnvironment.h"

#include <QDBusServer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

using namespace wisp;
using namespace wisp::test;

namespace {

// The outcome of one post. done is separate from ok, because a failed delivery leaves ok at false,
// just as if no answer had come yet.
struct Delivery {
    bool done = false;
    bool ok = false;
    QString error;
};

// Gives each test its own bus with one connection for the service and one for the client. The
// service is not registered here, so a test can begin with nobody owning the name.
class NotificationCenterDBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // A skip in SetUp also keeps the test body from running, so the bodies can rely on a
        // running bus.
        if (!bus.start(&error))
            GTEST_SKIP() << error.toStdString();
        serviceConnection = bus.connect(QStringLiteral("service"));
        clientConnection = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(clientConnection.isConnected());
    }

    void registerService() { ASSERT_TRUE(service.registerOn(serviceConnection)); }

    // Turns the asynchronous query into a value by running the event loop until the callback
    // comes. When the wait ends without an answer the result is empty, which equals no status, so
    // the caller's comparison fails.
    std::optional<NotificationAuthorizationStatus> statusOf(NotificationCenter& center)
    {
        std::optional<NotificationAuthorizationStatus> status;
        center.getAuthorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
        waitUntil([&] { return status.has_value(); });
        return status;
    }

    // Members are destroyed in reverse order: the service goes first, then the connections, and
    // the bus last. Keep the bus at the top.
    FakeNotificationBus bus;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders until
    // SetUp replaces them.
    QDBusConnection serviceConnection{QString()};
    QDBusConnection clientConnection{QString()};
    FakeNotificationService service;
};

TEST_F(NotificationCenterDBusTest, AuthorisedOnlyWhileAServiceOwnsTheName)
{
    NotificationCenterDBus center(clientConnection);
    EXPECT_EQ(statusOf(center), NotificationAuthorizationStatus::Unavailable);

    // Starts as true, so the false expected below can only come from the callback.
    bool granted = true;
    bool answered = false;
    center.requestAuthorization([&](bool g, const QString&) {
        granted = g;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(granted);

    // The same center is asked again, so it must not hold on to the earlier Unavailable answer.
    registerService();
    EXPECT_EQ(statusOf(center), NotificationAuthorizationStatus::Authorized);
}

TEST_F(NotificationCenterDBusTest, NotifyCarriesTitleBodyDefaultActionAndHints)
{
    registerService();
    NotificationCenterDBus center(clientConnection);

    Delivery first;
    center.post(QStringLiteral("Backup Completed"), QStringLiteral("Successfully backed up MyApp"),
                {{QStringLiteral("type"), QStringLiteral("success")}}, true, [&](bool ok, const QString& e) {
                    first = {true, ok, e};
                });
    Delivery second;
    center.post(QStringLiteral("Quiet"), QStringLiteral("no sound"), {}, false,
                [&](bool ok, const QString& e) { second = {true, ok, e}; });
    // Both posts are under way at once. Messages from one connection arrive in the order they were
    // sent, so calls[0] below is the first post.
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }));
    EXPECT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(second.ok);

    ASSERT_EQ(service.calls.size(), 2);
    const auto& call = service.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("Wisp Backup"));
    // In the notification protocol 0 means that nothing is replaced.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("Backup Completed"));
    EXPECT_EQ(call.body, QStringLiteral("Successfully backed up MyApp"));
    // Actions are sent as a flat list of key and label pairs, so one action takes two entries. The
    // key "default" is the one invoked by clicking the notification itself.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions[0], QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("wisp-backup"));
    // This hint carries the sound flag: present for the first post, absent for the second, which
    // passed false.
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // -1 leaves the display time to the notification service.
    EXPECT_EQ(call.expireTimeout, -1);
    // Each post is its own notification; none replaces another.
    EXPECT_EQ(service.calls[1].replacesId, 0u);
    EXPECT_NE(service.calls[1].id, call.id);
    EXPECT_FALSE(service.calls[1].hints.contains(QStringLiteral("sound-name")));
}

// The service reports a click by its own numeric id only. The center has to lead that id back to
// the identifier and user info of the post, and forget them when the notification closes.
TEST_F(NotificationCenterDBusTest, ClickCarriesTheUserInfoUntilTheNotificationCloses)
{
    registerService();
    NotificationCenterDBus center(clientConnection);
    QSignalSpy responses(&center, &NotificationCenter::responseReceived);

    const QVariantMap info{{QStringLiteral("type"), QStringLiteral("success")},
                           {QStringLiteral("action"), QStringLiteral("open_backup")},
                           {QStringLiteral("backupPath"), QStringLiteral("/home/u/Documents/WispBackup/a.zip")}};
    bool delivered = false;
    // The identifier is returned at once, while the id used for the clicks is known only after
    // delivery, hence the wait below.
    const QString identifier =
        center.post(QStringLiteral("t"), QStringLiteral("b"), info, true, [&](bool ok, const QString&) { delivered = ok; });
    ASSERT_TRUE(waitUntil([&] { return delivered; }));
    ASSERT_EQ(service.calls.size(), 1);
    const uint id = service.calls[0].id;
    EXPECT_EQ(center.openNotificationCount(), 1);

    // Sent before the real click, so it has been handled by the time the real response arrives. A
    // total of one response then shows it was ignored.
    service.click(id + 100); // another application's notification
    service.click(id);
    ASSERT_TRUE(waitUntil([&] { return responses.size() >= 1; }));
    spinEventLoop(50); // a second response would have nothing to wait for
    ASSERT_EQ(responses.size(), 1);
    const auto response = responses[0][0].value<NotificationResponse>();
    EXPECT_EQ(response.identifier, identifier);
    EXPECT_EQ(response.actionIdentifier, QStringLiteral("default"));
    EXPECT_EQ(response.userInfo, info);

    service.close(id);
    // Wait until the center has handled the closing; only then does the next click test a
    // forgotten id.
    ASSERT_TRUE(waitUntil([&] { return center.openNotificationCount() == 0; }));
    service.click(id);
    spinEventLoop(100); // a click on a closed one: no response may come, none to wait for
    EXPECT_EQ(responses.size(), 1);
}

TEST_F(NotificationCenterDBusTest, ARequestWithTheIdentifierOfAShownOneReplacesIt)
{
    registerService();
    NotificationCenterDBus center(clientConnection);
    // Waits for each delivery before returning. The next request with the same identifier can name
    // the one it replaces only once the service has given that one an id.
    auto add = [&](const QString& identifier) {
        Delivery delivery;
        center.add({identifier, QStringLiteral("t"), QStringLiteral("b"), {}, true},
                   [&](bool ok, const QString& e) { delivery = {true, ok, e}; });
        EXPECT_TRUE(waitUntil([&] { return delivery.done; }));
        EXPECT_TRUE(delivery.ok) << delivery.error.toStdString();
    };
    add(QStringLiteral("test-notification"));
    add(QStringLiteral("test-notification"));
    add(QStringLiteral("other"));
    ASSERT_EQ(service.calls.size(), 3);
    EXPECT_EQ(service.calls[0].replacesId, 0u);
    // The identifier repeats, so the second request carries the id of the first. Three calls
    // therefore leave two notifications open.
    EXPECT_EQ(service.calls[1].replacesId, service.calls[0].id);
    EXPECT_EQ(service.calls[2].replacesId, 0u);
    EXPECT_EQ(center.openNotificationCount(), 2);

    // Once the user closed it, the next one is a new bubble.
    service.close(service.calls[0].id);
    // Closing the first id takes the count from 2 to 1, so the replacement was still tracked under
    // that id.
    ASSERT_TRUE(waitUntil([&] { return center.openNotificationCount() == 1; }));
    add(QStringLiteral("test-notification"));
    EXPECT_EQ(service.calls.last().replacesId, 0u);
}

TEST_F(NotificationCenterDBusTest, ServiceErrorReachesTheCaller)
{
    registerService();
    // Must be set before the post; the text of the error expected below comes from the service and
    // has to arrive unchanged.
    service.failNextNotify = true;
    NotificationCenterDBus center(clientConnection);
    Delivery delivery;
    center.post(QStringLiteral("t"), QStringLiteral("b"), {}, true,
                [&](bool ok, const QString& e) { delivery = {true, ok, e}; });
    ASSERT_TRUE(waitUntil([&] { return delivery.done; }));
    EXPECT_FALSE(delivery.ok);
    EXPECT_EQ(delivery.error, QStringLiteral("Notifications are switched off"));
    // A failed delivery must not stay behind as an open notification, since no close signal would
    // ever remove it.
    EXPECT_EQ(center.openNotificationCount(), 0);
}

// Nobody owns the name here; the bus only lists it as a service it can start. The fixture is not
// used because the list has to be given when the bus starts.
TEST(NotificationCenterDBusActivatable, AServiceTheBusCanStartCountsAsAuthorised)
{
    FakeNotificationBus bus;
    QString error;
    if (!bus.start(&error, {QStringLiteral("org.freedesktop.Notifications")}))
        GTEST_SKIP() << error.toStdString();
    NotificationCenterDBus center(bus.connect(QStringLiteral("client")));
    std::optional<NotificationAuthorizationStatus> status;
    center.getAuthorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
    // Optional, so that a refusal can be told from an answer that has not come yet.
    std::optional<bool> granted;
    center.requestAuthorization([&](bool g, const QString&) { granted = g; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value() && granted.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorizationStatus::Authorized);
    EXPECT_TRUE(*granted);

    // The service fails to start: the delivery says so.
    Delivery delivery;
    // The status query only looked at what could be started. This call makes the bus try it, and
    // the failure must reach the callback as an error text.
    center.post(QStringLiteral("t"), QStringLiteral("b"), {}, true,
                [&](bool ok, const QString& e) { delivery = {true, ok, e}; });
    ASSERT_TRUE(waitUntil([&] { return delivery.done; }, 10000));
    EXPECT_FALSE(delivery.ok);
    EXPECT_FALSE(delivery.error.isEmpty());
}

// Without a connection no reply can ever arrive, so the center has to call both callbacks itself.
// A caller that waits for its answer would otherwise hang.
TEST(NotificationCenterDBusNoBus, WithoutABusNothingIsDeliveredAndTheServiceIsUnavailable)
{
    NotificationCenterDBus center(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("nowhere")));
    std::optional<NotificationAuthorizationStatus> status;
    center.getAuthorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
    Delivery delivery;
    center.post(QStringLiteral("t"), QStringLiteral("b"), {}, true,
                [&](bool ok, const QString& e) { delivery = {true, ok, e}; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value() && delivery.done; }));
    EXPECT_EQ(*status, NotificationAuthorizationStatus::Unavailable);
    EXPECT_FALSE(delivery.ok);
    EXPECT_FALSE(delivery.error.isEmpty());
}

} // namespace

namespace {

// A bus that takes calls and never answers them.
class SilentBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus")
public slots:
    // Exported under its own name as the bus method, so the spelling must stay as the D-Bus
    // interface has it.
    bool NameHasOwner(const QString&)
    {
        // With a delayed reply the value returned below is discarded and nothing is sent.
        setDelayedReply(true); // and never reply
        return false;
    }
    // The second bus method that stays silent, so a client that asks for startable services gets
    // no answer here either.
    QStringList ListActivatableNames()
    {
        setDelayedReply(true);
        return {};
    }
};

} // namespace

// Uses a direct connection between two peers, without a bus daemon. Calls meant for the bus
// therefore end at the silent object, and only the center's own time limit can finish the query.
TEST(NotificationCenterDBusSilentBus, AStatusQueryGivesUpSoonAndReportsTheServiceUnavailable)
{
    // The server creates its socket in this directory, and the client learns the resulting address
    // from server.address().
    QDBusServer server(QStringLiteral("unix:tmpdir=") + TestEnvironment::makeTempDir("bus"));
    ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
    SilentBus silent;
    QObject::connect(&server, &QDBusServer::newConnection, &silent, [&silent](const QDBusConnection& connection) {
        // The signal passes a const reference, but registering needs a non-const object. The copy
        // refers to the same underlying connection, so the object is exported on the one the
        // client uses.
        QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/DBus"), &silent,
                                                   QDBusConnection::ExportAllSlots);
    });
    const QDBusConnection client = QDBusConnection::connectToPeer(server.address(), QStringLiteral("silent-client"));
    ASSERT_TRUE(client.isConnected());
    {
        // The inner scope destroys the center before its connection is closed below.
        NotificationCenterDBus center(client);
        std::optional<NotificationAuthorizationStatus> status;
        QElapsedTimer clock;
        clock.start();
        center.getAuthorizationStatus([&](NotificationAuthorizationStatus s) { status = s; });
        // Waits up to 10 seconds, so an answer that is merely late can still arrive and be judged
        // by the time check below.
        ASSERT_TRUE(waitUntil([&] { return status.has_value(); }, 10000));
        EXPECT_EQ(*status, NotificationAuthorizationStatus::Unavailable);
        // Leaves room for two calls that each run into the time limit one after the other, plus a
        // second for everything else.
        EXPECT_LT(clock.elapsed(), budgetMs(2 * NotificationCenterDBus::StatusTimeoutMs + 1000));
    }
    // Connections are kept by name, so the name is released here and could be used again in the
    // same process.
    QDBusConnection::disconnectFromPeer(QStringLiteral("silent-client"));
}

#include "NotificationCenterDBusTest.moc"
