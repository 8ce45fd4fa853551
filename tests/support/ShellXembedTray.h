#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace wisp::test {

// A minimal XEmbed system tray (the freedesktop "System Tray Protocol") for
// X11 tests: a panel window at a given place that owns _NET_SYSTEM_TRAY_S0
// and docks the icon that asks at its left edge (an icon that asks later, such
// as one a program made again, takes that place; an icon whose window goes,
// its program ended, leaves the place empty: a program started again may get
// the very same window id).
class XembedTrayHost {
public:
    XembedTrayHost();
    ~XembedTrayHost();

    // Connects to `display` ($DISPLAY when empty) and starts serving. False
    // when there is no display or another tray owns the selection.
    bool start(const QRect& panel, int iconSize = 24, const QByteArray& display = QByteArray());
    void stop();

    // The docked icon's window (0 until one docked) and its rectangle on the
    // screen.
    uint32_t dockedIcon() const { return m_icon.load(); }
    // Waits for the next icon to dock (after the last one's program ended).
    void forgetIcon() { m_icon = 0; }
    QRect dockedIconRect() const;

private:
    void run();

    struct Impl;
    std::unique_ptr<Impl> d;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_icon{0};
    QRect m_panel;
    int m_iconSize = 24;
};

// The environment the real program runs in on `display`: on xcb, with no
// session bus.
QProcessEnvironment programEnvironment(const QByteArray& display);

// Saves the whole screen of `display` as a PNG file; false when it cannot.
bool grabXScreen(const QByteArray& display, const QString& pngPath);

} // namespace wisp::test
