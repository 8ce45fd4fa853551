/*
 * Decides which items a backup leaves out, by two routes that share one pattern matcher. The
 * constructor turns the configuration's switches and custom entries into a pattern list, which the
 * tree walk tests against whole paths until one matches. The name route reads the switches
 * directly and passes only the custom entries to the matcher, with a bare name in place of a path.
 * A new built-in exclusion therefore has to be added to the pattern list, the matcher and the name
 * test alike.
 */
#include "backup/ExclusionRules.h"

#include "util/FileNameBytes.h"

#include <cstring>
#include <fts.h>

namespace wisp {

namespace {

QString lastPathComponent(const QString& path)
{
    // The file-path rule: trailing slashes do not count; "/" stays "/".
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

bool matchesFolderPattern(const QString& path, QLatin1String folder)
{
    // The slashes make this match whole components only: for ".git", "/lib/.git/config" and
    // ".git/config" match, but "/.gitignore" does not. A path that ends at the folder itself,
    // "/.git", does not match either; the items below it do.
    const QString inner = QLatin1Char('/') + folder + QLatin1Char('/');
    return path.contains(inner) || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

ExclusionRules::ExclusionRules(const BackupConfiguration& config) : m_config(config), m_patterns(patterns(config)) {}

QStringList ExclusionRules::patterns(const BackupConfiguration& config)
{
    QStringList list;
    if (config.excludeDSStore)
        list << QStringLiteral("*.DS_Store");
    if (config.excludeMACOSX)
        list << QStringLiteral("__MACOSX");
    if (config.excludeGit)
        list << QStringLiteral(".git/*");
    if (config.excludeNodeModules)
        list << QStringLiteral("node_modules/*");
    if (config.excludeVSCode)
        list << QStringLiteral(".vscode/*");
    if (config.excludeIdea)
        list << QStringLiteral(".idea/*");
    if (config.excludeLogs)
        list << QStringLiteral("*.log");
    if (config.excludeTmpFiles)
        list << QStringLiteral("*.tmp") << QStringLiteral("*.cache");
    list << config.customExclusions;
    return list;
}

bool ExclusionRules::matchesPattern(const QString& path, const QString& pattern)
{
    // The built-in patterns by their exact text.
    if (pattern == QLatin1String("*.DS_Store"))
        return path.endsWith(QLatin1String(".DS_Store"));
    if (pattern == QLatin1String("__MACOSX"))
        return matchesFolderPattern(path, QLatin1String("__MACOSX"));
    if (pattern == QLatin1String(".git/*"))
        return matchesFolderPattern(path, QLatin1String(".git"));
    if (pattern == QLatin1String("node_modules/*"))
        return matchesFolderPattern(path, QLatin1String("node_modules"));
    if (pattern == QLatin1String(".vscode/*"))
        return matchesFolderPattern(path, QLatin1String(".vscode"));
    if (pattern == QLatin1String(".idea/*"))
        return matchesFolderPattern(path, QLatin1String(".idea"));
    // Dropping the star leaves the suffix, so "*.log" tests for ".log".
    if (pattern == QLatin1String("*.log") || pattern == QLatin1String("*.tmp") ||
        pattern == QLatin1String("*.cache"))
        return path.endsWith(QStringView(pattern).mid(1));

    // Custom patterns: only the first and the last character are wildcards.
    const bool leading = pattern.startsWith(QLatin1Char('*'));
    const bool trailing = pattern.endsWith(QLatin1Char('*'));
    if (leading && trailing) {
        // A lone "*" both starts and ends with the star, so it arrives here too; "*" and "**"
        // match nothing rather than everything.
        if (pattern.size() <= 2)
            return false;
        // "*build*" looks for "build" anywhere in the path. Stars further inside are plain
        // characters: "*a*b*" looks for the text "a*b".
        return path.contains(QStringView(pattern).mid(1, pattern.size() - 2));
    }
    if (leading)
        return path.endsWith(QStringView(pattern).mid(1));
    if (trailing) {
        const QStringView prefix = QStringView(pattern).left(pattern.size() - 1);
        // The prefix may begin any component, not just the first: "build*" matches
        // "/src/build-x/main.c" through "/build".
        return path.contains(QLatin1Char('/') + prefix.toString()) || path.startsWith(prefix);
    }
    if (pattern.contains(QLatin1Char('*')))
        return false;
    // With a slash the whole path must be equal, including any leading slash; without one, only
    // the last component is compared.
    if (pattern.contains(QLatin1Char('/')))
        return path == pattern;
    return lastPathComponent(path) == pattern;
}

bool ExclusionRules::excludesName(const QString& name, const BackupConfiguration& config)
{
    if (config.excludeDSStore && name == QLatin1String(".DS_Store"))
        return true;
    if (config.excludeMACOSX && name == QLatin1String("__MACOSX"))
        return true;
    if (config.excludeGit && name == QLatin1String(".git"))
        return true;
    if (config.excludeNodeModules && name == QLatin1String("node_modules"))
        return true;
    if (config.excludeVSCode && name == QLatin1String(".vscode"))
        return true;
    if (config.excludeIdea && name == QLatin1String(".idea"))
        return true;
    if (config.excludeLogs && name.endsWith(QLatin1String(".log")))
        return true;
    if (config.excludeTmpFiles && (name.endsWith(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".cache"))))
        return true;
    for (const QString& pattern : config.customExclusions) {
        if (matchesPattern(name, pattern))
            return true;
    }
    // Reached only when no switch or custom pattern matched, so including hidden files does not
    // bring back a name excluded above.
    return !config.includeHiddenFiles && name.startsWith(QLatin1Char('.'));
}

bool ExclusionRules::anyPatternMatches(const QString& relativePath) const
{
    for (const QString& pattern : m_patterns) {
        if (matchesPattern(relativePath, pattern))
            return true;
    }
    return false;
}

bool ExclusionRules::treeHasPatternMatch(const QString& root) const
{
    if (m_patterns.isEmpty())
        return false;
    QByteArray rootBytes = fileNameBytes(root);
    // Trailing slashes are cut so that the text after the root's length starts with "/" for every
    // root but "/" itself.
    while (rootBytes.size() > 1 && rootBytes.endsWith('/'))
        rootBytes.chop(1);
    char* roots[] = {rootBytes.data(), nullptr};
    // FTS_NOCHDIR keeps fts from changing the working directory of the whole process. FTS_NOSTAT
    // skips reading file details, as only paths are needed here.
    FTS* tree = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_NOSTAT, nullptr);
    if (!tree)
        return false;
    bool found = false;
    const size_t rootLength = std::strlen(rootBytes.constData());
    while (FTSENT* entry = ::fts_read(tree)) {
        // Level 0 is the root itself, and FTS_DP is the second visit to a directory after its
        // contents, already tested on the way in.
        if (entry->fts_level == 0 || entry->fts_info == FTS_DP)
            continue;
        // Relative to the project folder, with a leading "/": "/src/main.c".
        const char* relative = entry->fts_path + rootLength;
        // For root "/home/me/app", "/home/me/app/src/main.c" leaves "/src/main.c". For root "/"
        // the cut removes the only leading slash, so it is put back.
        const QString path = rootLength == 1 ? QLatin1Char('/') + fileNameText(relative)
                                             : fileNameText(relative);
        if (anyPatternMatches(path)) {
            found = true;
            break;
        }
    }
    ::fts_close(tree);
    return found;
}

bool ExclusionRules::keepsInFilteredLayout(const QString& relativePath) const
{
    const qsizetype first = relativePath.indexOf(QLatin1Char('/'));
    if (first < 0)
        return !excludesName(relativePath);
    const qsizetype second = relativePath.indexOf(QLatin1Char('/'), first + 1);
    // Only the item's own name is tested at depth two: "src/notes.log" is judged by "notes.log",
    // not by "src".
    if (second < 0)
        return !excludesName(relativePath.mid(first + 1));
    return true;
}

} // namespace wisp
