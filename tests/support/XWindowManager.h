#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace wisp::test {

// A window manager on an X server of the tests, ended with the object. All
// three follow EWMH: they take the states a client wrote before mapping,
// answer _NET_WM_STATE messages and write the states they keep back into the
// property. Each frames windows in its own way: openbox (a thin border, no
// panel of its own), fluxbox (its toolbar along the bottom, 20 px) and icewm
// (its taskbar along the bottom), the last two with a configuration of their
// own in a private home, neither with a system tray; started through
// tests/support/window-manager, as the end-to-end journeys start theirs.
class XWindowManager {
public:
    enum class Kind { Openbox, Fluxbox, Icewm };

    // Starts it on `display` and waits until it takes on the windows mapped.
    explicit XWindowManager(const QByteArray& display, Kind kind = Kind::Openbox);
    ~XWindowManager();
    XWindowManager(const XWindowManager&) = delete;
    XWindowManager& operator=(const XWindowManager&) = delete;

    // False where the program is missing or did not take the screen.
    bool isRunning() const { return m_process != nullptr; }

    static const char* name(Kind kind);

private:
    std::unique_ptr<QProcess> m_process;
};

// A 34-px panel along the bottom of the screen of `display` (a dock window
// that reserves its room, EWMH _NET_WM_STRUT_PARTIAL), for a window manager
// without one of its own; ended with the object.
class BottomPanel {
public:
    explicit BottomPanel(const QByteArray& display);
    ~BottomPanel();
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;

    static constexpr int kHeight = 34;

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

// The work area the window manager on `display` publishes (_NET_WORKAREA of
// the first desktop); the whole screen without one.
QRect workArea(const QByteArray& display);

// Whether a window manager has taken `window` on `display` on (it set
// WM_STATE, having read the states the client wrote before mapping).
bool isManaged(const QByteArray& display, uint32_t window);

// The names of the states in `window`'s _NET_WM_STATE on `display`
// ("_NET_WM_STATE_SKIP_TASKBAR", ...); empty without the property.
QStringList netWmStates(const QByteArray& display, uint32_t window);

} // namespace wisp::test
