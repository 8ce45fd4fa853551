// label: hotkeys
#include "platform/x11/XcbHotKeyService.h"
#include "platform/CarbonKeyMap.h"

#include "support/HotKeyXServer.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;

namespace {

constexpr quint32 kCmdShift = CmdKey | ShiftKey;

class XcbHotKeyServiceTest : public PrivateXServerTest {
protected:
    void SetUp() override
    {
        PrivateXServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = makeService();
    }

    std::unique_ptr<XcbHotKeyService> makeService() const
    {
        auto s = std::make_unique<XcbHotKeyService>(server->display());
        EXPECT_EQ(s->installStatus(), GlobalHotKeyService::NoError);
        return s;
    }

    bool xdotool(const QStringList& args) const { return server->xdotool(args); }

    // Presses the combination and waits for presses to arrive; returns how many
    // presses the spy saw in total.
    int press(QSignalSpy& spy, const QString& combo, int expectAtLeast = 1)
    {
        EXPECT_TRUE(xdotool({"key", combo}));
        waitUntil([&] { return spy.count() >= expectAtLeast; }, 3000);
        spinEventLoop(150); // anything extra would show up by now
        return int(spy.count());
    }

    std::unique_ptr<XcbHotKeyService> service;
};

} // namespace

TEST_F(XcbHotKeyServiceTest, ModifierMapGivesSuperAndAltTheirOwnBits)
{
    EXPECT_NE(service->superMask(), 0);
    EXPECT_NE(service->altMask(), 0);
    EXPECT_EQ(service->superMask() & service->altMask(), 0);
    EXPECT_EQ(service->xModifiers(CmdKey | OptionKey | ControlKey | ShiftKey),
              service->superMask() | service->altMask() | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    // Bits outside the four modifiers carry nothing.
    EXPECT_EQ(service->xModifiers(0x80), 0);
}

TEST_F(XcbHotKeyServiceTest, PressDeliversItsIdOnceAlsoWithNumLockAndCapsLock)
{
    QSignalSpy spy(service.get(), &GlobalHotKeyService::hotKeyPressed);
    ASSERT_EQ(service->registerHotKey(7, KeyB, kCmdShift), GlobalHotKeyService::NoError);

    // Another combination on the same key, and the key alone, are not ours.
    EXPECT_EQ(press(spy, "super+b", 0), 0);
    EXPECT_EQ(press(spy, "ctrl+shift+b", 0), 0);

    ASSERT_EQ(press(spy, "super+shift+b"), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 7u);

    // NumLock and CapsLock on do not hide the combination.
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    EXPECT_EQ(press(spy, "super+shift+b", 2), 2);
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    EXPECT_EQ(press(spy, "super+shift+b", 3), 3);
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));

    // Function and arrow keys, with option. (Control with Alt on a function key
    // switches consoles, so not that one.)
    ASSERT_EQ(service->registerHotKey(8, 96 /* F5 */, OptionKey | ShiftKey), GlobalHotKeyService::NoError);
    ASSERT_EQ(service->registerHotKey(9, 126 /* Up */, CmdKey), GlobalHotKeyService::NoError);
    EXPECT_EQ(press(spy, "alt+shift+F5", 4), 4);
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(3).at(0).toUInt(), 8u);
    EXPECT_EQ(press(spy, "super+Up", 5), 5);
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(4).at(0).toUInt(), 9u);
}

TEST_F(XcbHotKeyServiceTest, HeldKeyGivesOnePress)
{
    QSignalSpy spy(service.get(), &GlobalHotKeyService::hotKeyPressed);
    ASSERT_EQ(service->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);
    // Held long enough for the server's auto-repeat to start.
    ASSERT_TRUE(xdotool({"keydown", "super+shift+b", "sleep", "1.2", "keyup", "b", "keyup", "super+shift"}));
    waitUntil([&] { return spy.count() >= 1; }, 3000);
    spinEventLoop(200); // the server's repeats must not count: none to wait for
    EXPECT_EQ(spy.count(), 1);
    // A new press afterwards counts again.
    EXPECT_EQ(press(spy, "super+shift+b", 2), 2);
}

TEST_F(XcbHotKeyServiceTest, CombinationIsHeldOnceAcrossClientsAndOwnIds)
{
    const auto otherService = makeService();
    XcbHotKeyService& other = *otherService;

    ASSERT_EQ(service->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);
    // The X server refuses another client.
    EXPECT_EQ(other.registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::HotKeyExistsError);
    EXPECT_FALSE(other.isRegistered(1));
    // The server would let us grab it twice; we refuse a second id ourselves.
    EXPECT_EQ(service->registerHotKey(2, KeyB, kCmdShift), GlobalHotKeyService::HotKeyExistsError);
    EXPECT_FALSE(service->isRegistered(2));
    // Re-registering the same id moves it.
    EXPECT_EQ(service->registerHotKey(1, KeyB, CmdKey | OptionKey), GlobalHotKeyService::NoError);
    EXPECT_EQ(other.registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);

    // Unregistering frees the key for others, and presses stop.
    QSignalSpy spy(service.get(), &GlobalHotKeyService::hotKeyPressed);
    service->unregisterHotKey(1);
    EXPECT_FALSE(service->isRegistered(1));
    EXPECT_EQ(other.registerHotKey(2, KeyB, CmdKey | OptionKey), GlobalHotKeyService::NoError);
    other.unregisterHotKey(2);
    EXPECT_EQ(press(spy, "super+alt+b", 0), 0);
}

TEST_F(XcbHotKeyServiceTest, UnknownKeysAndBareKeysAreRefused)
{
    EXPECT_EQ(service->registerHotKey(1, 10, CmdKey), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_EQ(service->registerHotKey(1, 52, CmdKey), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_EQ(service->registerHotKey(1, KeyB, 0), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_EQ(service->registerHotKey(1, KeyB, 0x80), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_FALSE(service->isRegistered(1));
}

TEST_F(XcbHotKeyServiceTest, SuspendLetsGoAndResumeTakesBack)
{
    QSignalSpy presses(service.get(), &GlobalHotKeyService::hotKeyPressed);
    QSignalSpy lost(service.get(), &GlobalHotKeyService::hotKeyLost);
    ASSERT_EQ(service->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);
    ASSERT_EQ(service->registerHotKey(2, 1 /* S */, kCmdShift), GlobalHotKeyService::NoError);

    service->setSuspended(true);
    EXPECT_EQ(press(presses, "super+shift+b", 0), 0);
    // Registered while suspended: checked, held back.
    EXPECT_EQ(service->registerHotKey(3, 2 /* D */, kCmdShift), GlobalHotKeyService::NoError);
    EXPECT_EQ(press(presses, "super+shift+d", 0), 0);

    // Meanwhile another program takes one of them.
    const auto other = makeService();
    ASSERT_EQ(other->registerHotKey(9, 1, kCmdShift), GlobalHotKeyService::NoError);

    service->setSuspended(false);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toUInt(), 2u);
    EXPECT_EQ(lost.at(0).at(1).toInt(), GlobalHotKeyService::HotKeyExistsError);
    EXPECT_FALSE(service->isRegistered(2));

    EXPECT_EQ(press(presses, "super+shift+b"), 1);
    EXPECT_EQ(press(presses, "super+shift+d", 2), 2);
    EXPECT_EQ(presses.at(1).at(0).toUInt(), 3u);
}

TEST(XcbHotKeyServiceNoDisplay, RefusesEverythingWithoutAServer)
{
    XcbHotKeyService service(QByteArray(":9999"));
    EXPECT_NE(service.installStatus(), GlobalHotKeyService::NoError);
    EXPECT_EQ(service.registerHotKey(1, KeyB, CmdKey), GlobalHotKeyService::HotKeyInvalidError);
    service.setSuspended(true);
    service.setSuspended(false);
}

TEST_F(XcbHotKeyServiceTest, KeyboardMappingChangeKeepsTheCombination)
{
    QSignalSpy presses(service.get(), &GlobalHotKeyService::hotKeyPressed);
    QSignalSpy lost(service.get(), &GlobalHotKeyService::hotKeyLost);
    ASSERT_EQ(service->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);

    // Typing a symbol the keyboard lacks makes xdotool map it onto a spare key
    // and back: two keyboard mapping changes, after which the service has
    // taken its combination again.
    ASSERT_TRUE(xdotool({"key", "Greek_alpha"}));
    spinEventLoop(200); // the mapping changes arrive as X events with no trace of their own
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(service->isRegistered(1));
    EXPECT_EQ(press(presses, "super+shift+b"), 1);

    // Still ours alone: another client cannot take it.
    const auto other = makeService();
    EXPECT_EQ(other->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::HotKeyExistsError);
}

TEST_F(XcbHotKeyServiceTest, ServerGoneRefusesInsteadOfClaimingSuccess)
{
    if (!server->isPrivate())
        GTEST_SKIP() << "no private X server to stop";
    ASSERT_EQ(service->registerHotKey(1, KeyB, kCmdShift), GlobalHotKeyService::NoError);
    service->setSuspended(true);
    server.reset();
    spinEventLoop(100); // the closed connection shows only on the service's socket

    QSignalSpy lost(service.get(), &GlobalHotKeyService::hotKeyLost);
    EXPECT_EQ(service->registerHotKey(2, 1 /* S */, kCmdShift), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_FALSE(service->isRegistered(2));
    // Nothing can be taken back either.
    service->setSuspended(false);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(1).toInt(), GlobalHotKeyService::HotKeyInvalidError);
    EXPECT_FALSE(service->isRegistered(1));
}
