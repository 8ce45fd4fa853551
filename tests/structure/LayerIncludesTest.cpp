// label: structure
#include "support/LayerRules.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wisp::test;

namespace {

// Covers each kind of row: left and right share layer 1 without leave to include each other, view
// and shell share layer 2 with it, and the "any" row opens left/Value.h to every layer. The later
// heading ends the table, which leaves stray/ without a layer.
const char kFixtureRules[] = R"(# Architecture
## Layers
| layer, low to high | folders | may also include | hooks up |
|---|---|---|---|
| 0 | `base/` | | |
| 1 | `left/`, `right/` | | `Hook` |
| 2 | `view/`, `shell/` | `view/`, `shell/` (each other) | |
| any | | `left/Value.h` | |

## Later tables are no layers
| 0 | `stray/` | | |
)";

} // namespace

TEST(LayerIncludes, ReportsUpwardSiblingAndUnlayeredButNotWhatTheRulesAllow)
{
    const LayerRules rules = LayerRules::fromMarkdown(QString::fromLatin1(kFixtureRules));
    ASSERT_TRUE(rules.problems.isEmpty()) << rules.problems.join('\n').toStdString();

    const QString src = TestEnvironment::makeTempDir("src");
    // Left.cpp gathers includes that must pass: its own folder, a lower layer, a system header, a
    // name without a folder, a commented line and a moc file. View.cpp adds a folder that the
    // table does not know.
    const struct {
        const char* path;
        const char* text;
    } files[] = {
        {"base/Up.h", "#pragma once\n#include \"left/Left.h\"\n"},
        {"base/Shared.cpp", "#include \"left/Value.h\"\n#include \"base/Up.h\"\n"},
        {"left/Left.cpp", "#include \"left/Left.h\"\n#include \"base/Up.h\"\n#include <QString>\n"
                          "#include \"Beside.h\"\n// #include \"view/View.h\"\n#include \"moc_Left.cpp\"\n"},
        {"left/nested/Deep.cpp", "\n  #  include \"right/Right.h\"\n"},
        {"view/View.cpp", "#include \"shell/Shell.h\"\n#include \"left/Left.h\"\n#include \"unknown/Thing.h\"\n"},
        {"shell/Shell.cpp", "#include \"view/View.h\"\n"},
        {"stray/Stray.cpp", "#include \"view/View.h\"\n"},
        {"stray/Other.cpp", ""},
    };
    for (const auto& f : files)
        ASSERT_TRUE(writeFile(src + '/' + f.path, f.text));

    EXPECT_EQ(layerViolations(src, rules), QStringList({
                                               "base/Up.h:2: base -> left: #include \"left/Left.h\"",
                                               "left/nested/Deep.cpp:2: left -> right: #  include \"right/Right.h\"",
                                               "stray/Other.cpp: the folder \"stray\" has no layer",
                                           }));
}

TEST(LayerIncludes, RowsThatCannotBeReadAreReported)
{
    EXPECT_FALSE(LayerRules::fromMarkdown("## Layers\nno table\n").problems.isEmpty());
    // This row has three cells where the fixture's rows have four, and its folder lacks the
    // closing slash.
    EXPECT_FALSE(LayerRules::fromMarkdown("## Layers\n| 0 | `util` | |\n").problems.isEmpty());
}

// The rules live in docs/ARCHITECTURE.md; this keeps src/ and the table true
// to each other.
TEST(LayerIncludes, SourceTreeKeepsTheArchitecturesLayers)
{
    // The path is compiled in, so the test does not depend on the directory it is started from.
    const QDir root(QStringLiteral(WISP_SOURCE_DIR));
    const LayerRules rules =
        LayerRules::fromMarkdown(QString::fromUtf8(readFile(root.filePath("docs/ARCHITECTURE.md"))));
    // Stops here if the table was not fully read, as a comparison with partial rules would
    // mislead.
    ASSERT_TRUE(rules.problems.isEmpty()) << rules.problems.join('\n').toStdString();
    EXPECT_EQ(layerViolations(root.filePath("src"), rules), QStringList()) << "see \"Layers\" in docs/ARCHITECTURE.md";
}
