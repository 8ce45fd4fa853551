#include "app/Application.h"

#include "app/ApplicationAccessible.h"
#include "app/HeaderMenu.h"
#include "app/HeaderView.h"
#include "app/LayerHooks.h"
#include "app/MainPopoverView.h"
#include "app/ModalWindowController.h"
#include "app/PopoverController.h"
#include "app/PopoverWindow.h"
#include "app/QuitCoordinator.h"
#include "app/ShellServices.h"
#include "app/TabViewRegistry.h"
#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "platform/SingleInstance.h"
#include "platform/TrayIcon.h"
#include "platform/linux/SystemTrayIcon.h"
#include "store/LanguageManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"
#include "ui/common/ComboBoxAssistivePicks.h"
#include "ui/common/Fonts.h"
#include "ui/common/ScreenFitToolTips.h"
#include "ui/common/ScrollAreaAccessible.h"
#include "ui/common/Tints.h"
#include "util/BackgroundWorker.h"
#include "util/LogLine.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace wisp {

namespace {

const QString kPermissionFlag = QStringLiteral("hasRequestedNotificationPermission");
// How long the keyboard may be nowhere of ours before the popover counts as
// left for another program.
constexpr int kFocusSettleMs = 300;

QString currentLanguageCode() { return LanguageManager::languageCode(LanguageManager::shared().currentLanguage()); }

// The tray glyph that stands out on the desktop's panel.
QIcon trayIcon()
{
    const bool darkDesktop = ColorSchemeSource::desktop().scheme() == ColorSchemeSource::Scheme::Dark;
    return Icons::icon(darkDesktop ? QStringLiteral("MenubarIcon-dark") : QStringLiteral("MenubarIcon-light"));
}

} // namespace

WispBackupApp::WispBackupApp(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.services)
        m_deps.services = &ShellServices::system();
    if (!m_deps.registry)
        m_deps.registry = &TabViewRegistry::shared();
    if (!m_deps.exit)
        m_deps.exit = [](int code) { QCoreApplication::exit(code); };
}

WispBackupApp::~WispBackupApp()
{
    if (QuitCoordinator::instance() == m_quit)
        QuitCoordinator::setInstance(nullptr);
    delete m_trayMenu;
    delete m_popoverWindow.data();
}

PopoverWindow* WispBackupApp::popoverWindow() const { return m_popoverWindow.data(); }

MainPopoverView* WispBackupApp::popoverView() const { return m_view.data(); }

void WispBackupApp::start()
{
    ShellServices& services = *m_deps.services;

    // 1. The store first: without it there is nothing to do.
    services.openStore();
    // 2. Clicks on our notifications.
    services.installNotificationDelegate();
    // 3. The quit road, and whatever way the event loop ends, the secondary
    //    window closes with its on-close action.
    m_quit = new QuitCoordinator(
        QuitCoordinator::Hooks{
            [&services] { return services.archiveJobRunning(); },
            [&services] { services.refuseNewJobs(); },
            [] { ModalWindowController::shared().closeAll(); },
            m_deps.exit,
        },
        this);
    QuitCoordinator::setInstance(m_quit);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { ModalWindowController::shared().closeAll(); });
    // A quit asked of the application object itself (the session ending,
    // QCoreApplication::quit) takes the same road instead of ending at once.
    qApp->installEventFilter(this);

    // 4. The state objects, in order.
    m_appState = new AppState(this);
    services.createDataManager();
    services.createBackupManager();
    services.createRollbackManager();
    services.createHotKeyManager();
    services.createLanguageManager();
    services.createThemeManager();
    // 5. Timers that must run from launch, whether or not the popover is
    //    ever opened: scheduled and commit backups, cloud auto-sync.
    services.createScheduleManager();
    services.createCloudSyncManager();

    // 6. The interface.
    Fonts::applyApplicationFont(currentLanguageCode());
    buildInterface();
    m_popover->start();
}

bool WispBackupApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == qApp && m_quit) {
        m_quit->requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WispBackupApp::buildInterface()
{
    ShellServices& services = *m_deps.services;

    m_menu = new HeaderMenu(HeaderMenu::Hooks{{}, {}, {}, [this] { m_quit->requestQuit(); }}, this);
    auto* view = new MainPopoverView(services.environment(m_appState), m_menu, *m_deps.registry,
                                     [&services] { return services.projectsCountText(); });
    m_view = view;
    m_popoverWindow = new PopoverWindow(view);
    services.observeProjects(view->header(), [header = view->header()] { header->refreshProjectsCount(); });

    TrayIcon* tray = m_deps.tray;
    if (tray) {
        m_trayMenu = new QMenu();
        auto* openAction = m_trayMenu->addAction(localized(QStringLiteral("tray_open")));
        openAction->setObjectName(QStringLiteral("trayOpen"));
        connect(openAction, &QAction::triggered, this, [this] { m_popover->open(); });
        m_trayMenu->addSeparator();
        m_menu->addEntries(m_trayMenu);
        tray->setContextMenu(m_trayMenu);
        tray->setToolTip(localized(QStringLiteral("app_name")));
        tray->setIcon(trayIcon());
        connect(&ColorSchemeSource::desktop(), &ColorSchemeSource::schemeChanged, tray,
                [tray] { tray->setIcon(trayIcon()); });
        connect(&LanguageManager::shared(), &LanguageManager::languageChanged, m_trayMenu,
                [tray, openAction] {
                    openAction->setText(localized(QStringLiteral("tray_open")));
                    tray->setToolTip(localized(QStringLiteral("app_name")));
                });
    }
    m_popover = new PopoverController(m_popoverWindow, tray, this);

    connect(m_popoverWindow, &PopoverWindow::appeared, this, [this] {
        if (m_view)
            m_view->header()->refreshProjectsCount();
        runOnAppearSteps();
    });

    // A language switch: the font for the new script now, every text of the
    // popover in the next event-loop turn.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        Fonts::applyApplicationFont(currentLanguageCode());
        m_menu->retranslate();
        QTimer::singleShot(0, m_appState, &AppState::sendObjectWillChange);
    });
    connect(&ThemeManager::shared(), &ThemeManager::themeApplied, m_menu, &HeaderMenu::retranslate);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            m_deps.services->applyTheme();
        } else if (state == Qt::ApplicationInactive) {
            // When one of our windows closes, the window manager hands the
            // keyboard to the window that opened it; a busy desktop can leave
            // it with none of ours for a moment. Only another program keeping
            // it closes the popover.
            QTimer::singleShot(kFocusSettleMs, this, [this] {
                if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                    m_popover->applicationDeactivated();
            });
        }
    });
}

void WispBackupApp::runOnAppearSteps()
{
    ShellServices& services = *m_deps.services;
    services.applyTheme();
    services.restoreSavedBookmarks();
    services.restoreProjectBookmarks();
    requestNotificationPermissionOnFirstLaunch();
}

void WispBackupApp::requestNotificationPermissionOnFirstLaunch()
{
    if (UserDefaults::standard().boolValue(kPermissionFlag) || m_permissionInFlight)
        return;
    m_permissionInFlight = true;
    QPointer<WispBackupApp> self(this);
    // The answer may come from another thread: only the settings and
    // standard output are touched there.
    auto setFlag = [self] {
        UserDefaults::standard().set(kPermissionFlag, true);
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->m_permissionInFlight = false; });
    };
    ShellServices* services = m_deps.services;
    services->getNotificationStatus([services, setFlag](ShellServices::PermissionStatus status) {
        if (status != ShellServices::PermissionStatus::NotDetermined) {
            setFlag();
            return;
        }
        services->requestNotificationAuthorization([setFlag](bool granted, const QString& error) {
            if (!error.isEmpty())
                logLine(QStringLiteral("Error requesting notification permission on first launch: ") + error);
            else if (granted)
                logLine(QStringLiteral("User granted notification permission (first launch)"));
            else
                logLine(QStringLiteral("User denied notification permission (first launch)"));
            setFlag();
        });
    });
}

// ---- the process ----

int runApplication(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");

    // Hot keys and window detection need X11: under X (Xwayland included) the
    // app runs on xcb; on a Wayland-only session it runs without them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            logLine(QStringLiteral("Wisp Backup: no X11 display; running on Wayland without global hot keys "
                                     "and application detection"));
    }

    // A quit signal from here on, however early, takes the quit road, which
    // lets go of the single-instance lock and the socket (caught before the
    // lock is taken, so no moment is left in which it would end the process
    // and leave them behind).
    catchQuitSignals();

    // One instance per user: a second launch shows the first one's popover.
    SingleInstance instance(SingleInstance::defaultLockFilePath(), SingleInstance::defaultServerName());
    if (!instance.tryLock()) {
        if (!instance.lockHeldByAnother()) {
            // Not another instance: the data folder cannot take the lock (nor
            // would it take the store).
            std::fprintf(stderr, "Wisp Backup: the lock file %s %s.\n",
                         qPrintable(SingleInstance::defaultLockFilePath()), qPrintable(instance.lockError()));
            return 1;
        }
        if (!instance.askPrimaryToShow())
            std::fprintf(stderr, "Wisp Backup is already running but did not answer.\n");
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wisp-backup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wisp Backup"));
    QApplication::setApplicationVersion(QStringLiteral(WISP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("wisp-backup"));
    QApplication::setWindowIcon(Icons::icon(QStringLiteral("AppIcon")));
    app.setQuitOnLastWindowClosed(false);
    // Pool threads with nothing to do end instead of idling for Qt's 30 s.
    QThreadPool::globalInstance()->setExpiryTimeout(BackgroundWorker::kIdleThreadExpiryMs);
    ComboBoxAssistivePicks::installForApplication();
    ScreenFitToolTips::installForApplication();
    installScrollAreaAccessible();
    installApplicationAccessible();
    instance.listen();

    // A store that cannot be opened, wherever it is first asked for, ends the
    // process once the background work has ended.
    LayerHooks::installStoreFailure();
    SystemTrayIcon tray;
    registerDefaultTabViews(TabViewRegistry::shared());
    auto wisp = std::make_unique<WispBackupApp>(
        WispBackupApp::Dependencies{&ShellServices::system(), &tray, &TabViewRegistry::shared(), {}});
    wisp->start();
    deliverQuitSignals(wisp->quitCoordinator());
    QObject::connect(&instance, &SingleInstance::showRequested, wisp.get(),
                     [w = wisp.get()] { w->popoverController()->showFromOtherLaunch(); });

    const int code = app.exec();
    waitForBackgroundWork();
    // The way down, newest first, while Qt is still there: the popover and
    // its views (which may still read the managers and the store), then the
    // store itself.
    wisp.reset();
    PersistenceController::resetForTesting();
    return code;
}

} // namespace wisp
