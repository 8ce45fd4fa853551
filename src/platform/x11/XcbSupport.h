#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace wisp {

// A reply of the X server, freed with the C library as xcb allocates it.
template <typename T>
struct XcbReply {
    T* p = nullptr;
    explicit XcbReply(T* reply) : p(reply) {}
    ~XcbReply() { std::free(p); }
    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Takes a request's error instead of leaving it in the event queue (where
// nobody reads it, or where Qt would print it).
struct XcbErrorSink {
    xcb_generic_error_t* error = nullptr;
    ~XcbErrorSink() { std::free(error); }
    operator xcb_generic_error_t**() { return &error; }
};

// The atoms named, asked in one round trip; false when any could not be had.
template <int N>
bool xcbInternAtoms(xcb_connection_t* conn, const char* const (&names)[N], xcb_atom_t (&atoms)[N])
{
    xcb_intern_atom_cookie_t cookies[N];
    for (int i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(conn, 0, uint16_t(std::strlen(names[i])), names[i]);
    bool all = true;
    for (int i = 0; i < N; ++i) {
        XcbReply reply(xcb_intern_atom_reply(conn, cookies[i], XcbErrorSink()));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && atoms[i] != XCB_ATOM_NONE;
    }
    return all;
}

// Sends the window manager an EWMH request about `window`: a client message
// of `type` with `data`, on the root window.
void sendToWindowManager(xcb_connection_t* conn, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         const uint32_t (&data)[5]);

// Qt's own connection to the X server, when the app runs on xcb (null
// elsewhere): requests on it reach the server in order with Qt's own.
xcb_connection_t* qtXcbConnection();

} // namespace wisp
