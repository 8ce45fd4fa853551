#pragma once

#include "app/WindowPlacement.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace wisp {

class PopoverWindow;
class TrayIcon;

// Opens and closes the popover from the tray icon: beside the icon, on its
// screen; closed by Escape, by a second click on the icon, and when another
// application takes the focus (a click within 250 ms of such a close does not
// open it again: it was that click which took the focus). Without a tray the
// popover is an ordinary window shown at start; a tray that appears later
// (a panel that starts after the app at login) takes it over.
class PopoverController : public QObject {
    Q_OBJECT
public:
    // Neither is owned. `tray` may be null (no tray at all).
    PopoverController(PopoverWindow* popover, TrayIcon* tray, QObject* parent = nullptr);

    // Decides between popover and window from the tray's availability; in
    // window mode the window is shown now.
    void start();
    bool hasTray() const { return m_hasTray; }

    bool isOpen() const;
    // Opens it at the tray icon (or the pointer position at the click).
    void open(std::optional<QPoint> clickPosition = std::nullopt);
    void close();
    // A primary click on the tray icon.
    void trayClicked(const QPoint& cursorPosition);
    // Another launch asked for the popover: show it, in front.
    void showFromOtherLaunch();
    // The application lost the focus to another application.
    void applicationDeactivated();

    // The placement of the last opening.
    placement::PopoverPlacement lastPlacement() const { return m_lastPlacement; }

    static constexpr qint64 kReopenGuardMs = 250;
    // How often, without a tray, we look whether one has appeared.
    static constexpr int kTrayWatchMs = 2000;

signals:
    void opened();

private:
    void resizeToContent();
    void trayMayHaveAppeared();
    void placeAndShow(std::optional<QPoint> clickPosition);

    QPointer<PopoverWindow> m_popover;
    QPointer<TrayIcon> m_tray;
    bool m_hasTray = false;
    QTimer* m_trayWatch = nullptr;
    std::optional<qint64> m_focusCloseAt;
    std::optional<QPoint> m_lastClick;
    placement::PopoverPlacement m_lastPlacement;
};

} // namespace wisp
