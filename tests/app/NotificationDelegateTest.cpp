// label: shell
#include "app/NotificationDelegate.h"

#include <gtest/gtest.h>

using namespace wisp;

TEST(NotificationDelegate, OnlyTheActionAndItsPathDecide)
{
    struct Case {
        const char* name;
        QVariantMap info;
        QStringList revealed, opened;
    };
    // A row fills at most one list: `open_backup` with `backupPath` is revealed, `open_folder`
    // with `targetPath` is opened. The two rows with a wrong type matter because QVariant's
    // toString() would turn 42 into "42" and a list of one string into that string, so the types
    // themselves must be checked.
    const Case cases[] = {
        {"backup", {{"type", "success"}, {"action", "open_backup"}, {"backupPath", "/d/a.zip"}}, {"/d/a.zip"}, {}},
        {"restore", {{"type", "restore_success"}, {"action", "open_folder"}, {"targetPath", "/p"}}, {}, {"/p"}},
        {"failed restore", {{"type", "restore_failure"}}, {}, {}},
        {"no path", {{"action", "open_backup"}}, {}, {}},
        {"path not a text", {{"action", "open_backup"}, {"backupPath", 42}}, {}, {}},
        {"wrong case", {{"action", "OPEN_FOLDER"}, {"targetPath", "/p"}}, {}, {}},
        {"action not a text", {{"action", QStringList{"open_folder"}}, {"targetPath", "/p"}}, {}, {}},
        {"other path key", {{"action", "open_folder"}, {"backupPath", "/p"}}, {}, {}},
    };
    for (const Case& c : cases) {
        // The actions capture this row's lists by reference, so each row starts from a reset
        // delegate and sets its own.
        NotificationDelegate::resetForTesting();
        QStringList revealed, opened;
        NotificationDelegate::shared().setActions(
            {[&](const QString& p) { revealed << p; }, [&](const QString& p) { opened << p; }});
        int completions = 0;
        // The completion must have run once by the time this returns, even for a row that leads to
        // no action.
        NotificationDelegate::shared().didReceive(c.info, [&] { ++completions; });
        EXPECT_EQ(completions, 1) << c.name;
        EXPECT_EQ(revealed, c.revealed) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}
