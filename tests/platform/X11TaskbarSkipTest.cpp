// label: out_of_the_taskbar
// The skip-taskbar and skip-pager states on a private X server: written into
// the property of a window that is not mapped, beside the states it has, and
// asked of the window manager (openbox) for one that is.
#include "platform/x11/X11TaskbarSkip.h"

#include "support/HotKeyXServer.h"
#include "support/TestEnvironment.h"
#include "support/XWindowManager.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace wisp;
using namespace wisp::test;

namespace {

const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kSkipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");
const QString kAbove = QStringLiteral("_NET_WM_STATE_ABOVE");

class X11TaskbarSkipTest : public PrivateXServerTest {
protected:
    void SetUp() override
    {
        PrivateXServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        conn = xcb_connect(server->display().constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0) << server->display().constData();
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    }
    void TearDown() override
    {
        if (conn)
            xcb_disconnect(conn);
    }

    xcb_atom_t atom(const QString& name)
    {
        const QByteArray latin = name.toLatin1();
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(latin.size()), latin.constData()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_window_t makeWindow()
    {
        const xcb_window_t w = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(conn);
        return w;
    }

    // Waits until the server has done everything asked on this connection.
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

    QStringList states(xcb_window_t w)
    {
        sync();
        return netWmStates(server->display(), w);
    }

    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
};

TEST_F(X11TaskbarSkipTest, AWindowNotYetMappedCarriesTheStatesBesideItsOwn)
{
    const xcb_window_t plain = makeWindow();
    const xcb_window_t above = makeWindow();
    const xcb_atom_t aboveAtom = atom(kAbove);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, above, atom(QStringLiteral("_NET_WM_STATE")), XCB_ATOM_ATOM, 32,
                        1, &aboveAtom);
    X11TaskbarSkip skip(conn);
    for (int round = 0; round < 2; ++round) { // asking again adds nothing
        skip.skip(plain);
        skip.skip(above);
        EXPECT_EQ(states(plain), QStringList({kSkipTaskbar, kSkipPager}));
        EXPECT_EQ(states(above), QStringList({kAbove, kSkipTaskbar, kSkipPager}));
    }
    // A window that is gone is no fault.
    xcb_destroy_window(conn, plain);
    sync();
    skip.skip(plain);
    sync();
    EXPECT_EQ(xcb_connection_has_error(conn), 0);
}

TEST_F(X11TaskbarSkipTest, TheWindowManagerIsAskedForAWindowOnScreen)
{
    XWindowManager openbox(server->display());
    if (!openbox.isRunning())
        GTEST_SKIP() << "openbox could not take the private screen";
    const xcb_window_t window = makeWindow();
    xcb_map_window(conn, window);
    xcb_flush(conn);
    ASSERT_TRUE(waitUntil([&] { return isManaged(server->display(), window); }, 10000));
    EXPECT_FALSE(states(window).contains(kSkipTaskbar));

    X11TaskbarSkip(conn).skip(window);
    // The window manager writes the states it now keeps into the property.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList now = states(window);
        return now.contains(kSkipTaskbar) && now.contains(kSkipPager);
    }, 10000)) << states(window).join(QLatin1Char(' ')).toStdString();
}

} // namespace
