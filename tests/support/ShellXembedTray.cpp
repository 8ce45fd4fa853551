/*
 * Plays the system tray of an X11 desktop for one icon at a time, and takes pictures of the X
 * screen. start() claims the tray selection, makes the panel window and announces it; a thread in
 * run() then answers dock requests by moving the icon's window into the panel. m_icon carries the
 * result from that thread to dockedIconRect(), and m_stop carries the order to end the other way.
 * stop() has to come before another start(), since a running std::thread can't be assigned over.
 */
#include "support/ShellXembedTray.h"

#include <QImage>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstring>

namespace wisp::test {

// Filled by start() before the thread begins and left alone until stop() has joined it, so run()
// reads it without a lock.
struct XembedTrayHost::Impl {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t panel = 0;
    xcb_atom_t opcode = 0;
    xcb_atom_t xembed = 0;
};

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 makes the server create a name it does not know yet. Without a reply the result is 0,
    // which is no atom.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

} // namespace

XembedTrayHost::XembedTrayHost()
    : d(std::make_unique<Impl>())
{
}

// The thread has to be joined first: destroying a joinable std::thread ends the program.
XembedTrayHost::~XembedTrayHost() { stop(); }

bool XembedTrayHost::start(const QRect& panel, int iconSize, const QByteArray& display)
{
    m_panel = panel;
    m_iconSize = iconSize;
    m_stop = false;
    m_icon = 0;
    d->c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (!d->c || xcb_connection_has_error(d->c))
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data;
    d->root = screen->root;

    const xcb_atom_t selection = atom(d->c, "_NET_SYSTEM_TRAY_S0");
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(d->c, xcb_get_selection_owner(d->c, selection), nullptr);
    const bool taken = owner && owner->owner != XCB_NONE;
    free(owner);
    // A tray that already runs keeps its place. The connection stays open on this return until
    // stop() or the destructor closes it.
    if (taken)
        return false;

    d->panel = xcb_generate_id(d->c);
    // The values must stand in the order of the mask bits: back pixel, override redirect, event
    // mask. Override redirect keeps the window manager from placing the panel, and substructure
    // notify brings the destroy events of docked icons that run() waits for.
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(d->c, XCB_COPY_FROM_PARENT, d->panel, d->root, int16_t(panel.x()), int16_t(panel.y()),
                      uint16_t(panel.width()), uint16_t(panel.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t horizontal = 0;
    xcb_change_property(d->c, XCB_PROP_MODE_REPLACE, d->panel, atom(d->c, "_NET_SYSTEM_TRAY_ORIENTATION"),
                        XCB_ATOM_CARDINAL, 32, 1, &horizontal);
    xcb_map_window(d->c, d->panel);
    xcb_set_selection_owner(d->c, d->panel, selection, XCB_CURRENT_TIME);

    xcb_client_message_event_t manager = {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = d->root;
    manager.type = atom(d->c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = d->panel;
    // Programs waiting for a tray listen on the root window for this message, so it goes out once
    // the selection is owned.
    xcb_send_event(d->c, 0, d->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    d->opcode = atom(d->c, "_NET_SYSTEM_TRAY_OPCODE");
    d->xembed = atom(d->c, "_XEMBED");
    xcb_flush(d->c);

    m_thread = std::thread([this] { run(); });
    return true;
}

void XembedTrayHost::stop()
{
    m_stop = true;
    // run() uses the connection, so it has to end before the disconnect. It sees m_stop after at
    // most one 50 ms poll.
    if (m_thread.joinable())
        m_thread.join();
    if (d->c) {
        xcb_disconnect(d->c);
        d->c = nullptr;
    }
}

QRect XembedTrayHost::dockedIconRect() const
{
    if (!m_icon)
        return QRect();
    // Must match the place run() gives the icon: left edge, centred in height. A panel at (100, 0)
    // 40 px high with a 22 px icon gives (100, 9), 22 by 22.
    return QRect(m_panel.x(), m_panel.y() + (m_panel.height() - m_iconSize) / 2, m_iconSize, m_iconSize);
}

void XembedTrayHost::run()
{
    pollfd pfd{xcb_get_file_descriptor(d->c), POLLIN, 0};
    while (!m_stop) {
        // The queue is emptied before poll() waits, because events xcb has already read no longer
        // wake the descriptor.
        xcb_generic_event_t* e = xcb_poll_for_event(d->c);
        if (!e) {
            if (xcb_connection_has_error(d->c))
                return;
            ::poll(&pfd, 1, 50);
            continue;
        }
        // The top bit marks events sent by another program, as dock requests are: 161 & 0x7f is
        // 33, a client message. X errors have type 0, match neither branch and are just freed.
        if ((e->response_type & 0x7f) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == m_icon) {
            // The icon's program ended: the place is free for the next one.
            m_icon = 0;
        } else if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // SYSTEM_TRAY_REQUEST_DOCK (0): data32[2] is the icon's window. A
            // program that makes its icon window again asks again: the new
            // window takes the place of the old one, as in a desktop's tray.
            if (m->type == d->opcode && m->data.data32[1] == 0 && m->data.data32[2] != m_icon) {
                const xcb_window_t icon = m->data.data32[2];
                xcb_reparent_window(d->c, icon, d->panel, 0, int16_t((m_panel.height() - m_iconSize) / 2));
                const uint32_t size[] = {uint32_t(m_iconSize), uint32_t(m_iconSize)};
                xcb_configure_window(d->c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                // XEMBED_EMBEDDED_NOTIFY.
                xcb_client_message_event_t notify = {};
                notify.response_type = XCB_CLIENT_MESSAGE;
                notify.format = 32;
                notify.window = icon;
                notify.type = d->xembed;
                notify.data.data32[0] = XCB_CURRENT_TIME;
                notify.data.data32[1] = 0;
                notify.data.data32[3] = d->panel;
                notify.data.data32[4] = 0;
                xcb_send_event(d->c, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
                xcb_map_window(d->c, icon);
                // xcb buffers requests, so without the flush the icon could stay undocked while
                // the loop waits. m_icon is set after it, so dockedIconRect() reports no icon
                // before the requests are sent.
                xcb_flush(d->c);
                m_icon = icon;
            }
        }
        free(e);
    }
}

bool grabXScreen(const QByteArray& display, const QString& pngPath)
{
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    bool saved = false;
    if (c && !xcb_connection_has_error(c)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, ~0u),
            nullptr);
        // 24-bit screens hand out 32 bits per pixel, blue first: Qt's RGB32.
        if (image && image->depth >= 24
            && xcb_get_image_data_length(image) >= int(screen->width_in_pixels) * screen->height_in_pixels * 4) {
            // The view borrows the reply's memory, so the reply is freed only after saving.
            const QImage view(xcb_get_image_data(image), screen->width_in_pixels, screen->height_in_pixels,
                              QImage::Format_RGB32);
            saved = view.copy().save(pngPath);
        }
        free(image);
    }
    if (c)
        xcb_disconnect(c);
    return saved;
}

QProcessEnvironment programEnvironment(const QByteArray& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    // Qt picks its platform plugin by this variable; an inherited value such as offscreen would
    // keep the started program off the X display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

} // namespace wisp::test
