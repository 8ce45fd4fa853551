// label: hotkey_view
// A project's row on the keyboard-shortcuts page: what it shows and what a
// change of its hot key stores.
#include "ui/settings/ShortcutRowModel.h"

#include "platform/CarbonKeyMap.h"
#include "store/DataManager.h"

#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;
using State = HotKeyManager::RegistrationState;

namespace {

// Settings a hot-key change must never lose.
BackupConfiguration customised(bool enabled, quint16 keyCode, quint64 modifiers)
{
    BackupConfiguration c;
    c.destinationPath = QStringLiteral("/media/usb/backups");
    c.usePassword = true;
    c.password = QStringLiteral("s3cret");
    c.customExclusions = {QStringLiteral("*.bin")};
    // The key code and modifiers are filled in even when enabled is false. That is a row that is
    // switched off but still remembers its combination.
    c.hotKeyEnabled = enabled;
    c.hotKeyKeyCode = keyCode;
    c.hotKeyModifiers = modifiers;
    return c;
}

// No data means that the project has no stored configuration, which the row treats as the
// defaults. That differs from data that is present but cannot be read, where the row offers no
// change at all.
Project project(std::optional<QByteArray> data, bool active = true)
{
    Project p;
    p.name = QStringLiteral("Shop");
    p.path = QStringLiteral("/home/u/shop");
    p.isActive = active;
    p.backupConfigData = std::move(data);
    return p;
}

// JSON cut off in the middle of a key, so it does not parse. It begins with an enabled hot key,
// which makes sure that the row does not pick up the readable part.
const QByteArray kUnreadable = QByteArrayLiteral("{\"hotKeyEnabled\": true, \"namingPat");

} // namespace

TEST(ShortcutRowModel, ShowsTheCombinationAndTheSwitchFromTheStoredConfiguration)
{
    // In hotKey, nullopt means that the row shows no combination. For example, key code 40 with
    // Command and Option reads "⌘⌥K" while the switch is on; with the switch off, or with no
    // modifier, nothing is shown.
    const struct {
        const char* label;
        std::optional<QByteArray> data;
        bool active;
        std::optional<QString> hotKey;
        bool switchOn, switchEnabled, setEnabled, unreadable;
    } cases[] = {
        {"absent", std::nullopt, true, std::nullopt, false, true, true, false},
        {"on with a key", customised(true, 40, CmdKey | OptionKey).toJsonData(), true, "⌘⌥K", true, true, true, false},
        {"on with the A key", customised(true, KeyA, CmdKey | OptionKey).toJsonData(), true, "⌘⌥A", true, true, true, false},
        {"off keeps the key but shows none", customised(false, 40, CmdKey).toJsonData(), true, std::nullopt, false, true, true, false},
        {"on without a modifier", customised(true, 40, 0).toJsonData(), true, std::nullopt, true, true, true, false},
        {"inactive", customised(true, 40, CmdKey).toJsonData(), false, "⌘K", true, false, true, false},
        {"unreadable", kUnreadable, true, std::nullopt, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The registration state is the same for every case, so the differences come from the
        // stored configuration and the active flag alone.
        const ShortcutRowModel model(project(c.data, c.active), State::NotRegistered);
        EXPECT_EQ(model.hotKeyText(), c.hotKey) << c.label;
        EXPECT_EQ(model.switchOn(), c.switchOn) << c.label;
        // The switch and the set button are not tied together: an inactive project locks only the
        // switch, while an unreadable configuration locks both.
        EXPECT_EQ(model.switchEnabled(), c.switchEnabled) << c.label;
        EXPECT_EQ(model.setButtonEnabled(), c.setEnabled) << c.label;
        EXPECT_EQ(model.isUnreadable(), c.unreadable) << c.label;
        // The symbol follows the active flag only, so an active project with unreadable data still
        // has the filled folder.
        EXPECT_EQ(model.folderSymbol(), c.active ? "folder.fill" : "folder") << c.label;
        EXPECT_EQ(model.name(), "Shop");
        EXPECT_EQ(model.path(), "/home/u/shop");
    }
}

TEST(ShortcutRowModel, MarksARefusedCombinationOnlyWhileItIsShown)
{
    // The two projects differ only in the enabled flag. The one that is off shows no combination,
    // so a refused registration has nothing to mark there.
    const Project on = project(customised(true, 40, CmdKey).toJsonData());
    const Project off = project(customised(false, 40, CmdKey).toJsonData());
    EXPECT_TRUE(ShortcutRowModel(on, State::Refused).isRefused());
    EXPECT_FALSE(ShortcutRowModel(on, State::Registered).isRefused());
    EXPECT_FALSE(ShortcutRowModel(off, State::Refused).isRefused());
}

TEST(ShortcutRowModel, ChangesOnlyTheHotKeyFieldsAndNeverWritesOverAnUnreadableConfiguration)
{
    // Absent: the defaults with the row's hot-key fields.
    const ShortcutRowModel absent(project(std::nullopt), State::NotRegistered);
    // The expected value starts from the defaults, and whole configurations are compared, so a
    // change to another compared field would fail the test too.
    BackupConfiguration expected;
    expected.hotKeyEnabled = true;
    EXPECT_EQ(absent.setHotKeyEnabled(true), expected);
    // hotKeyEnabled is still true from above, so this also checks that recording a combination
    // switches the hot key on. The model itself is unchanged by the first call: each result is
    // worked out from the project it was built with.
    expected.hotKeyKeyCode = KeyA;
    expected.hotKeyModifiers = CmdKey | OptionKey;
    EXPECT_EQ(absent.applyRecordedHotKey(KeyA, CmdKey | OptionKey), expected);

    // Readable: switching off keeps the combination; switching on brings it
    // back; a recorded one replaces it and switches on.
    const BackupConfiguration stored = customised(false, 40, CmdKey | OptionKey);
    const ShortcutRowModel readable(project(stored.toJsonData()), State::NotRegistered);
    BackupConfiguration on = stored;
    on.hotKeyEnabled = true;
    EXPECT_EQ(readable.setHotKeyEnabled(true), on);
    const ShortcutRowModel wasOn(project(on.toJsonData()), State::Registered);
    EXPECT_EQ(wasOn.setHotKeyEnabled(false), stored);
    // Built from the switched-on copy although the readable row is stored as off, because
    // recording a combination switches it on. Destination, password and exclusions must come
    // through as they were.
    BackupConfiguration recorded = on;
    recorded.hotKeyKeyCode = 122; // F1
    recorded.hotKeyModifiers = ControlKey | ShiftKey;
    EXPECT_EQ(readable.applyRecordedHotKey(122, ControlKey | ShiftKey), recorded);

    // Unreadable: nothing to write (the defaults would lose destination,
    // password and exclusions).
    const ShortcutRowModel unreadable(project(kUnreadable), State::NotRegistered);
    // Both calls return an empty optional, so the caller has no configuration to hand to store()
    // and the unreadable bytes stay as they are.
    EXPECT_FALSE(unreadable.setHotKeyEnabled(true));
    EXPECT_FALSE(unreadable.applyRecordedHotKey(40, CmdKey));
}

TEST(ShortcutRowModel, StoringKeepsTheVersion)
{
    ViewTestEnvironment views;
    const ProjectPtr withVersion = views.addProject({.name = "Versioned", .version = QStringLiteral("v2.1")});
    const ProjectPtr without = views.addProject({.name = "Plain"});
    for (const ProjectPtr& p : {withVersion, without}) {
        // Copied before store() runs, because p is the same project that store() changes; reading
        // it afterwards would compare the new value with itself.
        const std::optional<QString> version = p->version;
        const auto configuration = ShortcutRowModel(*p, State::NotRegistered).applyRecordedHotKey(40, CmdKey);
        ASSERT_TRUE(configuration);
        ShortcutRowModel::store(views.data(), p, *configuration);
        EXPECT_EQ(p->version, version) << p->name->toStdString();
        // Reads the configuration back from the project, so a store() that kept the version but
        // wrote nothing would fail here.
        EXPECT_EQ(backupConfiguration(*p), configuration);
    }
    // The loop compares each version only with what it was before storing. These two checks make
    // sure that one project really had a version and the other had none.
    EXPECT_EQ(withVersion->version, std::optional<QString>("v2.1"));
    EXPECT_FALSE(without->version);
}
