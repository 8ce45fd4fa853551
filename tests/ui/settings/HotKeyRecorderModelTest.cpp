// label: hotkey_view
// The hot-key recorder's state: presets, selection, recording from key
// presses, and the pause of the global hot keys around a recording.
#include "ui/settings/HotKeyRecorderModel.h"

#include "backup/BackupConfiguration.h"
#include "platform/CarbonKeyMap.h"
#include "triggers/HotKeyManager.h"

#include "fakes/HotKeyFakeService.h"
#include "fakes/IdleHotKeyManager.h"
#include "support/TestEnvironment.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;
using Confirm = HotKeyRecorderModel::Confirm;

namespace {

// The fixture gives each test a hot key manager on top of a fake service, so that a pause asked
// for by a recorder model can be checked at both levels: isPaused() on the manager and
// isSuspended() on the service. Tests that need no manager, such as the one over the preset list,
// do without the fixture.
class HotKeyRecorderModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call fills in the service pointer passed to it, which is null until then.
        hotKeys = makeIdleHotKeyManager(service);
    }

    // A press as X11 reports it: the keysym as the native key.
    static QKeyEvent press(int qtKey, Qt::KeyboardModifiers modifiers, quint32 keysym = 0)
    {
        // The three numbers after the modifiers are Qt's native scan code, native virtual key and
        // native modifiers, so the keysym has to be the middle one.
        return QKeyEvent(QEvent::KeyPress, qtKey, modifiers, 0, keysym, 0);
    }

    // A plain pointer that owns nothing. The tests read isSuspended() through it to see whether a
    // pause got as far as the service.
    HotKeyFakeService* service = nullptr;
    std::unique_ptr<HotKeyManager> hotKeys;
};

} // namespace

TEST(HotKeyPresets, EveryPresetNamesItsOwnKeyAndModifiers)
{
    const QList<HotKeyPreset>& presets = HotKeyRecorderModel::presets();
    // An assertion that ends the test, because front(), back() and index 8 below need a filled
    // list.
    ASSERT_EQ(presets.size(), 25);
    // The set drops duplicates, so a final size of 25 proves that no two presets share a name.
    QSet<QString> names;
    for (const HotKeyPreset& preset : presets) {
        names.insert(preset.name);
        // The name is what the stored combination reads as.
        BackupConfiguration stored;
        stored.hotKeyEnabled = true;
        stored.hotKeyKeyCode = preset.keyCode;
        stored.hotKeyModifiers = preset.modifiers;
        EXPECT_EQ(stored.hotKeyDisplayString(), preset.name);
        // And the key code is the key of that letter or digit.
        const auto keysym = keysymForKeyCode(preset.keyCode);
        // Stops here if the key code has no keysym, since the next line dereferences it.
        ASSERT_TRUE(keysym) << preset.name.toStdString();
        // Keysyms of Latin letters and digits have the value of the character itself, so the cast
        // gives the character. For "⌘⇧9", key code 25 gives the keysym of 9, which toUpper()
        // leaves alone and which matches the last character of the name.
        EXPECT_EQ(QChar(char16_t(*keysym)).toUpper(), preset.name.back()) << preset.name.toStdString();
        EXPECT_TRUE(preset.modifiers == (CmdKey | OptionKey) || preset.modifiers == (CmdKey | ShiftKey));
    }
    EXPECT_EQ(names.size(), 25);
    EXPECT_EQ(presets.front(), (HotKeyPreset{"⌘⌥A", KeyA, CmdKey | OptionKey}));
    // Key codes follow neither the alphabet nor the list order: A is 0, L is 37 and the digit 9 is
    // 25.
    EXPECT_EQ(presets[8], (HotKeyPreset{"⌘⌥L", 37, CmdKey | OptionKey}));
    EXPECT_EQ(presets.back(), (HotKeyPreset{"⌘⇧9", 25, CmdKey | ShiftKey}));
}

TEST_F(HotKeyRecorderModelTest, OpensChoosingWithNothingToConfirmAndAPresetWinsOverACapture)
{
    HotKeyRecorderModel model(hotKeys.get());
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.selectedPreset());
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_EQ(model.confirmAction(), Confirm::None);

    // The A key is a key: "⌘⌥A" confirms with key code 0.
    model.selectPreset(HotKeyRecorderModel::presets().front());
    EXPECT_EQ(model.confirmAction(), Confirm::Preset);
    EXPECT_EQ(model.confirmedCombination(), (HotKeyCombination{KeyA, CmdKey | OptionKey}));

    // Recording clears the selection; cancelling it leaves nothing to confirm.
    model.startRecording();
    EXPECT_FALSE(model.selectedPreset());
    model.stopRecording();
    EXPECT_EQ(model.confirmAction(), Confirm::None);

    // A recorded A key confirms as a custom combination...
    model.startRecording();
    // Qt's Meta stands for Command and Qt's Control for Control, so the expected mask below is
    // CmdKey | ControlKey.
    EXPECT_TRUE(model.handleKeyPress(press(Qt::Key_A, Qt::MetaModifier | Qt::ControlModifier, XK_a)));
    EXPECT_EQ(model.confirmAction(), Confirm::Custom);
    EXPECT_EQ(model.confirmedCombination(), (HotKeyCombination{KeyA, CmdKey | ControlKey}));
    // ...until a preset is chosen, which wins.
    model.selectPreset(HotKeyRecorderModel::presets()[8]);
    EXPECT_EQ(model.confirmAction(), Confirm::Preset);
    EXPECT_EQ(model.confirmedCombination(), (HotKeyCombination{37, CmdKey | OptionKey}));
}

// Each row sends one press to a recording model. The outcome is either a capture, which ends the
// recording, or no capture, which leaves it running with or without an error.
TEST_F(HotKeyRecorderModelTest, KeyPressesWhileRecording)
{
    const QString none = HotKeyRecorderModel::noModifierError();
    const QString shift = HotKeyRecorderModel::shiftOnlyError();
    const struct {
        const char* label;
        int key;
        Qt::KeyboardModifiers modifiers;
        // The keysym may differ from the plain key: "!" with Shift and the keypad's 1 must both
        // come out as key code 18, the key of the digit 1.
        quint32 keysym;
        // The masks written in hex add up from the Carbon modifier bits: 0x900 is Command 0x100
        // plus Option 0x800, and 0x1200 is Control 0x1000 plus Shift 0x200.
        std::optional<HotKeyCombination> captured; // none: still recording
        // Empty after a capture, and also when a modifier key itself goes down, as that may be the
        // start of a combination.
        QString error;
    } cases[] = {
        {"command option K", Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, XK_k, HotKeyCombination{40, 0x900}, ""},
        {"control shift F1", Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier, XK_F1, HotKeyCombination{122, 0x1200}, ""},
        {"shifted symbol names its key", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, XK_exclam,
         HotKeyCombination{18, ControlKey | ShiftKey}, ""},
        {"escape with a modifier", Qt::Key_Escape, Qt::AltModifier, XK_Escape, HotKeyCombination{53, OptionKey}, ""},
        {"keypad digit: the keypad flag is no modifier", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, XK_KP_1,
         HotKeyCombination{18, ControlKey}, ""},
        {"a key without a modifier", Qt::Key_K, Qt::NoModifier, XK_k, std::nullopt, none},
        {"escape alone", Qt::Key_Escape, Qt::NoModifier, XK_Escape, std::nullopt, none},
        {"keypad key alone", Qt::Key_5, Qt::KeypadModifier, XK_KP_5, std::nullopt, none},
        {"shift alone", Qt::Key_B, Qt::ShiftModifier, XK_B, std::nullopt, shift},
        {"shift down", Qt::Key_Shift, Qt::ShiftModifier, XK_Shift_L, std::nullopt, ""},
        {"super down", Qt::Key_Super_L, Qt::MetaModifier, XK_Super_L, std::nullopt, ""},
        {"control down", Qt::Key_Control, Qt::ControlModifier, XK_Control_L, std::nullopt, ""},
        {"alt gr down", Qt::Key_AltGr, Qt::GroupSwitchModifier, XK_ISO_Level3_Shift, std::nullopt, ""},
        {"a key outside the table", Qt::Key_Print, Qt::ControlModifier, XK_Print, std::nullopt,
         HotKeyRecorderModel::unknownKeyError()},
    };
    for (const auto& c : cases) {
        // A new model for each row keeps an error or a capture from reaching the next one. A row
        // that is still recording ends with its model.
        HotKeyRecorderModel model(hotKeys.get());
        model.startRecording();
        EXPECT_TRUE(model.handleKeyPress(press(c.key, c.modifiers, c.keysym))) << c.label;
        EXPECT_EQ(model.recorded(), c.captured) << c.label;
        // Recording and the event filter go together: both end with a capture and both stay after
        // a refused key.
        EXPECT_EQ(model.isRecording(), !c.captured) << c.label;
        EXPECT_EQ(model.isFilterInstalled(), !c.captured) << c.label;
        EXPECT_EQ(model.errorMessage(), c.error) << c.label;
    }
}

TEST_F(HotKeyRecorderModelTest, AnErrorLastsUntilAKeyWithAModifier)
{
    HotKeyRecorderModel model(hotKeys.get());
    model.selectPreset(HotKeyRecorderModel::presets().front());
    model.startRecording();
    model.handleKeyPress(press(Qt::Key_K, Qt::NoModifier, XK_k));
    EXPECT_EQ(model.errorMessage(), HotKeyRecorderModel::noModifierError());
    EXPECT_TRUE(model.isRecording());
    model.handleKeyPress(press(Qt::Key_Shift, Qt::ShiftModifier, XK_Shift_L)); // changes nothing
    EXPECT_EQ(model.errorMessage(), HotKeyRecorderModel::noModifierError());
    // The recording is still on after the refused K, so the same key with Meta is captured without
    // a new start.
    model.handleKeyPress(press(Qt::Key_K, Qt::MetaModifier, XK_k));
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_EQ(model.recorded(), (HotKeyCombination{40, CmdKey}));
    EXPECT_EQ(model.confirmAction(), Confirm::Custom);

    // A new recording starts clean; so does a preset after an error.
    model.startRecording();
    EXPECT_FALSE(model.recorded());
    model.handleKeyPress(press(Qt::Key_B, Qt::ShiftModifier, XK_B));
    EXPECT_FALSE(model.errorMessage().isEmpty());
    model.stopRecording();
    model.selectPreset(HotKeyRecorderModel::presets()[1]);
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

TEST_F(HotKeyRecorderModelTest, TheFilterTakesKeysOnlyWhileRecordingAndThePausesBalance)
{
    QLineEdit field;
    field.show();
    // Clears the field first, so the result tells about this one key: "k" if the field got it,
    // empty if something took it.
    auto typeInto = [&] {
        field.clear();
        QTest::keyClick(&field, Qt::Key_K, Qt::NoModifier);
        return field.text();
    };
    // Declared outside the loop because the model that made the capture is gone by the time it is
    // checked.
    HotKeyCombination captured;

    for (const char* way : {"cancelled", "captured", "destroyed", "twice started, once stopped"}) {
        SCOPED_TRACE(way);
        // A pause left over from the previous way would show here.
        ASSERT_FALSE(hotKeys->isPaused());
        auto model = std::make_unique<HotKeyRecorderModel>(hotKeys.get());
        EXPECT_FALSE(model->isFilterInstalled());
        EXPECT_EQ(typeInto(), "k");
        model->startRecording();
        // Pauses are counted, so a second start must not add one: the single stop below has to
        // release everything.
        if (QLatin1String(way) == "twice started, once stopped")
            model->startRecording();
        EXPECT_TRUE(model->isFilterInstalled());
        EXPECT_TRUE(hotKeys->isPaused());
        EXPECT_TRUE(service->isSuspended());
        // The field never sees the key: the recorder takes it.
        EXPECT_EQ(typeInto(), "");
        if (QLatin1String(way) == "captured") {
            // The plain K typed before was refused for want of a modifier, so the recording is
            // still on. This press carries no keysym, and J must be found from the Qt key alone.
            QTest::keyClick(&field, Qt::Key_J, Qt::MetaModifier | Qt::AltModifier);
            ASSERT_TRUE(model->recorded());
            captured = *model->recorded();
        } else if (QLatin1String(way) == "destroyed") {
            // Destroying the model during a recording must remove the filter and resume the hot
            // keys without a call to stopRecording().
            model.reset();
        } else {
            model->stopRecording();
        }
        if (model)
            EXPECT_FALSE(model->isFilterInstalled());
        EXPECT_FALSE(hotKeys->isPaused());
        EXPECT_FALSE(service->isSuspended());
        EXPECT_EQ(typeInto(), "k");
        // Stopping again changes nothing.
        if (model)
            model->stopRecording();
        EXPECT_FALSE(hotKeys->isPaused());
    }
    EXPECT_EQ(captured, (HotKeyCombination{38, CmdKey | OptionKey}));

    // Someone else's pause outlasts the recording.
    hotKeys->pauseAllHotKeys();
    {
        // The model adds its own pause to the one above and gives back just that one at the end of
        // the block.
        HotKeyRecorderModel model(hotKeys.get());
        model.startRecording();
    }
    EXPECT_TRUE(hotKeys->isPaused());
    // This matches pauseAllHotKeys() above. With the count back at zero the service runs again.
    hotKeys->resumeAllHotKeys();
    EXPECT_FALSE(service->isSuspended());
}
