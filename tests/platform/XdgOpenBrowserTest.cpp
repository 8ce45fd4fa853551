// label: sign_in
// The desktop's browser as the sign-in sees it: the opener's exit decides
// whether the page was opened.
#include "platform/linux/XdgOpenBrowser.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace wisp;
using test::waitUntil;

namespace {

// An executable shell script standing in for xdg-open.
QString opener(const QString& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir + "/" + name;
    test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(XdgOpenBrowser, TheOpenersExitSaysWhetherThePageOpened)
{
    const QString dir = test::TestEnvironment::makeTempDir("openers");
    const QString seen = dir + "/seen-url";
    const struct {
        const char* name;
        QString program;
        bool opened;
    } cases[] = {
        {"opens", opener(dir, "opens", "printf '%s' \"$1\" > '" + seen.toUtf8() + "'"), true},
        {"no browser configured", opener(dir, "fails", "echo 'xdg-open: no method available' >&2; exit 3"), false},
        {"not installed", dir + "/missing-xdg-open", false},
        {"not executable", [&] {
             test::writeFile(dir + "/plain", "#!/bin/sh\nexit 0\n");
             return dir + "/plain";
         }(), false},
        // Some openers only return when the browser does.
        {"still running", opener(dir, "stays", "exec sleep 5"), true},
    };
    const QUrl page("https://accounts.example.com/auth?client_id=a&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&x=1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XdgOpenBrowser browser(c.program, 300);
        std::optional<bool> opened;
        QString problem;
        int calls = 0;
        browser.openUrl(page, [&](bool ok, const QString& why) {
            opened = ok;
            problem = why;
            ++calls;
        });
        EXPECT_FALSE(opened) << "reported from inside openUrl";
        ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 10'000));
        test::spinEventLoop(400); // the exit or the settling could report a second time
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(*opened, c.opened);
        EXPECT_EQ(problem.isEmpty(), c.opened) << problem.toStdString();
    }
    // The page goes to the opener as one argument, exactly as built.
    EXPECT_EQ(test::readFile(seen), page.toEncoded());
}
