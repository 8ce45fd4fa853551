// label: structure
// Views reach managers and desktop services through the ViewEnvironment they
// are handed; only the texts, the theme and the window host are process-wide.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace wisp::test;

namespace {

// Compared with the bare class name, so a namespace written in front of it makes no difference.
const QStringList kAmbient = {"LanguageManager", "ThemeManager", "ModalWindowController"};

// Every call of a process-wide instance (`X::shared()`, `X::setSharedForTesting(`)
// under `folder` other than the ambient ones, as "path:line: X::shared()".
// Comments are not code.
QStringList sharedLookups(const QString& folder)
{
    // Captures the class name and then the function name. Spaces around the colons are accepted,
    // and the opening parenthesis is required, so merely naming the function is no match. Being
    // static, the pattern is built once for all calls.
    static const QRegularExpression call(QStringLiteral(R"(\b(\w+)\s*::\s*(shared|setSharedForTesting)\s*\()"));
    QStringList found;
    QDirIterator files(folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths << files.next();
    // The iterator promises no order; sorting lets the result be compared with a fixed list.
    paths.sort();
    for (const QString& path : paths) {
        const QStringList lines = QString::fromUtf8(readFile(path)).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            // Keeps what stands before the first "//".
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            // One line can hold several calls, and each is judged by itself: an allowed one does
            // not hide another beside it.
            for (const QRegularExpressionMatch& m : call.globalMatch(code)) {
                if (!kAmbient.contains(m.captured(1)))
                    found << QStringLiteral("%1:%2: %3::%4()")
                                 .arg(QDir(folder).relativeFilePath(path))
                                 .arg(i + 1)
                                 .arg(m.captured(1), m.captured(2));
            }
        }
    }
    return found;
}

} // namespace

TEST(ViewManagers, ProcessWideLookupsOtherThanTheAmbientOnesAreReported)
{
    const QString ui = TestEnvironment::makeTempDir("ui");
    // The first line looks up a manager as a fallback, which still counts. The last one puts an
    // allowed call and a spaced-out forbidden one side by side.
    ASSERT_TRUE(writeFile(ui + "/a/View.cpp", "auto& d = env.dataManager ? *env.dataManager : DataManager::shared();\n"
                                              "LanguageManager::shared().setLanguage(x);\n"
                                              "// FolderChooser::shared() in a comment\n"
                                              "ThemeManager::shared(); FileRevealer :: shared ();\n"));
    ASSERT_TRUE(writeFile(ui + "/b/Card.h", "#pragma once\n"
                                            "inline void f() { NotificationCenter::setSharedForTesting(nullptr); }\n"
                                            "inline void g() { ModalWindowController::shared().present(v, {}); }\n"));
    // Reports are written in one form: "FileRevealer :: shared ()" loses its spaces, and
    // setSharedForTesting(nullptr) loses its argument. Line numbers start at 1.
    EXPECT_EQ(sharedLookups(ui), QStringList({"a/View.cpp:1: DataManager::shared()",
                                              "a/View.cpp:4: FileRevealer::shared()",
                                              "b/Card.h:2: NotificationCenter::setSharedForTesting()"}));
}

TEST(ViewManagers, ViewsTakeTheirManagersFromTheirEnvironment)
{
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print each
    // offending place. Only src/ui is searched, so code elsewhere may still use shared instances.
    EXPECT_EQ(sharedLookups(QStringLiteral(WISP_SOURCE_DIR) + "/src/ui"), QStringList())
        << "hand the view what it uses through ViewEnvironment (ui/common/ViewEnvironment.h)";
}
