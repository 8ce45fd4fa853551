#pragma once

#include "platform/InputActivity.h"

#include <QTimer>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace wisp {

// Keyboard and mouse use from the X input extension's raw events on the root
// window, read on a connection of our own that a socket notifier watches.
// Pointer reports are spaced at least 100 ms apart (each asks the server
// where the pointer is); key reports come once per batch of events.
class X11InputActivity : public InputActivitySource {
    Q_OBJECT
public:
    explicit X11InputActivity(QObject* parent = nullptr);
    ~X11InputActivity() override;

    bool start() override;

private:
    void readEvents();
    void reportPointer();
    void stopWatching();

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_xinputOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_pointerSpacing;
    bool m_pointerPending = false;
    bool m_drainQueued = false;
};

} // namespace wisp
