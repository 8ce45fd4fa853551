/*
 * Turns a key code and its modifier mask into text, either spelled out as words joined by plus
 * signs or as compact glyphs. Both forms share keyName, which goes from key code to keysym to a
 * localized or printed name, and describe puts the spelled form on a widget.
 */
#include "ui/common/HotKeyText.h"

#include "backup/BackupConfiguration.h"
#include "platform/CarbonKeyMap.h"
#include "store/LanguageManager.h"

#include <QStringList>
#include <QWidget>

#include <X11/keysym.h>

namespace wisp::HotKeyText {

namespace {

// The keys whose name is a word rather than what is printed on them.
QString namedKey(quint32 keysym)
{
    switch (keysym) {
    case XK_Return: return localized(QStringLiteral("hot_key_name_return"));
    case XK_Tab: return localized(QStringLiteral("hot_key_name_tab"));
    case XK_space: return localized(QStringLiteral("hot_key_name_space"));
    case XK_BackSpace: return localized(QStringLiteral("hot_key_name_backspace"));
    case XK_Escape: return localized(QStringLiteral("hot_key_name_escape"));
    case XK_Left: return localized(QStringLiteral("hot_key_name_left"));
    case XK_Right: return localized(QStringLiteral("hot_key_name_right"));
    case XK_Up: return localized(QStringLiteral("hot_key_name_up"));
    case XK_Down: return localized(QStringLiteral("hot_key_name_down"));
    default: break;
    }
    // The function keysyms are consecutive, so the offset from XK_F1 gives the number: XK_F5 is 4
    // past it and yields F5.
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return QStringLiteral("F") + QString::number(keysym - XK_F1 + 1);
    // Letters, digits and punctuation: the character on the key.
    if (keysym > 0x20 && keysym < 0x100)
        return QString(QChar(char16_t(keysym))).toUpper();
    // Empty means no name is known, which makes keyName fall back to the stored one.
    return {};
}

QString keyName(quint16 keyCode)
{
    // The lookup may find no keysym; that case and an unnamed keysym both end in the same fallback
    // below.
    const auto keysym = CarbonKeyMap::keysymForKeyCode(keyCode);
    const QString key = keysym ? namedKey(*keysym) : QString();
    return key.isEmpty() ? BackupConfiguration::keyCodeToString(keyCode) : key;
}

} // namespace

QString spelled(quint16 keyCode, quint64 carbonModifiers)
{
    QStringList parts;
    if (carbonModifiers & CarbonKeyMap::CmdKey)
        parts << localized(QStringLiteral("hot_key_name_super"));
    if (carbonModifiers & CarbonKeyMap::OptionKey)
        parts << localized(QStringLiteral("hot_key_name_alt"));
    if (carbonModifiers & CarbonKeyMap::ControlKey)
        parts << localized(QStringLiteral("hot_key_name_ctrl"));
    if (carbonModifiers & CarbonKeyMap::ShiftKey)
        parts << localized(QStringLiteral("hot_key_name_shift"));
    // The key comes last, after the modifiers in fixed order, so Cmd and Shift with A read as the
    // super name, the shift name, then A.
    parts << keyName(keyCode);
    return parts.join(QLatin1Char('+'));
}

QString glyphs(quint16 keyCode, quint64 carbonModifiers)
{
    QString text = BackupConfiguration::hotKeyGlyphs(keyCode, carbonModifiers);
    // The glyph text is taken to end with this stored name. When the name is "Key" plus something
    // more, that many characters are cut from the end and keyName's result is appended: a
    // six-character name removes six, leaving the modifier glyphs in front untouched.
    const QString stored = BackupConfiguration::keyCodeToString(keyCode);
    if (stored.startsWith(QStringLiteral("Key")) && stored.size() > 3) // a code the stored names do not know
        text = text.left(text.size() - stored.size()) + keyName(keyCode);
    return text;
}

void describe(QWidget* badge, const QString& spelled)
{
    // The badge must not be null; tooltip and screen reader get the same words.
    badge->setToolTip(spelled);
    badge->setAccessibleName(spelled);
}

} // namespace wisp::HotKeyText
