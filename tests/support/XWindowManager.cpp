/*
 * Starts a real window manager on an X display and asks the server, over XCB, what it does with
 * windows. Startup counts as done once the manager takes on a probe window, not when its process
 * runs. The query functions each open a connection of their own and close it again, so they can be
 * called at any time and share no state. The panel instead keeps its connection open, because its
 * window lives as long as that connection.
 */
#include "support/XWindowManager.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace wisp::test {

namespace {

// Interns the name, creating the atom when the server does not know it yet. Each call is a round
// trip; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Whether a window manager has taken `window` on: it sets WM_STATE.
bool hasWmState(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    // WM_STATE serves as both property and type. The length of 2 counts 32-bit units, which is
    // enough to see that the property holds something.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr);
    const bool has = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return has;
}

// Whether a window manager takes on a window mapped on `display` now: it
// names itself on the root window before it is done starting, and drops the
// windows mapped until then.
bool managesNewWindows(const QByteArray& display)
{
    // Each call maps a new probe window, since one mapped too early is dropped and would stay
    // unmanaged however long it was watched.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        // Requests are buffered on the client side; without the flush the map might not reach the
        // server before the waiting starts.
        xcb_flush(c);
        // A short wait, as the constructor calls this again and again until its own longer budget
        // is used up.
        managed = waitUntil([&] { return hasWmState(c, probe); }, 500);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return managed;
}

} // namespace

// The text is passed to the start script as its argument; the empty string covers a value outside
// the enum.
const char* XWindowManager::name(Kind kind)
{
    switch (kind) {
    case Kind::Openbox: return "openbox";
    case Kind::Fluxbox: return "fluxbox";
    case Kind::Icewm: return "icewm";
    }
    return "";
}

XWindowManager::XWindowManager(const QByteArray& display, Kind kind)
{
    // Held locally until the manager has proved that it works, so m_process stays null after every
    // early return and the destructor has nothing to stop.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    // Its configuration in a home of its own, written by the script the
    // end-to-end journeys start theirs with.
    env.insert(QStringLiteral("HOME"), TestEnvironment::makeTempDir(QStringLiteral("wm-home")));
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral(WISP_WINDOW_MANAGER_SCRIPT), QString::fromLatin1(name(kind))});
    if (!process->waitForStarted(budgetMs(5000)))
        return;
    // The wait ends when the process exits or when a probe is managed, so the state is checked
    // again: a manager that died early also ends the wait with true. The outer wait and the
    // probe's own wait both run the event loop, which is how QProcess learns of an exit.
    if (!waitUntil([&] { return process->state() != QProcess::Running || managesNewWindows(display); }, 15000) ||
        process->state() != QProcess::Running) {
        process->kill();
        process->waitForFinished(budgetMs(5000));
        return;
    }
    m_process = std::move(process);
}

XWindowManager::~XWindowManager()
{
    if (!m_process)
        return;
    m_process->terminate();
    // A polite request first; a process that ignores it is killed and waited for, so that none
    // outlives the object.
    if (!m_process->waitForFinished(budgetMs(5000))) {
        m_process->kill();
        m_process->waitForFinished(budgetMs(5000));
    }
}

bool isManaged(const QByteArray& display, uint32_t window)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool managed = !xcb_connection_has_error(c) && hasWmState(c, window);
    xcb_disconnect(c);
    return managed;
}

QStringList netWmStates(const QByteArray& display, uint32_t window)
{
    QStringList names;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        // A failed connection is still an object that has to be released with xcb_disconnect.
        xcb_disconnect(c);
        return names;
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes and an atom takes four, so a reply of 12 bytes holds three
        // states.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
    }
    std::free(reply);
    xcb_disconnect(c);
    return names;
}

struct BottomPanel::Connection {
    xcb_connection_t* c = nullptr;
};

BottomPanel::BottomPanel(const QByteArray& display) : m_x(std::make_unique<Connection>())
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // Stored before the error check, so the destructor releases a failed connection too.
    m_x->c = c;
    if (xcb_connection_has_error(c))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const xcb_window_t panel = xcb_generate_id(c);
    // Full width and flush with the bottom edge: the top lies at the screen height less kHeight.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, int16_t(height - kHeight), uint16_t(width),
                      kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // Left, right, top, bottom; then the edges' start and end.
    const uint32_t strut[12] = {0, 0, 0, uint32_t(kHeight), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1)};
    // The type and struts are set before the window is mapped, so the window manager finds them
    // when it takes the panel on. On a screen 1920 wide the bottom strut runs from 0 to 1919, both
    // ends included.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    // The older property holds just the first four numbers, for window managers that do not read
    // the partial one.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_map_window(c, panel);
    xcb_flush(c);
    // The window manager has taken its room out of the work area.
    waitUntil([&] { return workArea(display).height() == height - kHeight; }, 10000);
}

// Closing the connection makes the server destroy the panel window, so there is no separate
// destroy call.
BottomPanel::~BottomPanel() { xcb_disconnect(m_x->c); }

QRect workArea(const QByteArray& display)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    QRect area;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // The whole screen is the answer when no window manager has published a work area; without
        // a connection the rectangle stays null.
        area = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // The property lists x, y, width and height for each desktop in turn; the request is for
        // four values, so this is the first desktop's area, 16 bytes long.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return area;
}

} // namespace wisp::test
