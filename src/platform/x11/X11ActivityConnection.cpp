/*
 * Opens X connections for the activity watchers and finds the root window of the screen that
 * DISPLAY selects. The caller owns the connection returned and must disconnect it; root is written
 * only on success.
 */
#include "platform/x11/X11ActivityConnection.h"
#include "util/LogLine.h"

#include <QByteArray>
#include <QSet>

#include <cstdlib>
#include <mutex>

namespace wisp::x11 {

void logActivityOnce(const char* key, const char* line)
{
    static std::mutex mutex;
    static QSet<QByteArray> logged;
    // Held through the logging too, so two threads with the same key cannot both print.
    const std::lock_guard lock(mutex);
    if (logged.contains(key))
        return;
    logged.insert(key);
    logLine(QString::fromUtf8(line));
}

xcb_connection_t* connectForActivity(xcb_window_t* root)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        logActivityOnce("no-display",
                        "[Activity] No X display: keyboard, mouse and the window in front are not watched");
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display, &screenNumber);
    if (!conn || xcb_connection_has_error(conn)) {
        // xcb_connect() reports failure through an error state on a non-null object, which must
        // still be disconnected to free it.
        if (conn)
            xcb_disconnect(conn);
        logActivityOnce("no-display",
                        "[Activity] No X display: keyboard, mouse and the window in front are not watched");
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The root iterator has no index access, so it is stepped: ":0.1" gives screen 1, one step.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return nullptr;
    }
    *root = it.data->root;
    return conn;
}

} // namespace wisp::x11
