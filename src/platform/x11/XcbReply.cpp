/*
 * Looks up the X connection Qt itself uses, null without an application or on another platform.
 */
#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace wisp {

xcb_connection_t* qtXcbConnection()
{
    if (!qGuiApp)
        return nullptr;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

} // namespace wisp
