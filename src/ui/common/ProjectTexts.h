#pragma once

#include "store/Entities.h"

#include <QString>

#include <optional>

namespace wisp {

// What a project card or row shows of a project, in the interface language.
// Hot key and encryption come from a readable stored configuration only: an
// unreadable one shows neither, whatever it was saved with.
struct ProjectTexts {
    QString name;                   // the name, or "project_unknown"'s text
    std::optional<QString> version; // "project_version" with the display version; none without one
    QString path;                   // the folder ("" when none)
    std::optional<QString> hotKey;  // "⌘⇧B"; none unless enabled with a key
    std::optional<QString> hotKeySpelled; // "Super+Shift+B", set with hotKey (HotKeyText::describe)
    bool encrypted = false;         // archives are password-protected

    static ProjectTexts of(const Project& project);
};

} // namespace wisp
