// label: polish
// Hot keys spelled out the way this desktop names keys ("Super+Alt+S"), in
// the interface language, as the tooltip and accessible name of every badge
// that shows a combination as glyphs.
#include "ui/common/HotKeyText.h"

#include "backup/BackupConfiguration.h"
#include "platform/CarbonKeyMap.h"
#include "store/LanguageManager.h"
#include "ui/common/Pill.h"
#include "ui/dashboard/TodayProjectMiniCard.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/projects/ProjectRowView.h"
#include "ui/settings/ProjectShortcutRow.h"
#include "ui/settings/ShortcutRowModel.h"

#include "support/ViewTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::CarbonKeyMap;

namespace {

// Compares the spelled-out form of key combinations with the expected text per language, then
// checks that the widgets showing a combination as glyphs carry that form as tooltip and
// accessible name. Both tests switch the shared interface language, so the fixture puts English
// back after each one, even when an assertion ends the test early.
class HotKeyTextTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageManager::shared().setLanguage(QStringLiteral("English")); }
};

TEST_F(HotKeyTextTest, SpellsACombinationInTheInterfaceLanguage)
{
    // Modifiers come out in the fixed order Super, Alt, Ctrl, Shift, whatever order the flags are
    // combined in: OptionKey | ControlKey gives "Alt+Ctrl". Names of modifiers and special keys
    // are translated, as in "Strg+Umschalt", while letters stay as they are. In "Super+-" the plus
    // is the separator and the minus is the key.
    const struct {
        const char* language;
        quint16 keyCode;
        quint32 modifiers;
        const char* spelled;
    } cases[] = {
        {"English", 1, CmdKey | OptionKey, "Super+Alt+S"},
        {"English", 18, CmdKey | ShiftKey, "Super+Shift+1"},
        {"English", KeyA, CmdKey | OptionKey | ControlKey | ShiftKey, "Super+Alt+Ctrl+Shift+A"},
        {"English", 122, ControlKey | ShiftKey, "Ctrl+Shift+F1"},
        {"English", KeySpace, OptionKey | ControlKey, "Alt+Ctrl+Space"},
        {"English", KeyDelete, CmdKey, "Super+Backspace"},
        {"English", 123, OptionKey, "Alt+Left"},
        {"English", 27, CmdKey, "Super+-"},
        {"English", 76, CmdKey, "Super+Key76"}, // a code outside the key table keeps its stored name
        {"Deutsch", 1, ControlKey | ShiftKey, "Strg+Umschalt+S"},
        {"Deutsch", KeySpace, CmdKey, "Super+Leertaste"},
        {"Français", KeyReturn, ControlKey | ShiftKey, "Ctrl+Maj+Entrée"},
        {"中文 (简体)", KeyReturn, CmdKey, "Super+回车"},
    };
    for (const auto& c : cases) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(c.language));
        EXPECT_EQ(HotKeyText::spelled(c.keyCode, c.modifiers), QString::fromUtf8(c.spelled)) << c.language;
    }
}

// Every place that shows a project's combination as glyphs: the rows of the
// Projects tab and the keyboard-shortcuts page, the project card and the
// dashboard's mini card.
TEST_F(HotKeyTextTest, EveryBadgeCarriesTheSpelledOutCombination)
{
    // Set before the views are built, so they are created under this language. German leaves
    // "Super" and "Alt" unchanged, so the expected text looks the same as in English.
    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    auto project = std::make_shared<Project>();
    project->id = QUuid::createUuid();
    project->name = QStringLiteral("Shop");
    project->path = QStringLiteral("/home/dana/shop");
    project->isActive = true;
    BackupConfiguration config;
    config.hotKeyEnabled = true;
    config.hotKeyKeyCode = 1;
    config.hotKeyModifiers = CmdKey | OptionKey;
    // Stores the configuration in the project, which is where the views below get the combination
    // from; it has to happen before they are constructed.
    setBackupConfiguration(*project, config);

    test::ViewTestEnvironment environment;
    const std::unique_ptr<QWidget> views[] = {
        std::make_unique<ProjectRowView>(project, environment.env, [] {}),
        std::make_unique<ProjectCardView>(project, environment.env),
        std::make_unique<TodayProjectMiniCard>(project, std::nullopt, false),
        std::make_unique<ProjectShortcutRow>(
            ShortcutRowModel(*project, HotKeyManager::RegistrationState::Registered)),
    };
    for (const auto& view : views) {
        const QList<Pill*> badges = view->findChildren<Pill*>();
        // Looks for the badge by its glyphs, because a view may contain other pills too.
        const auto badge = std::find_if(badges.begin(), badges.end(),
                                        [](Pill* pill) { return pill->text() == QString::fromUtf8("⌘⌥S"); });
        // Stops before the iterator is dereferenced if no badge matched; the class name tells
        // which view lacks it.
        ASSERT_NE(badge, badges.end()) << view->metaObject()->className();
        EXPECT_EQ((*badge)->toolTip(), QStringLiteral("Super+Alt+S")) << view->metaObject()->className();
        EXPECT_EQ((*badge)->accessibleName(), QStringLiteral("Super+Alt+S")) << view->metaObject()->className();
    }

    // Refused: the tooltip says why, after the combination.
    ProjectShortcutRow refused(ShortcutRowModel(*project, HotKeyManager::RegistrationState::Refused));
    Pill* badge = refused.findChild<Pill*>(QStringLiteral("hotKeyBadge"));
    ASSERT_NE(badge, nullptr);
    // The line break after the combination shows that a reason follows it, without tying the test
    // to the reason's wording.
    EXPECT_TRUE(badge->toolTip().startsWith(QStringLiteral("Super+Alt+S\n"))) << badge->toolTip().toStdString();
    // The accessible name stays the bare combination, so the refusal appears in the tooltip only.
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("Super+Alt+S"));
}

} // namespace
