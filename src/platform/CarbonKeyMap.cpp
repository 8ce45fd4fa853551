/*
 * Translates between stored Carbon hot keys and the keys X and Qt report, using one constant table
 * ordered by key code. Going from a code to a keysym is a binary search; going back is a scan over
 * both the plain and the shifted symbols. Key events try their native keysym first and then the Qt
 * key, and most Qt keys end in the same keysym scan. Modifier masks are converted separately, bit
 * by bit. Nothing here changes after start-up, so calls need no order.
 */
#include "platform/CarbonKeyMap.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace wisp::CarbonKeyMap {

namespace {

struct KeyEntry {
    quint16 keyCode;
    quint32 keysym;        // what the key gives unshifted (what a grab looks for)
    quint32 shiftedKeysym; // what it gives with Shift on the ANSI layout; 0 when the same key
};

// macOS virtual key codes of the ANSI layout and the X keysyms of the same keys.
constexpr std::array kKeys{
    KeyEntry{0, XK_a, XK_A},
    KeyEntry{1, XK_s, XK_S},
    KeyEntry{2, XK_d, XK_D},
    KeyEntry{3, XK_f, XK_F},
    KeyEntry{4, XK_h, XK_H},
    KeyEntry{5, XK_g, XK_G},
    KeyEntry{6, XK_z, XK_Z},
    KeyEntry{7, XK_x, XK_X},
    KeyEntry{8, XK_c, XK_C},
    KeyEntry{9, XK_v, XK_V},
    KeyEntry{11, XK_b, XK_B},
    KeyEntry{12, XK_q, XK_Q},
    KeyEntry{13, XK_w, XK_W},
    KeyEntry{14, XK_e, XK_E},
    KeyEntry{15, XK_r, XK_R},
    KeyEntry{16, XK_y, XK_Y},
    KeyEntry{17, XK_t, XK_T},
    KeyEntry{18, XK_1, XK_exclam},
    KeyEntry{19, XK_2, XK_at},
    KeyEntry{20, XK_3, XK_numbersign},
    KeyEntry{21, XK_4, XK_dollar},
    KeyEntry{22, XK_6, XK_asciicircum},
    KeyEntry{23, XK_5, XK_percent},
    KeyEntry{24, XK_equal, XK_plus},
    KeyEntry{25, XK_9, XK_parenleft},
    KeyEntry{26, XK_7, XK_ampersand},
    KeyEntry{27, XK_minus, XK_underscore},
    KeyEntry{28, XK_8, XK_asterisk},
    KeyEntry{29, XK_0, XK_parenright},
    KeyEntry{30, XK_bracketright, XK_braceright},
    KeyEntry{31, XK_o, XK_O},
    KeyEntry{32, XK_u, XK_U},
    KeyEntry{33, XK_bracketleft, XK_braceleft},
    KeyEntry{34, XK_i, XK_I},
    KeyEntry{35, XK_p, XK_P},
    KeyEntry{36, XK_Return, 0},
    KeyEntry{37, XK_l, XK_L},
    KeyEntry{38, XK_j, XK_J},
    KeyEntry{39, XK_apostrophe, XK_quotedbl},
    KeyEntry{40, XK_k, XK_K},
    KeyEntry{41, XK_semicolon, XK_colon},
    KeyEntry{42, XK_backslash, XK_bar},
    KeyEntry{43, XK_comma, XK_less},
    KeyEntry{44, XK_slash, XK_question},
    KeyEntry{45, XK_n, XK_N},
    KeyEntry{46, XK_m, XK_M},
    KeyEntry{47, XK_period, XK_greater},
    KeyEntry{48, XK_Tab, XK_ISO_Left_Tab},
    KeyEntry{49, XK_space, 0},
    KeyEntry{50, XK_grave, XK_asciitilde},
    KeyEntry{51, XK_BackSpace, 0},
    KeyEntry{53, XK_Escape, 0},
    KeyEntry{64, XK_F17, 0},
    KeyEntry{79, XK_F18, 0},
    KeyEntry{80, XK_F19, 0},
    KeyEntry{90, XK_F20, 0},
    KeyEntry{96, XK_F5, 0},
    KeyEntry{97, XK_F6, 0},
    KeyEntry{98, XK_F7, 0},
    KeyEntry{99, XK_F3, 0},
    KeyEntry{100, XK_F8, 0},
    KeyEntry{101, XK_F9, 0},
    KeyEntry{103, XK_F11, 0},
    KeyEntry{105, XK_F13, 0},
    KeyEntry{106, XK_F16, 0},
    KeyEntry{107, XK_F14, 0},
    KeyEntry{109, XK_F10, 0},
    KeyEntry{111, XK_F12, 0},
    KeyEntry{113, XK_F15, 0},
    KeyEntry{118, XK_F4, 0},
    KeyEntry{120, XK_F2, 0},
    KeyEntry{122, XK_F1, 0},
    KeyEntry{123, XK_Left, 0},
    KeyEntry{124, XK_Right, 0},
    KeyEntry{125, XK_Down, 0},
    KeyEntry{126, XK_Up, 0},
};

// The binary search in keysymForKeyCode needs this order, so a misplaced entry stops the build.
// Equal neighbours still pass: a repeated code would compile, and the search would then find only
// the first of the two.
static_assert(std::is_sorted(kKeys.begin(), kKeys.end(),
                             [](const KeyEntry& a, const KeyEntry& b) { return a.keyCode < b.keyCode; }));

} // namespace

std::optional<quint32> keysymForKeyCode(quint16 keyCode)
{
    const auto it = std::lower_bound(kKeys.begin(), kKeys.end(), keyCode,
                                     [](const KeyEntry& e, quint16 code) { return e.keyCode < code; });
    // The search stops at the first entry not below the code, which may be a different key: 10
    // lands on the entry for 11 and is refused here, while 127 runs off the end.
    if (it == kKeys.end() || it->keyCode != keyCode)
        return std::nullopt;
    return it->keysym;
}

std::optional<quint16> keyCodeForKeysym(quint32 keysym)
{
    // Zero in the table means "no separate shifted symbol", so without this check keysym 0 would
    // match Return, the first entry that has it.
    if (keysym == 0)
        return std::nullopt;
    // The table is ordered by code, not by symbol, hence the full scan. Both XK_1 and XK_exclam
    // stop at the same entry and give 18.
    for (const KeyEntry& e : kKeys) {
        if (e.keysym == keysym || e.shiftedKeysym == keysym)
            return e.keyCode;
    }
    return std::nullopt;
}

std::optional<quint16> keyCodeForQtKey(int qtKey)
{
    // Qt's keys for printable ASCII carry the character's code, which is also
    // its keysym (letters in upper case, as XK_A).
    if (qtKey >= 0x20 && qtKey <= 0x7e)
        return keyCodeForKeysym(quint32(qtKey));
    // Qt numbers these keys in a range of its own, unrelated to keysyms, so they are matched by
    // name. Backtab is what Qt reports for Shift+Tab, and it must give the same key as Tab.
    switch (qtKey) {
    case Qt::Key_Return: return KeyReturn;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyTab;
    case Qt::Key_Backspace: return KeyDelete;
    case Qt::Key_Escape: return KeyEscape;
    case Qt::Key_Left: return quint16(123);
    case Qt::Key_Right: return quint16(124);
    case Qt::Key_Down: return quint16(125);
    case Qt::Key_Up: return quint16(126);
    default: break;
    }
    // F1 to F20 run consecutively in both Qt and X, so an offset is enough to reach the keysym:
    // Qt::Key_F5 gives XK_F1 + 4, which is XK_F5. Their Carbon codes are scattered (F5 is 96, F6
    // is 97, F7 is 98, but F3 is 99), so the last step still goes through the table.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return keyCodeForKeysym(XK_F1 + quint32(qtKey - Qt::Key_F1));
    return std::nullopt;
}

std::optional<quint16> keyCodeForKeyEvent(const QKeyEvent& event)
{
    if (event.nativeVirtualKey() != 0) {
        // A keysym the table lacks is not final. Keypad 5 with Num Lock on sends XK_KP_5, which
        // has no entry, but its Qt key is Qt::Key_5 and leads to 23.
        if (auto code = keyCodeForKeysym(event.nativeVirtualKey()))
            return code;
    }
    return keyCodeForQtKey(event.key());
}

QList<quint16> knownKeyCodes()
{
    QList<quint16> codes;
    codes.reserve(int(kKeys.size()));
    for (const KeyEntry& e : kKeys)
        codes.append(e.keyCode);
    return codes;
}

// Control stays Control and Meta becomes command, so Ctrl+Shift gives 0x1000 | 0x200 = 0x1200.
// Other Qt flags, such as the keypad one, are dropped, and a press without these four modifiers
// gives 0.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier)
        mask |= CmdKey;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftKey;
    if (modifiers & Qt::AltModifier)
        mask |= OptionKey;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlKey;
    return mask;
}

// Undoes carbonModifiers for the four known bits: 0x900 gives Meta and Alt. Other bits are
// ignored, so they do not survive a round trip.
Qt::KeyboardModifiers qtModifiers(quint32 carbonMask)
{
    Qt::KeyboardModifiers m;
    if (carbonMask & CmdKey)
        m |= Qt::MetaModifier;
    if (carbonMask & ShiftKey)
        m |= Qt::ShiftModifier;
    if (carbonMask & OptionKey)
        m |= Qt::AltModifier;
    if (carbonMask & ControlKey)
        m |= Qt::ControlModifier;
    return m;
}

} // namespace wisp::CarbonKeyMap
