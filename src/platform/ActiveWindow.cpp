/*
 * Turns a window's WM_CLASS parts into the names to match, dropping a repeated part and using the
 * process name only when both are empty, and supplies the X11 source.
 */
#include "platform/ActiveWindow.h"

#include "platform/x11/X11ActiveWindow.h"

namespace wisp {

QStringList FrontmostApplication::identifiers() const
{
    QStringList ids;
    if (!instanceName.isEmpty())
        ids << instanceName;
    if (!className.isEmpty() && className != instanceName)
        ids << className;
    if (ids.isEmpty() && !processName.isEmpty())
        ids << processName;
    return ids;
}

std::unique_ptr<ActiveWindowSource> createSystemActiveWindowSource()
{
    return std::make_unique<X11ActiveWindow>();
}

} // namespace wisp
