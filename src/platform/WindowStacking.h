#pragma once

class QDialog;
class QWidget;

namespace wisp::stacking {

// Windows opened from another window of ours. The desktop's own relation,
// "transient for", is what keeps such a window above the one that opened it:
// a window manager never hides it behind that window, even when the opener
// stays on top of everything else (the popover, the secondary windows).

// The window of ours that has the keyboard (null while another program has it).
QWidget* keyboardWindow();

// What a window opened on behalf of `widget` opens from: `widget` itself; with
// no widget, keyboardWindow().
QWidget* openerOf(QWidget* widget);

// `window` (a top-level that has not been shown yet) opens from `opener`: it
// becomes a dialog transient for the opener's window and, when the opener
// stays on top, stays on top too. The opener does not own it: the window may
// outlive it. Nothing changes without an opener.
void placeAbove(QWidget* window, QWidget* opener);

// `dialog` opens from `opener`: it belongs to `opener` (and goes with it), is
// centred over its window, and stacks above that window as placeAbove() says.
// Modality is the caller's choice. Without an opener the dialog is left as is.
void parentDialog(QDialog* dialog, QWidget* opener);

// The keyboard goes back to `opener`'s window once a window it opened has
// closed, when that window is still on screen.
void returnKeyboard(QWidget* opener);

} // namespace wisp::stacking
