// label: hotkeys
#include "backup/BackupConfiguration.h"
#include "platform/CarbonKeyMap.h"

#include "support/TestEnvironment.h"

#include <QKeyEvent>
#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::CarbonKeyMap;

// Each row is checked in both directions. A code gives only the unshifted keysym, but both keysyms
// lead back to the code: 18 gives XK_1, while XK_1 and XK_exclam both give 18.
TEST(CarbonKeyMap, KeysAndKeysymsBothWays)
{
    const struct {
        quint16 code;
        quint32 keysym;
        // 0 means the row has no shifted keysym to check.
        quint32 shifted;
    } cases[] = {
        {0, XK_a, XK_A},           {11, XK_b, XK_B},
        {18, XK_1, XK_exclam},     {22, XK_6, XK_asciicircum},
        {29, XK_0, XK_parenright}, {24, XK_equal, XK_plus},
        {39, XK_apostrophe, XK_quotedbl}, {42, XK_backslash, XK_bar},
        {50, XK_grave, XK_asciitilde},    {48, XK_Tab, XK_ISO_Left_Tab},
        {36, XK_Return, 0},        {49, XK_space, 0},
        {51, XK_BackSpace, 0},     {53, XK_Escape, 0},
        {122, XK_F1, 0},           {120, XK_F2, 0},
        {96, XK_F5, 0},            {111, XK_F12, 0},
        {90, XK_F20, 0},           {123, XK_Left, 0},
        {124, XK_Right, 0},        {125, XK_Down, 0},
        {126, XK_Up, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysymForKeyCode(c.code), c.keysym) << c.code;
        EXPECT_EQ(keyCodeForKeysym(c.keysym), c.code) << c.code;
        if (c.shifted) {
            EXPECT_EQ(keyCodeForKeysym(c.shifted), c.code) << c.code;
        }
    }
    // Every key of the table comes back as itself.
    for (quint16 code : knownKeyCodes())
        EXPECT_EQ(keyCodeForKeysym(*keysymForKeyCode(code)), code);
    // Codes 0 to 53 without 10 and 52 make 52 keys; the function keys add 20 and the arrows 4,
    // which gives 76. A key added to the table has to be added to this sum.
    EXPECT_EQ(knownKeyCodes().size(), 52 + 20 + 4);

    // Codes outside the ANSI table (10 is the ISO key, 52 and the keypad are
    // not covered) and keysyms of other keys.
    for (quint16 code : {quint16(10), quint16(52), quint16(76), quint16(117), quint16(65535)})
        EXPECT_FALSE(keysymForKeyCode(code).has_value()) << code;
    // A keysym of 0 is X11's "no symbol". It must give no value rather than code 0, which is the
    // valid code of the A key.
    for (quint32 sym : {quint32(0), quint32(XK_KP_Enter), quint32(XK_adiaeresis), quint32(XK_Super_L)})
        EXPECT_FALSE(keyCodeForKeysym(sym).has_value()) << sym;
}

// The key table and the names the rest of the system shows agree.
TEST(CarbonKeyMap, AgreesWithTheKeyNames)
{
    const QHash<QString, quint32> namedKeys{
        {"Return", XK_Return}, {"Tab", XK_Tab}, {"Space", XK_space}, {"Delete", XK_BackSpace}, {"Escape", XK_Escape}};
    int checked = 0;
    // Walks the 54 codes from 0 to 53 and sorts them by name: those without a keysym are skipped,
    // the rest must match the key table.
    for (quint16 code = 0; code <= 53; ++code) {
        const QString name = BackupConfiguration::keyCodeToString(code);
        const auto keysym = keysymForKeyCode(code);
        // A name such as "Key10" is the fallback for a code that has no name of its own. "Enter"
        // is a real name, but the key table has no keysym for it, so both kinds must come back
        // empty.
        if (name.startsWith("Key") || name == "Enter") {
            EXPECT_FALSE(keysym.has_value()) << code;
            continue;
        }
        ASSERT_TRUE(keysym.has_value()) << code;
        if (namedKeys.contains(name)) {
            EXPECT_EQ(*keysym, namedKeys.value(name)) << code;
        } else {
            // Guards the at(0) below. A name outside namedKeys must be the single character on the
            // key: XK_a is 'a', which in upper case equals the name "A".
            ASSERT_EQ(name.size(), 1) << code;
            // Latin-1 keysyms are the characters; letters are stored in lower case.
            EXPECT_EQ(QChar(char16_t(*keysym)).toUpper(), name.at(0)) << code;
        }
        ++checked;
    }
    // 54 codes less the two skipped ones. Without this count the test would also pass if every
    // name fell into the skipped branch.
    EXPECT_EQ(checked, 52);
}

// The symbols come in the fixed order ⌘⌥⌃⇧, whichever way the modifiers were combined: ShiftKey |
// ControlKey shows as ⌃⇧. The value 0x1B00 stands for all four at once.
TEST(CarbonKeyMap, DisplayStrings)
{
    const struct {
        bool enabled;
        quint64 modifiers;
        quint16 code;
        // No value when the hot key is off or has no modifier, even if the key code is valid. A
        // key without a name shows its number, so 122 reads "Key122" here although the key table
        // knows it as F1.
        std::optional<QString> shown;
    } cases[] = {
        {true, CmdKey | ShiftKey, 11, QStringLiteral("⌘⇧B")},
        {true, 0x1B00, 53, QStringLiteral("⌘⌥⌃⇧Escape")},
        {true, ShiftKey | ControlKey, 51, QStringLiteral("⌃⇧Delete")},
        {true, 0x1B00, 0, QStringLiteral("⌘⌥⌃⇧A")},
        {false, CmdKey, 11, std::nullopt},
        {true, 0, 49, std::nullopt},
        {true, ShiftKey, 11, QStringLiteral("⇧B")},
        {true, CmdKey, 10, QStringLiteral("⌘Key10")},
        {true, OptionKey, 122, QStringLiteral("⌥Key122")},
        {true, CmdKey, 65535, QStringLiteral("⌘Key65535")},
    };
    for (const auto& c : cases) {
        BackupConfiguration config;
        config.hotKeyEnabled = c.enabled;
        config.hotKeyModifiers = c.modifiers;
        config.hotKeyKeyCode = c.code;
        EXPECT_EQ(config.hotKeyDisplayString(), c.shown) << c.code;
    }
}

TEST(CarbonKeyMap, KeyPressesAndModifiersBackToStoredValues)
{
    // Qt keys (what a recorder sees without X11 details).
    const struct {
        int qtKey;
        // No value for keys the table leaves out. Qt::Key_Enter is the keypad's key, unlike
        // Key_Return, and Qt::Key_Delete deletes forwards, while code 51, shown as "Delete", is
        // Qt::Key_Backspace. Shifted symbols lead to their key: Key_Exclam and Key_1 both give 18.
        std::optional<quint16> code;
    } keys[] = {
        {Qt::Key_B, 11}, {Qt::Key_A, 0}, {Qt::Key_Exclam, 18}, {Qt::Key_1, 18}, {Qt::Key_Question, 44},
        {Qt::Key_Return, 36}, {Qt::Key_Backtab, 48}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},
        {Qt::Key_Space, 49}, {Qt::Key_F1, 122}, {Qt::Key_F20, 90}, {Qt::Key_Up, 126},
        {Qt::Key_Enter, std::nullopt}, {Qt::Key_Delete, std::nullopt}, {Qt::Key_Shift, std::nullopt},
        {Qt::Key_Adiaeresis, std::nullopt},
    };
    for (const auto& k : keys)
        EXPECT_EQ(keyCodeForQtKey(k.qtKey), k.code) << k.qtKey;

    // A key event: the platform's keysym first, else the Qt key.
    const QKeyEvent fromX(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier, 10, XK_exclam, 0,
                          "!");
    EXPECT_EQ(keyCodeForKeyEvent(fromX), quint16(18));
    // Built without native key values, so there is no keysym to use and the answer has to come
    // from Qt::Key_K.
    const QKeyEvent fromQt(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(keyCodeForKeyEvent(fromQt), quint16(40));

    EXPECT_EQ(carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), CmdKey | ShiftKey);
    // The keypad flag has no stored counterpart and is dropped; Alt becomes OptionKey.
    EXPECT_EQ(carbonModifiers(Qt::AltModifier | Qt::ControlModifier | Qt::KeypadModifier), OptionKey | ControlKey);
    EXPECT_EQ(carbonModifiers(Qt::NoModifier), 0u);
    // Going to Qt modifiers and back must lose nothing, for single modifiers, a pair and the full
    // set of bits.
    for (quint32 mask : {CmdKey, ShiftKey, OptionKey, ControlKey, ModifierBits, CmdKey | OptionKey})
        EXPECT_EQ(carbonModifiers(qtModifiers(mask)), mask);
}
