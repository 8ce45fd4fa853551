// label: restore_view
// Pictures of the Restore tab and its window in English, German and Chinese,
// light and dark, at the popover's width ($WISP_SCREENSHOT_DIR), each checked
// for raw keys, clipped texts and missing glyphs.
#include "app/ModalWindowController.h"
#include "restore/RestoreArchiveAccess.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "ui/timeline/RestoreViewFixture.h"
#include "ui/timeline/RollbackView.h"
#include "ui/timeline/SnapshotRowView.h"
#include "util/Clock.h"
#include "zip/ZipTool.h"

#include "support/ScreenshotCheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using State = RestoreConfirmationModel::State;

class RestoreScreenshotTest : public ::testing::Test {
protected:
    void TearDown() override { ModalWindowController::resetForTesting(); }
    ScopedTestClock clock{restoreViewNow()};
};

const ScreenshotSize tabSize{.height = 620};

TEST_F(RestoreScreenshotTest, RestoreTab)
{
    RestoreViewFixture empty({}, {});
    grabInLooks("restore-tab-empty", [&] { return new RollbackView(empty.viewEnv); }, tabSize);

    RestoreViewFixture data(twoProjectsHistory(), {"Alpha", "Beta"});
    grabInLooks("restore-tab-list", [&] { return new RollbackView(data.viewEnv); }, tabSize);
    grabInLooks(
        "restore-tab-selected",
        [&] {
            auto* view = new RollbackView(data.viewEnv);
            view->show(); // opening reloads the catalogue, which a selection does not outlive
            processPendingEvents();
            QList<SnapshotRowView*> rows = view->findChildren<SnapshotRowView*>();
            std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
            EXPECT_EQ(rows.size(), 4);
            if (rows.size() == 4)
                emit rows[2]->selectRequested();
            return view;
        },
        tabSize);
}

TEST_F(RestoreScreenshotTest, NoProjectChosen)
{
    // Only a name-less project in the picker leads here.
    RestoreViewFixture data({snapshotRecord("", "_2026-03-15_1800.zip", 18, 640)}, {});
    grabInLooks(
        "restore-tab-no-project",
        [&] {
            auto* view = new RollbackView(data.viewEnv);
            view->show(); // opening reloads the catalogue and resets such a choice
            processPendingEvents();
            auto* picker = view->findChild<QComboBox*>("projectPicker");
            EXPECT_EQ(picker->count(), 2);
            picker->setCurrentIndex(1);
            emit picker->activated(1);
            EXPECT_TRUE(view->findChild<QWidget*>("noProjectState")->isVisibleTo(view));
            return view;
        },
        tabSize);
}

TEST_F(RestoreScreenshotTest, SnapshotRows)
{
    // Also what the catalogue cannot produce: a description that is present
    // but empty shows an empty pill.
    const QList<BackupRecord> history = twoProjectsHistory();
    const ProjectSnapshot bare = ProjectSnapshot::fromRecord(history[2]);
    ProjectSnapshot emptyDescription = ProjectSnapshot::fromRecord(history[1]);
    emptyDescription.description = QString();
    const ProjectSnapshot everything = ProjectSnapshot::fromRecord(history[3]);
    grabInLooks("restore-rows", [&] {
        auto* sheet = new QWidget;
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(8);
        column->addWidget(new SnapshotRowView(bare, false, false, sheet));
        column->addWidget(new SnapshotRowView(emptyDescription, false, false, sheet));
        column->addWidget(new SnapshotRowView(everything, true, true, sheet));
        return sheet;
    });
}

TEST_F(RestoreScreenshotTest, RestoreWindowInEveryState)
{
    const QString base = TestEnvironment::makeTempDir("restore-shots");
    const QString folder = base + "/Alpha";
    makeTree(folder, {"main.c"});
    const QString then = base + "/then/Alpha";
    makeTree(then, {"main.c", "lib/", "lib/util.c"});
    const QString plain = base + "/Alpha v1.3_2026-03-16_0900_release build.zip";
    const QString locked = base + "/Alpha v1.2_2026-03-14_1000.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(plain, then, true));
    ASSERT_TRUE(ZipTool::createZipFileAtPath(locked, then, true, QStringLiteral("right")));

    // The extraction takes a moment, so that a picture can catch it running.
    FakeRestoreEnvironment env;
    env.projectList = {makeProject("Alpha", folder)};
    FakeNotificationCenter notifications;
    RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
    deps.extractor = [](const QString& archive, const QString& destination, const std::optional<QString>& password,
                        const RestoreArchiveAccess::Progress& progress) {
        progress(1, 2);
        QThread::msleep(400);
        return RestoreArchiveAccess::extract(archive, destination, password, progress);
    };
    RollbackManager manager(deps);

    const auto snapshot = [&](const QString& archive) {
        BackupRecord record = successRecord("Alpha", folder, archive, restoreViewNow().addSecs(-7200));
        record.fileSize = 2'400'000;
        return ProjectSnapshot::fromRecord(record);
    };
    // A window for the snapshot, taken to `state` (with `password` typed).
    const auto window = [&](const QString& archive, bool encrypted, State state, const QString& password = {}) {
        EXPECT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
        auto* view = new RestoreConfirmationView(manager, snapshot(archive), encrypted);
        if (!password.isEmpty())
            QTest::keyClicks(view->findChild<QLineEdit*>("passwordField"), password);
        if (state != State::Ready)
            view->findChild<QPushButton*>("restoreButton")->click();
        if (state != State::Ready && state != State::Restoring) {
            EXPECT_TRUE(waitUntil([&] { return view->model().state() == state; }, 30000));
        }
        processPendingEvents(); // the manager's first steps
        return view;
    };
    // As the window opens: as tall as the restore's end needs.
    const ScreenshotSize windowSize{RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowWidth, 0};
    grabInLooks("restore-window-ready", [&] { return window(plain, false, State::Ready); }, windowSize);
    grabInLooks("restore-window-restoring", [&] { return window(plain, false, State::Restoring); }, windowSize);
    grabInLooks("restore-window-succeeded", [&] { return window(plain, false, State::Succeeded); }, windowSize);
    grabInLooks("restore-window-password", [&] { return window(locked, true, State::Ready); }, windowSize);
    // Everything the window can show at once: a description and the password field.
    grabInLooks("restore-window-description-password", [&] { return window(plain, true, State::Ready); }, windowSize);
    grabInLooks("restore-window-failed", [&] { return window(locked, true, State::Failed, "wrong"); }, windowSize);
    EXPECT_TRUE(waitUntil([&] { return !manager.isRestoring(); }, 30000));
}

} // namespace
