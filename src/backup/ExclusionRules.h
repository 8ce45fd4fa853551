#pragma once

#include "backup/BackupConfiguration.h"

#include <QString>
#include <QStringList>

namespace wisp {

// What a project's configuration leaves out of its archives. Two rule sets:
//  - pattern rules, tested against paths relative to the project folder
//    ("/src/main.c") at every depth; they decide only the archive's layout;
//  - name rules, tested against an item's name at depths one and two of the
//    filtered layout; they decide what that archive holds (deeper items are
//    kept whole).
// Thread-safe: a value, read-only after construction.
class ExclusionRules {
public:
    explicit ExclusionRules(const BackupConfiguration& config);

    // The patterns in force, in order: "*.DS_Store", "__MACOSX", ".git/*",
    // "node_modules/*", ".vscode/*", ".idea/*", "*.log", "*.tmp", "*.cache"
    // (each when its switch is on), then the custom entries unchanged.
    static QStringList patterns(const BackupConfiguration& config);
    // One path against one pattern (the nine built-in patterns by their
    // fixed tests, anything else as a custom pattern).
    static bool matchesPattern(const QString& path, const QString& pattern);
    // The name rules for one item name (switches, custom patterns, then the
    // hidden-name rule unless hidden files are wanted).
    static bool excludesName(const QString& name, const BackupConfiguration& config);

    const QStringList& patterns() const { return m_patterns; }
    bool anyPatternMatches(const QString& relativePath) const;
    bool excludesName(const QString& name) const { return excludesName(name, m_config); }

    // Walks the tree under `root` (links not followed, hidden items visited)
    // and reports whether any item's path matches a pattern; stops at the
    // first match. False for an empty pattern list or an unreadable root.
    bool treeHasPatternMatch(const QString& root) const;

    // Whether the filtered layout keeps an item, by its path relative to the
    // project folder without a leading "/" ("src/app/x.c"): the name rules
    // at depths one and two, everything deeper kept.
    bool keepsInFilteredLayout(const QString& relativePath) const;

private:
    BackupConfiguration m_config;
    QStringList m_patterns;
};

} // namespace wisp
