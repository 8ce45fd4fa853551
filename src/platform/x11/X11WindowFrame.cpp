#include "platform/x11/X11WindowFrame.h"

#include "platform/x11/XcbSupport.h"

#include <QWindow>

#include <algorithm>
#include <cmath>

namespace wisp {

namespace {

// EWMH: static gravity (the corner named is the window's own, inside its
// frame), x and y given, asked by an application.
constexpr uint32_t kStaticGravity = 10;
constexpr uint32_t kXGiven = 1u << 8;
constexpr uint32_t kYGiven = 1u << 9;
constexpr uint32_t kSourceApplication = 1u << 12;

QRect logical(int x, int y, int width, int height, qreal ratio)
{
    if (ratio == 1.0)
        return QRect(x, y, width, height);
    return QRect(qRound(x / ratio), qRound(y / ratio), qRound(width / ratio), qRound(height / ratio));
}

} // namespace

X11WindowFrame::X11WindowFrame(xcb_connection_t* connection) : m_conn(connection) {}

std::optional<WindowFrame::Geometry> X11WindowFrame::frameOf(QWindow* window)
{
    if (!window || !window->handle() || !m_conn || xcb_connection_has_error(m_conn))
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    // Up the tree to the root's child.
    xcb_window_t top = id;
    xcb_window_t root = XCB_WINDOW_NONE;
    for (int depth = 0; depth < 16; ++depth) {
        XcbReply tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, top), XcbErrorSink()));
        if (!tree)
            return std::nullopt; // the window is gone
        root = tree->root;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            break;
        top = tree->parent;
    }
    if (top == id || root == XCB_WINDOW_NONE)
        return std::nullopt; // not framed

    const auto outerCookie = xcb_get_geometry(m_conn, top);
    const auto innerCookie = xcb_get_geometry(m_conn, id);
    const auto originCookie = xcb_translate_coordinates(m_conn, id, root, 0, 0);
    XcbReply outer(xcb_get_geometry_reply(m_conn, outerCookie, XcbErrorSink()));
    XcbReply inner(xcb_get_geometry_reply(m_conn, innerCookie, XcbErrorSink()));
    XcbReply origin(xcb_translate_coordinates_reply(m_conn, originCookie, XcbErrorSink()));
    if (!outer || !inner || !origin)
        return std::nullopt;
    const qreal ratio = window->devicePixelRatio();
    const int border = 2 * outer->border_width;
    return Geometry{logical(outer->x, outer->y, outer->width + border, outer->height + border, ratio),
                    logical(origin->dst_x, origin->dst_y, inner->width, inner->height, ratio)};
}

bool X11WindowFrame::moveFrameTo(QWindow* window, QPoint topLeft)
{
    if (!window || !window->handle() || !m_conn || xcb_connection_has_error(m_conn))
        return false;
    const auto id = xcb_window_t(window->winId());
    XcbReply tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, id), XcbErrorSink()));
    if (!tree || !internAtoms() || !managerSupports(tree->root, m_moveResize))
        return false;
    // Window managers read a corner in other gravities apart (some take it for
    // the window's own); the window's own corner, inside the frame as it
    // stands, is read alike by all.
    const auto geometry = frameOf(window);
    const QPoint corner = geometry ? topLeft + (geometry->inner.topLeft() - geometry->outer.topLeft()) : topLeft;
    const qreal ratio = window->devicePixelRatio();
    const uint32_t data[5] = {kStaticGravity | kXGiven | kYGiven | kSourceApplication,
                              uint32_t(int32_t(std::lround(corner.x() * ratio))),
                              uint32_t(int32_t(std::lround(corner.y() * ratio))), 0, 0};
    sendToWindowManager(m_conn, tree->root, id, m_moveResize, data);
    xcb_flush(m_conn);
    return true;
}

bool X11WindowFrame::internAtoms()
{
    if (m_moveResize != XCB_ATOM_NONE)
        return true;
    const char* const names[] = {"_NET_SUPPORTED", "_NET_MOVERESIZE_WINDOW"};
    xcb_atom_t atoms[2];
    if (!xcbInternAtoms(m_conn, names, atoms))
        return false;
    m_supported = atoms[0];
    m_moveResize = atoms[1];
    return true;
}

// Whether the running window manager lists `feature` (asked each time: the
// window manager may change while the app runs).
bool X11WindowFrame::managerSupports(xcb_window_t root, xcb_atom_t feature)
{
    XcbReply reply(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, root, m_supported, XCB_ATOM_ATOM, 0, 4096), XcbErrorSink()));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

} // namespace wisp
