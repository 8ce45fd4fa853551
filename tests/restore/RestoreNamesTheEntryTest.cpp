// label: one_authority
// A restore that fails at one entry (a link leading out of the folder, a file
// where a folder is, a name the file system cannot hold) tells the user which
// entry, by the name the archive's listing shows (never with the "~" of the
// zip layer's own message), in the window, the restore history and the
// notification alike; a 65,535-byte name 32,617 folders deep crashes neither
// the restore nor the pre-restore check.
#include "app/ModalWindowController.h"
#include "fakes/FakeNotificationCenter.h"
#include "restore/RollbackManager.h"
#include "support/ScreenshotCheck.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "store/LanguageManager.h"
#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/FileNameBytes.h"
#include "util/SafeFormatter.h"
#include "zip/ZipTool.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

TEST(RestoreNamesTheEntry, EveryPlaceNamesTheEntryThatFailed)
{
    const QString base = TestEnvironment::makeTempDir("names-entry");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c", "src/", "src/lib.c"});
    // 32,617 folders, then a name longer than a file name may be: 65,535 bytes.
    QByteArray deepest;
    while (deepest.size() + 2 + 301 <= 65535)
        deepest += "a/";
    deepest += QByteArray(301, 'x');
    const struct {
        const char* label;
        QList<E> entries;
        QString entry;
    } cases[] = {
        {"a link leading out of the folder", {E::file("main.c", "int main;"), E::link("docs/link", "../../../outside")},
         "docs/link"},
        {"a file where a folder is", {E::folder("src/"), E::file("src", "not a folder")}, "src"},
        {"65,535 bytes, its last part too long", {E::file("main.c", "int main;"), E::file(deepest, "deep")},
         QString::fromLatin1(deepest)},
    };
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    env.projectList = {makeProject("App", folder)};
    const QStringList before = treeFingerprint(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = base + "/" + QString::number(&c - cases) + ".zip";
        ASSERT_TRUE(writeZip(archive, c.entries));
        const QString text = format(localized("restore_entry_failed"), inlineFileName(c.entry));
        RollbackManager manager(rollbackDependencies(env, notifications));

        // The pre-restore check refuses it, and nothing crashes.
        EXPECT_EQ(restoreAndWait(manager, snapshotOf("App", folder, archive), false, false), false);
        EXPECT_EQ(treeFingerprint(folder), before);

        notifications.requests.clear();
        EXPECT_EQ(restoreAndWait(manager, snapshotOf("App", folder, archive)), false);
        EXPECT_EQ(manager.restoreError(), text);
        EXPECT_FALSE(text.contains(QLatin1Char('~')));
        ASSERT_FALSE(manager.restoreHistory().isEmpty());
        EXPECT_EQ(manager.restoreHistory().first().errorMessage, text);
        ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
        EXPECT_EQ(notifications.requests.first().body,
                  format(localized("restore_error_with_details_body"), QStringLiteral("App"), text));
        EXPECT_EQ(treeFingerprint(folder), before);
    }
}

// A damaged entry without a name is never named by a number: the archive is
// damaged, and the text says only that.
TEST(RestoreNamesTheEntry, AnEntryWithoutANameIsNamedByNothing)
{
    const QString base = TestEnvironment::makeTempDir("names-entry-empty");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    E unnamed = E::file("", "int main;"); // a second record of main.c's local header
    unnamed.pointsAt = 0;
    const QString archive = base + "/unnamed.zip";
    ASSERT_TRUE(writeZip(archive, {E::file("main.c", "int main;"), unnamed}));
    EXPECT_EQ(ZipTool::entryNamesAtPath(archive).error.damagedEntry, std::optional<QString>(QString()));
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    env.projectList = {makeProject("App", folder)};
    RollbackManager manager(rollbackDependencies(env, notifications));
    EXPECT_EQ(restoreAndWait(manager, snapshotOf("App", folder, archive)), false);
    EXPECT_EQ(manager.restoreError(), localized("restore_archive_damaged"));
}

// The text is in every language's table, translated, with the name in it.
TEST(RestoreNamesTheEntry, TheTextIsTranslatedEverywhere)
{
    const QString english = localized("restore_entry_failed");
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        SCOPED_TRACE(language.code.toStdString());
        LanguageManager::shared().setLanguage(language.displayName);
        const QString text = localized("restore_entry_failed");
        EXPECT_NE(text, QStringLiteral("restore_entry_failed")) << "the key is missing";
        if (language.code != QLatin1String("en")) {
            EXPECT_NE(text, english) << "an English copy";
        }
        EXPECT_TRUE(format(text, QStringLiteral("docs/link")).contains(QStringLiteral("docs/link")));
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

// The restore window with the failure that names the entry, as a user sees
// it: English, German and Chinese, light and dark.
TEST(RestoreNamesTheEntry, TheWindowShowsTheEntry)
{
    const QString base = TestEnvironment::makeTempDir("names-entry-window");
    const QString folder = base + "/Alpha";
    makeTree(folder, {"main.c"});
    const QString archive = base + "/Alpha v1.2_2026-03-14_1000.zip";
    ASSERT_TRUE(writeZip(archive, {E::file("main.c", "int main;"), E::link("docs/handbook link", "../../../outside")}));
    FakeRestoreEnvironment env;
    env.projectList = {makeProject("Alpha", folder)};
    FakeNotificationCenter notifications;
    RollbackManager manager(rollbackDependencies(env, notifications));
    const ScreenshotSize size{RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowWidth, 0};
    grabInLooks("restore-window-entry-failed", [&] {
        EXPECT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
        auto* view = new RestoreConfirmationView(manager, snapshotOf("Alpha", folder, archive), false);
        view->findChild<QPushButton*>("restoreButton")->click();
        EXPECT_TRUE(waitUntil([&] { return view->model().state() == RestoreConfirmationModel::State::Failed; }, 30000));
        EXPECT_EQ(manager.restoreError(),
                  format(localized("restore_entry_failed"), QStringLiteral("docs/handbook link")));
        return view;
    }, size);
    EXPECT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
    ModalWindowController::resetForTesting();
}

} // namespace
