#pragma once

#include "app/AppState.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;

namespace wisp {

class HeaderMenu;
class MainPopoverView;
class PopoverController;
class PopoverWindow;
class QuitCoordinator;
class ShellServices;
class TabViewRegistry;
class TrayIcon;

// Wisp Backup itself: brings the system up in order, owns the state the
// popover shows for the life of the process, puts the tray icon and its
// popover on screen, and leaves through the quit road.
class WispBackupApp : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        ShellServices* services = nullptr; // not owned
        TrayIcon* tray = nullptr;          // not owned; null: no tray at all
        TabViewRegistry* registry = nullptr;
        // Leaves the event loop (QCoreApplication::exit when empty).
        std::function<void(int)> exit;
    };

    explicit WispBackupApp(Dependencies dependencies, QObject* parent = nullptr);
    ~WispBackupApp() override;

    // Start-up: the store, the notification delegate, the quit road, the
    // state objects and shared managers (schedule and cloud sync included, so
    // their timers run from launch), then the tray icon and popover.
    void start();

    AppState& appState() { return *m_appState; }
    PopoverWindow* popoverWindow() const;
    MainPopoverView* popoverView() const;
    PopoverController* popoverController() const { return m_popover; }
    HeaderMenu* headerMenu() const { return m_menu; }
    QuitCoordinator* quitCoordinator() const { return m_quit; }

    // What runs each time the popover content appears: the theme, the saved
    // folder access, and (first launch only) the notification permission.
    void runOnAppearSteps();
    // The first-launch notification-permission step on its own.
    void requestNotificationPermissionOnFirstLaunch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildInterface();

    Dependencies m_deps;
    AppState* m_appState = nullptr;
    HeaderMenu* m_menu = nullptr;
    QPointer<MainPopoverView> m_view;
    QPointer<PopoverWindow> m_popoverWindow;
    PopoverController* m_popover = nullptr;
    QuitCoordinator* m_quit = nullptr;
    QMenu* m_trayMenu = nullptr;
    bool m_permissionInFlight = false;
};

// The process: one instance per user, the platform choice, the signals that
// quit, then WispBackupApp until the user quits. Returns the exit code.
int runApplication(int argc, char** argv);

} // namespace wisp
