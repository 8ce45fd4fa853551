/*
 * Runs the popover in one of two modes, which start() picks and m_hasTray records: placed from the
 * tray icon, or an ordinary window. In tray mode each opening goes through placeAndShow(), which
 * computes size and position together from the screens, the icon and the click. In window mode
 * only the size is recomputed, and a timer waits for a tray that would switch the mode.
 */
#include "app/PopoverController.h"

#include "app/MainPopoverView.h"
#include "app/PopoverWindow.h"
#include "platform/TrayIcon.h"
#include "util/Clock.h"

#include <QGuiApplication>
#include <QScreen>

namespace wisp {

PopoverController::PopoverController(PopoverWindow* popover, TrayIcon* tray, QObject* parent)
    : QObject(parent)
    , m_popover(popover)
    , m_tray(tray)
{
    if (m_tray)
        connect(m_tray, &TrayIcon::clicked, this, &PopoverController::trayClicked);
    if (auto* view = qobject_cast<MainPopoverView*>(m_popover->content())) {
        connect(view, &MainPopoverView::preferredSizeChanged, this, [this] {
            if (!isOpen())
                return;
            // Placing again from the remembered click keeps the popover tied to the same point
            // while its size changes.
            if (m_hasTray)
                placeAndShow(m_lastClick);
            else
                resizeToContent();
        });
    }
}

void PopoverController::start()
{
    m_hasTray = m_tray && m_tray->isAvailable();
    m_popover->setPopoverMode(m_hasTray);
    if (m_hasTray) {
        m_tray->show();
        return;
    }
    // No tray to click: the popover is a window of its own, open from the start.
    if (m_tray) {
        m_trayWatch = new QTimer(this);
        m_trayWatch->setInterval(kTrayWatchMs);
        connect(m_trayWatch, &QTimer::timeout, this, &PopoverController::trayMayHaveAppeared);
        m_trayWatch->start();
    }
    resizeToContent();
    // Centring uses the window's size, so resizeToContent() has to come first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_popover->move(placement::centredIn(screen->availableGeometry(), m_popover->frameGeometry().size()));
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
    emit opened();
}

void PopoverController::trayMayHaveAppeared()
{
    if (!m_tray || !m_tray->isAvailable())
        return;
    m_trayWatch->stop();
    // The window goes; from now on the icon opens the popover beside it.
    m_hasTray = true;
    // Hidden first, because setPopoverMode() may only be called on a hidden window. The popover
    // then stays closed until something opens it.
    m_popover->hide();
    m_popover->setPopoverMode(true);
    m_tray->show();
}

bool PopoverController::isOpen() const { return m_popover && m_popover->isVisible(); }

void PopoverController::resizeToContent()
{
    const QSize wanted = m_popover->wantedSize();
    QScreen* screen = m_popover->screen() ? m_popover->screen() : QGuiApplication::primaryScreen();
    m_popover->setWindowSize(screen ? placement::windowSizeIn(wanted, screen->availableGeometry().size()) : wanted);
}

void PopoverController::open(std::optional<QPoint> clickPosition)
{
    if (!m_hasTray) {
        // A window already on screen keeps the size its user gave it.
        if (!isOpen())
            resizeToContent();
        m_popover->show();
        m_popover->raise();
        m_popover->activateWindow();
        emit opened();
        return;
    }
    placeAndShow(clickPosition);
    emit opened();
}

void PopoverController::placeAndShow(std::optional<QPoint> clickPosition)
{
    QList<placement::ScreenArea> screens;
    int primary = 0;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        // Screens keep their order in this list, so `primary` is an index into it.
        screens << placement::ScreenArea{all[i]->geometry(), all[i]->availableGeometry()};
        if (all[i] == QGuiApplication::primaryScreen())
            primary = i;
    }
    const QRect trayRect = m_tray ? m_tray->geometry() : QRect();
    // Without a click (another launch asked) and without an icon rectangle,
    // the point lies on no screen: the top right of the primary screen.
    const QPoint point = clickPosition.value_or(QPoint(INT_MIN / 2, INT_MIN / 2));
    // Stored even when empty, so a later change of content size does not reuse the click of an
    // earlier opening.
    m_lastClick = clickPosition;
    const QSize wanted = m_popover->wantedSize();
    m_lastPlacement = placement::placePopover(trayRect, point, screens, primary, wanted);
    m_popover->setWindowSize(m_lastPlacement.size);
    m_popover->move(m_lastPlacement.topLeft);
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

void PopoverController::close()
{
    if (m_popover)
        m_popover->hide();
}

void PopoverController::trayClicked(const QPoint& cursorPosition)
{
    if (isOpen()) {
        close();
        return;
    }
    // With a focus close at 10000 ms, a click at 10200 is swallowed and one at 10250 opens.
    // Swallowing clears the mark, so the next click opens even within the 250 ms.
    if (m_focusCloseAt && Clock::monotonicMs() - *m_focusCloseAt < kReopenGuardMs) {
        // This very click took the focus away and closed the popover.
        m_focusCloseAt.reset();
        return;
    }
    open(cursorPosition);
}

void PopoverController::showFromOtherLaunch()
{
    // Otherwise a stale mark could swallow a tray click made soon after this opening is closed
    // again.
    m_focusCloseAt.reset();
    if (isOpen()) {
        m_popover->raise();
        m_popover->activateWindow();
        return;
    }
    open(std::nullopt);
}

void PopoverController::applicationDeactivated()
{
    // An ordinary window stays open when the focus leaves. Returning here also leaves no mark when
    // the popover was already closed, for example by Escape, so a click right after that opens it.
    if (!m_hasTray || !isOpen())
        return;
    close();
    m_focusCloseAt = Clock::monotonicMs();
}

} // namespace wisp
