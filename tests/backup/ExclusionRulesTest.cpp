// label: backup
#include "backup/BackupManager.h"
#include "backup/ExclusionRules.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks what a backup leaves out: the pattern list built from a configuration, the match of one
// path against one pattern, the decision on one name, and the layout chosen for a whole tree on
// disk. The rows for names and trees start from a default BackupConfiguration that their configure
// function may change. allOff() gives the opposite start, with the eight built-in switches off, so
// that just the custom patterns are left to match. The name rules and the pattern scan can
// disagree about the same file: .env is left out by name but is not a pattern match.
BackupConfiguration allOff()
{
    BackupConfiguration c;
    c.excludeDSStore = c.excludeMACOSX = c.excludeGit = c.excludeNodeModules = false;
    c.excludeVSCode = c.excludeIdea = c.excludeLogs = c.excludeTmpFiles = false;
    return c;
}

TEST(ExclusionRules, PatternListFollowsTheSwitchesInOrder)
{
    // Eight switches give nine patterns, because excludeTmpFiles adds both *.tmp and *.cache.
    EXPECT_EQ(ExclusionRules::patterns(BackupConfiguration{}),
              (QStringList{"*.DS_Store", "__MACOSX", ".git/*", "node_modules/*", ".vscode/*", ".idea/*", "*.log",
                           "*.tmp", "*.cache"}));
    BackupConfiguration c = allOff();
    c.includeHiddenFiles = true;
    EXPECT_TRUE(ExclusionRules::patterns(c).isEmpty());
    c.excludeTmpFiles = true;
    // Custom entries follow the built-in ones exactly as given. The empty entry and the second
    // dist are kept, so code that uses the list must cope with both.
    c.customExclusions = {"dist", "", "dist"};
    EXPECT_EQ(ExclusionRules::patterns(c), (QStringList{"*.tmp", "*.cache", "dist", "", "dist"}));
}

struct PatternCase {
    const char* path;
    const char* pattern;
    bool matches;
};

// GoogleTest finds this overload by the argument's type and prints the row with it; without it the
// struct would be shown as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << c.path << " ~ " << c.pattern;
}

class PatternTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTable, Matches)
{
    const PatternCase& c = GetParam();
    EXPECT_EQ(BackupManager::matchesExclusionPattern(QString::fromUtf8(c.path), QString::fromUtf8(c.pattern)),
              c.matches)
        << c.path << " vs " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    BuiltInAndCustom, PatternTable,
    ::testing::Values(
        // built-in folder patterns match what is inside, at any depth, not the folder itself
        PatternCase{"/.git/HEAD", ".git/*", true}, PatternCase{"/.git", ".git/*", false},
        PatternCase{".git/config", ".git/*", true}, PatternCase{"/src/.git/x", ".git/*", true},
        PatternCase{"/my.git/x", ".git/*", false}, PatternCase{"/a/node_modules/b", "node_modules/*", true},
        PatternCase{"/__MACOSX/a", "__MACOSX", true}, PatternCase{"/__MACOSX", "__MACOSX", false},
        PatternCase{"/.vscode/settings.json", ".vscode/*", true}, PatternCase{"/.idea/x", ".idea/*", true},
        // suffix patterns, case-sensitive
        PatternCase{"/docs/img/.DS_Store", "*.DS_Store", true}, PatternCase{"/.DS_STORE", "*.DS_Store", false},
        PatternCase{"/a/debug.log", "*.log", true}, PatternCase{"/debug.LOG", "*.log", false},
        PatternCase{"/b.cache", "*.cache", true}, PatternCase{"/a.tmp", "*.tmp", true},
        // custom: *core*
        PatternCase{"/my_secret_notes.txt", "*secret*", true}, PatternCase{"/x", "*", false},
        PatternCase{"/x", "**", false},
        // custom: *suffix
        PatternCase{"/a/b.bak", "*.bak", true}, PatternCase{"/a/b.bak2", "*.bak", false},
        // custom: prefix*
        PatternCase{"/app/build/out.o", "build/*", true}, PatternCase{"build/out.o", "build/*", true},
        PatternCase{"/build", "build/*", false}, PatternCase{"/rebuild/x", "build/*", false},
        // custom: star elsewhere matches nothing
        PatternCase{"/ab", "a*b", false}, PatternCase{"/a*b", "a*b", false},
        // custom: exact path
        PatternCase{"/src/gen.c", "/src/gen.c", true}, PatternCase{"/x/src/gen.c", "src/gen.c", false},
        // custom: last component
        PatternCase{"/dist", "dist", true}, PatternCase{"/src/app/dist", "dist", true},
        PatternCase{"/dist/x", "dist", false}, PatternCase{"/x", "", false},
        // a custom entry with a built-in's text takes the built-in test
        PatternCase{"__MACOSX", "__MACOSX", false}));

struct NameCase {
    const char* label;
    const char* name;
    // May be empty, which leaves the default configuration. The test checks for that first,
    // because calling an empty std::function throws.
    std::function<void(BackupConfiguration&)> configure;
    bool excluded;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class NameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTable, Decides)
{
    const NameCase& c = GetParam();
    BackupConfiguration config;
    if (c.configure)
        c.configure(config);
    // The folders in front have plain names, so the last component is what decides.
    EXPECT_EQ(BackupManager::shouldExcludeItem(QStringLiteral("/some/where/") + QString::fromUtf8(c.name), config),
              c.excluded)
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    NameRules, NameTable,
    ::testing::Values(
        NameCase{"git by switch", ".git", {}, true},
        NameCase{"git by hidden rule", ".git", [](BackupConfiguration& c) { c.excludeGit = false; }, true},
        NameCase{"git kept", ".git", [](BackupConfiguration& c) { c.excludeGit = false; c.includeHiddenFiles = true; }, false},
        NameCase{"env with hidden on", ".env", [](BackupConfiguration& c) { c.includeHiddenFiles = true; }, false},
        NameCase{"env with hidden off", ".env", {}, true},
        NameCase{"DS_Store with hidden on", ".DS_Store", [](BackupConfiguration& c) { c.includeHiddenFiles = true; }, true},
        NameCase{"tmp", "a.tmp", {}, true}, NameCase{"cache", "b.cache", {}, true},
        NameCase{"LOG capitals", "debug.LOG", {}, false},
        NameCase{"node_modules", "node_modules", {}, true},
        NameCase{"secret", "my_secret_notes.txt", [](BackupConfiguration& c) { c.customExclusions = {"*secret*"}; }, true},
        NameCase{"build/* never on a name", "build", [](BackupConfiguration& c) { c.customExclusions = {"build/*"}; }, false},
        NameCase{"__MACOSX custom only", "__MACOSX",
                 [](BackupConfiguration& c) { c.excludeMACOSX = false; c.customExclusions = {"__MACOSX"}; }, false},
        NameCase{"dist", "dist", [](BackupConfiguration& c) { c.customExclusions = {"dist"}; }, true},
        NameCase{"plain file", "main.c", {}, false}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // GoogleTest allows only letters, digits and underscores here, and the names in one suite
        // must differ. "git by switch" becomes git_by_switch; two labels that differ only in
        // punctuation would collide.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A relative path that ends in a slash makes an empty folder; any other makes its parent folders
// and then a one-byte file. A failed ASSERT_TRUE leaves only this function, not the calling test.
void touch(const QString& root, const QString& relative)
{
    const QString path = root + QLatin1Char('/') + relative;
    if (relative.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(writeFile(path, "x"));
}

// Which layout a tree gets: the pattern scan at every depth decides, not
// whether the name rules leave anything out.
struct LayoutCase {
    const char* label;
    QStringList files;
    std::function<void(BackupConfiguration&)> configure;
    // The expected answer of treeHasPatternMatch(): true when at least one path in the tree
    // matches a pattern.
    bool relative;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.label;
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, ScanDecides)
{
    const LayoutCase& c = GetParam();
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("proj"));
    for (const QString& f : c.files)
        touch(root, f);
    BackupConfiguration config;
    if (c.configure)
        c.configure(config);
    EXPECT_EQ(ExclusionRules(config).treeHasPatternMatch(root), c.relative) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTable,
    ::testing::Values(
        LayoutCase{"plain tree", {"src/main.c", "README"}, {}, false},
        LayoutCase{"hidden file alone switches nothing", {"src/main.c", ".env"}, {}, false},
        LayoutCase{"git folder", {".git/HEAD", "a.c"}, {}, true},
        LayoutCase{"empty git folder matches nothing", {".git/", "a.c"}, {}, false},
        LayoutCase{"deep DS_Store", {"a/b/c/d/.DS_Store"}, {}, true},
        LayoutCase{"deep log", {"a/b/c/d/e.log"}, {}, true},
        LayoutCase{"switches off", {".git/HEAD", "x.log"}, [](BackupConfiguration& c) { c = allOff(); }, false},
        LayoutCase{"deep custom folder pattern", {"app/build/out.o"},
                   [](BackupConfiguration& c) { c = allOff(); c.customExclusions = {"build/*"}; }, true},
        LayoutCase{"exact custom path", {"src/gen.c"},
                   [](BackupConfiguration& c) { c = allOff(); c.customExclusions = {"/src/gen.c"}; }, true},
        LayoutCase{"empty tree", {}, {}, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ExclusionRules, ScanDoesNotFollowLinksOutOfTheTree)
{
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    touch(outside, QStringLiteral(".git/HEAD"));
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("proj"));
    touch(root, QStringLiteral("a.c"));
    // If the scan of root followed this link it would find .git/HEAD, which would match but lies
    // outside the tree.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked")));
    EXPECT_FALSE(ExclusionRules(BackupConfiguration{}).treeHasPatternMatch(root));
}

// The depth is the number of components in the relative path. docs/.DS_Store has two and is
// dropped; docs/img/.DS_Store has three and is kept, although the same name is excluded higher up.
// dist behaves the same way at src/dist and src/app/dist.
TEST(ExclusionRules, FilteredLayoutAppliesNameRulesAtDepthsOneAndTwoOnly)
{
    BackupConfiguration config;
    config.customExclusions = {"dist"};
    const ExclusionRules rules(config);
    EXPECT_FALSE(rules.keepsInFilteredLayout(QStringLiteral(".git")));
    EXPECT_FALSE(rules.keepsInFilteredLayout(QStringLiteral(".env")));
    EXPECT_FALSE(rules.keepsInFilteredLayout(QStringLiteral("dist")));
    EXPECT_TRUE(rules.keepsInFilteredLayout(QStringLiteral("docs")));
    EXPECT_FALSE(rules.keepsInFilteredLayout(QStringLiteral("docs/.DS_Store")));
    EXPECT_FALSE(rules.keepsInFilteredLayout(QStringLiteral("src/dist")));
    EXPECT_TRUE(rules.keepsInFilteredLayout(QStringLiteral("docs/img/.DS_Store")));
    EXPECT_TRUE(rules.keepsInFilteredLayout(QStringLiteral("src/app/dist")));
    EXPECT_TRUE(rules.keepsInFilteredLayout(QStringLiteral("src/app/node_modules")));
}

} // namespace
