#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace wisp::test {

// openbox on an X server of the tests, a window manager that follows EWMH:
// it takes the states a client wrote before mapping, answers _NET_WM_STATE
// messages and writes the states it keeps back into the property. Ended with
// the object.
class XWindowManager {
public:
    // Starts it on `display` and waits until it takes on the windows mapped.
    explicit XWindowManager(const QByteArray& display);
    ~XWindowManager();
    XWindowManager(const XWindowManager&) = delete;
    XWindowManager& operator=(const XWindowManager&) = delete;

    // False where openbox is missing or did not take the screen.
    bool isRunning() const { return m_process != nullptr; }

private:
    std::unique_ptr<QProcess> m_process;
};

// Whether a window manager has taken `window` on `display` on (it set
// WM_STATE, having read the states the client wrote before mapping).
bool isManaged(const QByteArray& display, uint32_t window);

// The names of the states in `window`'s _NET_WM_STATE on `display`
// ("_NET_WM_STATE_SKIP_TASKBAR", ...); empty without the property.
QStringList netWmStates(const QByteArray& display, uint32_t window);

} // namespace wisp::test
