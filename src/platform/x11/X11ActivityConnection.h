#pragma once

#include <xcb/xcb.h>

namespace wisp::x11 {

// A connection of our own to the X server named by $DISPLAY, whatever Qt
// platform plugin the application runs on. Null when there is no display;
// the first such failure in the process is logged.
xcb_connection_t* connectForActivity(xcb_window_t* root);

// Logs `line` to standard output once per process and key.
void logActivityOnce(const char* key, const char* line);

} // namespace wisp::x11
