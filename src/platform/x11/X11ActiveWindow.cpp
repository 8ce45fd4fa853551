/*
 * Answers which application is in front by asking the X server anew on each call, over a private
 * connection that is opened on first use and kept. frontmostApplication() connects if needed,
 * picks a window with activeWindow() and lets describe() climb from it to a window that identifies
 * its application. Each request waits for its reply, so a call blocks for several round trips. A
 * lost connection is dropped and reopened on a later call.
 */
#include "platform/x11/X11ActiveWindow.h"

#include "platform/x11/X11ActivityConnection.h"
#include "platform/x11/XcbSupport.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace wisp {

namespace {

// The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE comes back
// only when the request fails.
xcb_atom_t internAtom(xcb_connection_t* conn, const char* name)
{
    XcbReply reply(xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), XcbErrorSink()));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// How far up the window tree the focus may sit below its application's top-level window.
constexpr int kMaxParentSteps = 16;

} // namespace

X11ActiveWindow::~X11ActiveWindow() { disconnect(); }

void X11ActiveWindow::disconnect()
{
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
}

bool X11ActiveWindow::ensureConnected()
{
    // An xcb connection never recovers from an error, so it is replaced. The atoms are looked up
    // again with it, since their numbers belong to one server run.
    if (m_conn && xcb_connection_has_error(m_conn))
        disconnect();
    if (m_conn)
        return true;
    m_conn = x11::connectForActivity(&m_root);
    if (!m_conn)
        return false;
    m_netActiveWindow = internAtom(m_conn, "_NET_ACTIVE_WINDOW");
    m_netWmPid = internAtom(m_conn, "_NET_WM_PID");
    return true;
}

// Needs a live connection from ensureConnected(), which also sets the root window and the atoms
// used here.
xcb_window_t X11ActiveWindow::activeWindow()
{
    if (m_netActiveWindow != XCB_ATOM_NONE) {
        XcbReply reply(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_root, m_netActiveWindow, XCB_ATOM_WINDOW, 0, 1), XcbErrorSink()));
        // A window manager that keeps the property decides, also when it names no window.
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            // The request asked for one 32-bit unit, so a complete value is 4 bytes; fewer means
            // the property is empty.
            if (xcb_get_property_value_length(reply.p) < 4)
                return XCB_WINDOW_NONE;
            return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.p));
        }
    }
    XcbReply focus(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), XcbErrorSink()));
    // Focus on the root, or following the pointer, names no application. A focus of none is
    // already XCB_WINDOW_NONE and passes through the last return.
    if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root)
        return XCB_WINDOW_NONE;
    return focus->focus;
}

std::optional<FrontmostApplication> X11ActiveWindow::describe(xcb_window_t window)
{
    // The focus may sit on a child of the application's window: go up to the
    // first window that names its application.
    for (int step = 0; window != XCB_WINDOW_NONE && window != m_root && step < kMaxParentSteps; ++step) {
        // Both requests are sent before either reply is awaited, which saves a round trip per
        // step. Lengths are in 32-bit units, so 256 allows up to 1024 bytes.
        const xcb_get_property_cookie_t classCookie =
            xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        const xcb_get_property_cookie_t pidCookie =
            xcb_get_property(m_conn, 0, window, m_netWmPid, XCB_ATOM_CARDINAL, 0, 1);
        XcbReply wmClass(xcb_get_property_reply(m_conn, classCookie, XcbErrorSink()));
        XcbReply pid(xcb_get_property_reply(m_conn, pidCookie, XcbErrorSink()));

        // Starts empty at each step, so a pid found on a child is not mixed with the class of its
        // parent.
        FrontmostApplication app;
        if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.p) >= 4)
            app.pid = *static_cast<uint32_t*>(xcb_get_property_value(pid.p));
        if (wmClass && wmClass->type == XCB_ATOM_STRING && wmClass->format == 8) {
            const char* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.p));
            const int length = xcb_get_property_value_length(wmClass.p);
            // WM_CLASS holds two strings, each ended by a null byte: "xterm\0XTerm\0" splits into
            // "xterm", "XTerm" and an empty rest. value(1) yields an empty name when the second is
            // missing.
            const QList<QByteArray> parts = QByteArray(bytes, length).split('\0');
            if (!parts.isEmpty())
                app.instanceName = QString::fromLocal8Bit(parts.value(0));
            app.className = QString::fromLocal8Bit(parts.value(1));
        }
        if (!app.instanceName.isEmpty() || !app.className.isEmpty())
            return app;
        if (app.pid > 0) {
            // The fallback for a window with a pid but no class. The kernel cuts this name to 15
            // characters, so longer program names arrive shortened.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(app.pid));
            if (comm.open(QIODevice::ReadOnly))
                app.processName = QString::fromLocal8Bit(comm.readAll()).trimmed();
            if (!app.processName.isEmpty())
                return app;
        }

        XcbReply tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), XcbErrorSink()));
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<FrontmostApplication> X11ActiveWindow::frontmostApplication()
{
    if (!ensureConnected())
        return std::nullopt;
    const xcb_window_t window = activeWindow();
    std::optional<FrontmostApplication> app = describe(window);
    // On a broken connection the replies are null, which looks just like having no window. Testing
    // afterwards catches a loss during the queries, and disconnecting lets the next call start
    // afresh.
    if (xcb_connection_has_error(m_conn)) {
        disconnect();
        return std::nullopt;
    }
    return app;
}

} // namespace wisp
