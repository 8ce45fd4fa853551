// label: projects_view
#include "ui/common/ProjectTexts.h"

#include "backup/BackupConfiguration.h"

#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Feeds projects through ProjectTexts::of and compares the display texts with tables of expected
// results, one table for the badges and one for name, version and path. The badge cases start from
// this helper's password-protected configuration, serialised to JSON as a project stores it.
BackupConfiguration protectedWithHotKey(bool hotKeyEnabled, quint16 keyCode)
{
    BackupConfiguration config;
    config.usePassword = true;
    config.password = "secret";
    config.hotKeyEnabled = hotKeyEnabled;
    // Fixed modifiers, so the expected badges differ only in the key: 11 gives "⌘⇧B" and 0 gives
    // "⌘⇧A".
    config.hotKeyModifiers = kHotKeyCommand | kHotKeyShift;
    config.hotKeyKeyCode = keyCode;
    return config;
}

TEST(ProjectTexts, BadgesComeFromAReadableConfigurationOnly)
{
    const QByteArray readable = protectedWithHotKey(true, 11).toJsonData();
    // Key code 0 is a real key, so it must not be taken for "no hot key"; only the switch or
    // missing data removes the badge.
    const struct {
        const char* label;
        std::optional<QByteArray> data;
        bool encrypted;
        std::optional<QString> hotKey;
    } cases[] = {
        {"no configuration", std::nullopt, false, std::nullopt},
        {"password and hot key", readable, true, QString::fromUtf8("⌘⇧B")},
        {"hot key switched off", protectedWithHotKey(false, 11).toJsonData(), true, std::nullopt},
        {"hot key on the A key", protectedWithHotKey(true, 0).toJsonData(), true, QString::fromUtf8("⌘⇧A")},
        // Saved with a password, but the stored data no longer reads.
        {"unreadable", readable.left(readable.size() / 2), false, std::nullopt},
    };
    for (const auto& c : cases) {
        Project project;
        project.name = "Shop";
        // Assigned as raw bytes, which lets a case hold JSON cut in half.
        project.backupConfigData = c.data;
        const ProjectTexts texts = ProjectTexts::of(project);
        EXPECT_EQ(texts.encrypted, c.encrypted) << c.label;
        EXPECT_EQ(texts.hotKey, c.hotKey) << c.label;
    }
}

TEST(ProjectTexts, NameVersionAndPathFallBack)
{
    // A missing version stays empty, whereas a missing name or path becomes a plain string. For "
    // V2.0 " the spaces and the capital V go and a small v is put in front, giving "v2.0"; "1.2"
    // simply becomes "v1.2".
    const struct {
        std::optional<QString> name;
        std::optional<QString> version;
        std::optional<QString> path;
        QString shownName;
        std::optional<QString> shownVersion;
        QString shownPath;
    } cases[] = {
        {"Shop", "1.2", "/home/u/shop", "Shop", "v1.2", "/home/u/shop"},
        {std::nullopt, std::nullopt, std::nullopt, "Unknown Project", std::nullopt, ""},
        {"Shop", "  ", "/p", "Shop", std::nullopt, "/p"},      // white space only: no version
        {"Shop", " V2.0 ", "/p", "Shop", "v2.0", "/p"},       // shown without its own "v"
    };
    for (const auto& c : cases) {
        Project project;
        project.name = c.name;
        project.version = c.version;
        project.path = c.path;
        const ProjectTexts texts = ProjectTexts::of(project);
        EXPECT_EQ(texts.name, c.shownName);
        // value_or() keeps the message usable for the case without a version, where value() would
        // throw.
        EXPECT_EQ(texts.version, c.shownVersion) << c.version.value_or("(none)").toStdString();
        EXPECT_EQ(texts.path, c.shownPath);
    }
}

} // namespace
