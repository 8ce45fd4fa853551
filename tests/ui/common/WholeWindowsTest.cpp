// label: polish
// Every window whole at its own size: the restore window with everything it
// can show keeps its buttons and warning in view; an alert is as wide as its
// title bar; the cloud settings window shows a running sync's progress.
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSyncConfigurationView.h"
#include "ui/common/AlertBox.h"
#include "ui/common/MessageBoxTitle.h"
#include "ui/timeline/RestoreConfirmationView.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "support/CloudViewFixture.h"
#include "support/TestEnvironment.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Lays the view out at its fixed window size in three languages and compares rectangles: both
// buttons must lie inside the view, and the warning inside the scroll area's viewport without any
// scrolling.
TEST(RestoreWindowLayout, ButtonsAndWarningShowWithADescriptionAndThePassword)
{
    // Declared before the manager built on them, so both fakes outlive it: locals are destroyed in
    // reverse order.
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    RollbackManager manager(rollbackDependencies(env, notifications));
    const QString folder = TestEnvironment::makeTempDir("restore-layout") + "/App";
    // The name carries a description: four detail lines.
    const ProjectSnapshot snapshot =
        snapshotOf("App", folder, folder + "/../App v1.3_2026-03-16_0900_before the big login refactor.zip");
    // Without a description the view would have less to show, and the layout checks below would
    // pass without testing the tall case.
    ASSERT_TRUE(snapshot.description.has_value());

    for (const char* language : {"English", "Deutsch", "中文 (简体)"}) {
        // Set before the view is built, so that its texts and the lookup of the warning below use
        // the same language.
        LanguageManager::shared().setLanguage(QString::fromUtf8(language));
        RestoreConfirmationView view(manager, snapshot, /*encrypted=*/true);
        view.resize(RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowHeight);
        view.show();
        processPendingEvents();

        for (const char* name : {"cancelButton", "restoreButton"}) {
            auto* button = view.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr);
            // The button's corner is mapped into the view's coordinates, since its own position is
            // relative to its parent. The whole rectangle has to fit, so a button that is partly
            // cut off fails too.
            EXPECT_TRUE(view.rect().contains(QRect(button->mapTo(&view, QPoint()), button->size())))
                << language << ": " << name << " cut off";
        }
        auto* scroll = view.findChild<QScrollArea*>();
        const auto labels = view.findChildren<QLabel*>();
        // The warning is found by its translated text.
        const auto warning = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text() == localized(QStringLiteral("rollback_confirm_warning"));
        });
        ASSERT_NE(warning, labels.end());
        // In viewport coordinates a label below the fold has a bottom edge past the viewport's
        // height: one at y 380 and 40 high does not fit a viewport 400 high.
        const QRect shown((*warning)->mapTo(scroll->viewport(), QPoint()), (*warning)->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << language << ": the warning is below the fold";
    }
    // The language manager is shared by the whole process, so later tests would otherwise run in
    // the last language of the loop.
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

TEST(AlertTitle, TheBoxIsWideEnoughForItsTitleBar)
{
    // Set before any box is made, because the width needed for the title bar includes this name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Wisp Backup"));
    for (const char* language : {"English", "Deutsch", "中文 (简体)"}) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language));
        for (const char* key : {"alert_save_failed_title", "alert_password_mismatch_title", "alert_choose_folder_title"}) {
            const QString title = localized(QString::fromLatin1(key));
            AlertBox box(QMessageBox::Warning, title, title);
            box.setInformativeText(localized(QStringLiteral("alert_save_failed_duplicate")));
            box.addNamedButton(localized(QStringLiteral("alert_ok")), QMessageBox::AcceptRole);
            // Taken before the box is shown; the width it really gets is compared with it
            // afterwards.
            const int needed = titleBarWidth(box);
            // The program's name follows the title in the title bar.
            EXPECT_GT(needed, box.fontMetrics().horizontalAdvance(title + QStringLiteral(" — Wisp Backup")));
            box.show();
            processPendingEvents();
            EXPECT_GE(box.width(), needed) << language << " " << key;
            box.close();
        }
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    QGuiApplication::setApplicationDisplayName(QString());
}

// Returns false while the group is missing or hidden, so it can be polled until the progress
// appears. Visibility alone is not enough: Qt also calls a widget visible when it is scrolled out
// of the viewport.
bool progressInView(CloudSyncConfigurationView& form)
{
    auto* group = form.findChild<QGroupBox*>("progressGroup");
    auto* scroll = form.findChild<QScrollArea*>();
    if (!group || !scroll || !group->isVisible())
        return false;
    const QRect shown(group->mapTo(scroll->viewport(), QPoint()), group->size());
    return scroll->viewport()->rect().contains(shown);
}

TEST(CloudFormProgress, ARunningSyncIsInView)
{
    CloudViewFixture cloud;
    cloud.enable(CloudProvider::dropbox, /*signedIn=*/true);
    cloud.addBackup("Docs", "Docs_2026-03-09_0800.zip");
    cloud.addBackup("Site", "Site_2026-03-09_0900.zip");
    // Keeps the sync running while both windows are examined; the first backup to reach the script
    // waits there.
    cloud.script->hold = true;

    {
        CloudSyncConfigurationView form(cloud.env);
        form.resize(600, 500);
        form.show();
        processPendingEvents();
        cloud.manager().syncAllBackups();
        ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return progressInView(form); })) << "a sync that starts";

        // Built after the sync has started, so this window has to pick up the running state by
        // itself, unlike the first one, which was open at the start.
        CloudSyncConfigurationView opened(cloud.env);
        opened.resize(600, 500);
        opened.show();
        EXPECT_TRUE(waitUntil([&] { return progressInView(opened); })) << "a sync that runs as the window opens";
    }
    // Cleared before the release, so that the second backup is not held in its turn and the sync
    // can finish.
    cloud.script->hold = false;
    cloud.script->releaseNext();
    // The sync has to end before the fixture it uses goes out of scope.
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
}

} // namespace
