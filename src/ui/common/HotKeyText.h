#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace wisp {

// Hot keys are shown with the glyphs ⌘ ⌥ ⌃ ⇧; this desktop calls those keys
// Super, Alt, Ctrl and Shift. The spelled-out form ("Super+Alt+S"), with the
// modifier and key names of the interface language, is what every badge
// showing a combination gives as its tooltip and accessible name.
namespace HotKeyText {

// "Super+Alt+S" for ⌘⌥S: modifiers in the glyphs' order, then the key.
QString spelled(quint16 keyCode, quint64 carbonModifiers);
// The glyph form ("⌘⌥S"), with the key named as spelled() names it where
// the stored key names have none ("⌃⇧F1", not "⌃⇧Key122").
QString glyphs(quint16 keyCode, quint64 carbonModifiers);
// Gives `badge`, which shows a combination as glyphs, its spelled-out form
// as tooltip and accessible name.
void describe(QWidget* badge, const QString& spelled);

} // namespace HotKeyText

} // namespace wisp
