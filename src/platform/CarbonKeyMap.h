#pragma once

#include <QKeyEvent>
#include <QList>
#include <Qt>
#include <QtGlobal>

#include <optional>

namespace wisp {

// Hot keys are stored as macOS virtual key codes (the ANSI keyboard layout)
// with a Carbon modifier mask, so stored settings stay readable everywhere.
// This table links those codes with X keysyms and Qt keys, both ways: the
// grab layer asks which key a stored code stands for, and the shortcut
// recorder turns a key press back into a stored code.
//
// Covered: letters, digits, the punctuation keys of the ANSI layout, Return,
// Tab, Space, Delete (the X BackSpace key), Escape, F1 to F20 and the four
// arrow keys. Key code 0 is the "A" key; a stored hot key is told from none
// by its modifier bits, never by its key code.
namespace CarbonKeyMap {

// Carbon modifier bits.
inline constexpr quint32 CmdKey = 0x100;
inline constexpr quint32 ShiftKey = 0x200;
inline constexpr quint32 OptionKey = 0x800;
inline constexpr quint32 ControlKey = 0x1000;
// The four bits above; other bits of a stored mask carry no modifier.
inline constexpr quint32 ModifierBits = CmdKey | ShiftKey | OptionKey | ControlKey;

// Common key codes.
inline constexpr quint16 KeyA = 0;
inline constexpr quint16 KeyB = 11;
inline constexpr quint16 KeyReturn = 36;
inline constexpr quint16 KeyTab = 48;
inline constexpr quint16 KeySpace = 49;
inline constexpr quint16 KeyDelete = 51;
inline constexpr quint16 KeyEscape = 53;

// The X keysym a key code stands for (the unshifted symbol, letters in lower
// case); empty when the code is not in the table.
std::optional<quint32> keysymForKeyCode(quint16 keyCode);

// The key code for an X keysym, shifted or not ("a", "A", "1" and "exclam"
// all find their key on the ANSI layout); empty when no key of the table
// carries it.
std::optional<quint16> keyCodeForKeysym(quint32 keysym);

// The key code for a Qt key (Qt::Key_A, Qt::Key_Exclam, Qt::Key_Return,
// Qt::Key_Backspace, Qt::Key_F5, Qt::Key_Left, ...); empty when none.
std::optional<quint16> keyCodeForQtKey(int qtKey);

// The key code of a key press: the X keysym the platform reports when there
// is one (nativeVirtualKey on X11), otherwise the Qt key.
std::optional<quint16> keyCodeForKeyEvent(const QKeyEvent& event);

// Every key code of the table, ascending.
QList<quint16> knownKeyCodes();

// Qt's modifiers and Carbon masks. Qt reports the Super key as Meta on
// X11, which stands for command.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(quint32 carbonMask);

} // namespace CarbonKeyMap
} // namespace wisp
