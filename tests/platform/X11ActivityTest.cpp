// label: activity
// Runs against the X server in $DISPLAY (Xvfb under the test script).
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11InputActivity.h"
#include "support/HotKeyXServer.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"
#include "triggers/ActivityDetectionManager.h"
#include "util/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace wisp;

namespace {

// Reads DISPLAY at each call, so the simulated input goes to the server that variable names at
// that moment.
bool runXdotool(const QStringList& args)
{
    return test::HotKeyXServer::xdotool(qgetenv("DISPLAY"), args);
}

// A client of our own that makes and focuses windows.
class TestClient {
public:
    // Passing nullptr makes xcb take the display from DISPLAY and store the preferred screen's
    // number in `screen`. The iterator starts at screen 0 and is stepped that many times: for
    // ":0.1" it moves once, so root and visual belong to screen 1.
    TestClient()
    {
        int screen = 0;
        conn = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        visual = it.data->root_visual;
    }
    ~TestClient() { xcb_disconnect(conn); }

    // Creates and maps a window, returning once the server has handled it. WM_CLASS is two
    // null-terminated strings in one property, so the caller passes the byte length; strlen would
    // stop after the first. A null wmClass or a false withPid leaves that property out altogether.
    xcb_window_t makeWindow(xcb_window_t parent, const char* wmClass, int wmClassLength, bool withPid)
    {
        const xcb_window_t w = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, parent, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, 0, nullptr);
        if (wmClass)
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                uint32_t(wmClassLength), wmClass);
        if (withPid) {
            const uint32_t pid = uint32_t(getpid());
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        // Mapping has to come before focus(): the X server refuses the input focus to a window
        // that is not viewable, which for a child also means that its parent is mapped.
        xcb_map_window(conn, w);
        sync();
        return w;
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        sync();
    }

    // Two kinds of "no active window" can be set: nullopt deletes the property, as if no window
    // manager kept it, while XCB_WINDOW_NONE leaves it in place with the value 0.
    void setActive(std::optional<xcb_window_t> w)
    {
        if (w)
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                                1, &*w);
        else
            xcb_delete_property(conn, root, atom("_NET_ACTIVE_WINDOW"));
        sync();
    }

    // The 0 asks the server to create the atom if it does not exist yet. The reply is heap memory
    // owned by the caller, and a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    // A server handles one connection's requests in order, so the reply to this harmless query
    // shows that the earlier ones are done. Without it, code reading through another connection
    // could still see the old state.
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_visualid_t visual = 0;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on.
#define REQUIRE_DISPLAY()                                                                                         \
    if (qEnvironmentVariableIsEmpty("DISPLAY"))                                                                   \
        GTEST_SKIP() << "no X display";

} // namespace

TEST(X11Activity, TypingAndPointerMovesAreSeen)
{
    REQUIRE_DISPLAY();
    X11InputActivity input;
    ASSERT_TRUE(input.start());
    QSignalSpy keys(&input, &InputActivitySource::keyboardEvent);
    QSignalSpy pointer(&input, &InputActivitySource::mouseEvent);

    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("shift")}));
    EXPECT_TRUE(wisp::test::waitUntil([&] { return keys.count() > 0; }, 5000));

    // An absolute move warps the pointer, which is no input; a relative one
    // goes through the input devices like a real mouse.
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("100")}));
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove_relative"), QStringLiteral("21"), QStringLiteral("23")}));
    // Has to be an ASSERT, since the next check calls last(), which needs at least one recorded
    // event.
    ASSERT_TRUE(wisp::test::waitUntil([&] { return pointer.count() > 0; }, 5000));
    // Starting from 300,100, the relative move of 21,23 ends at 321,123. The last event is polled
    // because the position may be reached only after earlier events.
    EXPECT_TRUE(wisp::test::waitUntil(
        [&] { return pointer.last().at(0).toPointF() == QPointF(321, 123); }, 2000));

    // The detector sees the typing as keyboard activity.
    ActivityDetectionManager detector(nullptr, std::make_unique<X11InputActivity>(), nullptr);
    // Taken before the typing, so a keyboard time caused by it cannot be earlier.
    const QDateTime before = Clock::now();
    QSignalSpy active(&detector, &ActivityDetectionManager::lastActivityTimeChanged);
    ASSERT_TRUE(runXdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    EXPECT_TRUE(wisp::test::waitUntil([&] { return active.count() > 0; }, 5000));
    EXPECT_GE(detector.lastKeyboardTime(), before);
    EXPECT_TRUE(detector.isUserActive());
}

TEST(X11Activity, WindowInFrontNamesItsApplication)
{
    REQUIRE_DISPLAY();
    TestClient client;
    client.setActive(std::nullopt); // no window manager: the input focus decides
    X11ActiveWindow source;

    // sizeof counts the null the compiler appends: 5 bytes for each name, 10 in all.
    static const char kCode[] = "code\0Code";
    const xcb_window_t editor = client.makeWindow(client.root, kCode, sizeof kCode, true);
    client.focus(editor);
    auto app = source.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->instanceName, QStringLiteral("code"));
    EXPECT_EQ(app->className, QStringLiteral("Code"));
    EXPECT_EQ(app->pid, qint64(getpid()));

    // Focus on a child of the application's window.
    const xcb_window_t child = client.makeWindow(editor, nullptr, 0, false);
    // The child carries neither class nor pid, so "Code" can only be found through its parent.
    client.focus(child);
    app = source.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->className, QStringLiteral("Code"));

    // A window without WM_CLASS is named by its process.
    const xcb_window_t bare = client.makeWindow(client.root, nullptr, 0, true);
    client.focus(bare);
    app = source.frontmostApplication();
    ASSERT_TRUE(app);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel ends comm with a newline, hence the trim.
    EXPECT_EQ(app->identifiers(), QStringList{QString::fromLocal8Bit(comm.readAll()).trimmed()});

    // A window manager's active window wins over the focus, also when it names none.
    static const char kTerm[] = "kitty\0kitty";
    const xcb_window_t terminal = client.makeWindow(client.root, kTerm, sizeof kTerm, false);
    // Focus and active window now disagree, so "kitty" can only come from the property.
    client.focus(editor);
    client.setActive(terminal);
    app = source.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->instanceName, QStringLiteral("kitty"));
    // The editor still has the focus, yet no application is expected: a property that names no
    // window does not fall back to the focus, unlike a missing one.
    client.setActive(XCB_WINDOW_NONE);
    EXPECT_FALSE(source.frontmostApplication());

    // The detector sees the editor in front once a window manager makes it active.
    client.focus(bare);
    client.setActive(editor);
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 0), QTimeZone::utc()));
    // With no input source given, the activity expected below has to come from the window in
    // front.
    ActivityDetectionManager detector(std::make_unique<X11ActiveWindow>(), nullptr, nullptr);
    clock.advance(100);
    detector.performActivityCheck();
    EXPECT_TRUE(detector.isIDEFocused());
    EXPECT_TRUE(detector.isTerminalFocused()); // VS Code counts as both
    EXPECT_TRUE(detector.isUserActive());
}

TEST(X11Activity, NoDisplayMeansNoActivityAndNoCrash)
{
    // The environment is shared by the whole process, so the value is kept and put back at the
    // end. The checks in between are EXPECTs, which do not return early and skip that.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 0), QTimeZone::utc()));
    wisp::test::StdoutCapture out;
    ActivityDetectionManager detector(std::make_unique<X11ActiveWindow>(), std::make_unique<X11InputActivity>(),
                                      nullptr);
    for (int i = 0; i < 3; ++i) {
        clock.advance(100);
        detector.performActivityCheck();
        detector.startMonitoring(); // asks the input source again
    }
    EXPECT_FALSE(detector.isUserActive());
    EXPECT_FALSE(detector.isIDEFocused());
    EXPECT_FALSE(detector.isTerminalFocused());
    // A separate source object asks once more, so the single message counted below cannot be the
    // result of each object remembering its own.
    X11InputActivity input;
    EXPECT_FALSE(input.start());
    // Said once for the whole process, however often the display is asked for.
    EXPECT_EQ(out.count(QStringLiteral(
                  "[Activity] No X display: keyboard, mouse and the window in front are not watched")),
              1);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}
