/*
 * Ties a window to its opener so that it stacks above it and the keyboard can go back afterwards.
 * placeAbove() links two native windows without ownership, while parentDialog() makes the opener
 * the dialog's parent. Both belong before the new window is shown, because Qt hides a widget when
 * its flags or parent change.
 */
#include "platform/WindowStacking.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

namespace wisp::stacking {

namespace {

QWidget* topLevel(QWidget* widget) { return widget ? widget->window() : nullptr; }

bool staysOnTop(const QWidget* window) { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

} // namespace

QWidget* keyboardWindow()
{
    // A window just closed can still hold the keyboard until the window
    // manager moves it on.
    QWidget* window = QApplication::activeWindow();
    return window && window->isVisible() ? window : nullptr;
}

QWidget* openerOf(QWidget* widget) { return widget ? widget : keyboardWindow(); }

void placeAbove(QWidget* window, QWidget* opener)
{
    QWidget* top = topLevel(opener);
    if (!window || !top || top == window)
        return;
    // On X11 only dialogs carry the transient relation (WM_TRANSIENT_FOR).
    Qt::WindowFlags flags = window->windowFlags();
    if ((flags & Qt::WindowType_Mask) == Qt::Window)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (staysOnTop(top))
        flags |= Qt::WindowStaysOnTopHint;
    if (flags != window->windowFlags())
        window->setWindowFlags(flags);
    // winId() creates the native windows, without which windowHandle() could be null; it follows
    // the flag change, which can replace the native window.
    window->winId();
    top->winId();
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(top->windowHandle());
}

void parentDialog(QDialog* dialog, QWidget* opener)
{
    QWidget* top = topLevel(opener);
    if (!dialog || !top || top == dialog)
        return;
    Qt::WindowFlags flags = dialog->windowFlags();
    if (staysOnTop(top))
        flags |= Qt::WindowStaysOnTopHint;
    const Qt::WindowModality modality = dialog->windowModality();
    // Passing the flags keeps the dialog a window; setParent() with the parent alone would clear
    // them and embed it in the opener.
    dialog->setParent(opener, flags);
    dialog->setWindowModality(modality);
}

void returnKeyboard(QWidget* opener)
{
    QWidget* top = topLevel(opener);
    if (!top || !top->isVisible())
        return;
    top->raise();
    top->activateWindow();
}

} // namespace wisp::stacking
