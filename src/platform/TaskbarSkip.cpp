#include "platform/TaskbarSkip.h"

#include "platform/x11/X11TaskbarSkip.h"
#include "platform/x11/XcbSupport.h"


#include <memory>

namespace wisp {

namespace {

class NoTaskbarSkip final : public TaskbarSkip {
public:
    void skipTaskbarAndPager(QWindow*) override {}
};

} // namespace

TaskbarSkip& TaskbarSkip::desktop()
{
    static NoTaskbarSkip none;
    // Made on first use, on Qt's own connection: the hints then reach the
    // server in order with Qt's requests for the same window (before its map).
    static std::unique_ptr<X11TaskbarSkip> x11;
    if (!x11) {
        if (xcb_connection_t* connection = qtXcbConnection())
            x11 = std::make_unique<X11TaskbarSkip>(connection);
    }
    return x11 ? static_cast<TaskbarSkip&>(*x11) : none;
}

} // namespace wisp
