// label: restore_view
// The restore window on a real RollbackManager: temporary folders, real
// archives, the shared window controller.
#include "app/ModalWindowController.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "restore/RollbackSafetyManager.h"
#include "store/LanguageManager.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "zip/ZipTool.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using State = RestoreConfirmationModel::State;

// Drives the restore window as a user would, with clicks and keys, while a real manager restores
// real archives into a temporary project folder. SetUp prepares the folder, a plain and an
// encrypted archive of an older state, and the manager; open() presents a window for one of the
// archives. Tests then wait until finished() holds and compare the window, the manager's status
// texts and the files on disk. Because a success closes the window after a delay, the view is held
// in a guarded pointer and checked again after each such wait.
class RestoreConfirmationViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = TestEnvironment::makeTempDir("restore-window");
        folder = base + "/App";
        makeTree(folder, {"main.c", "notes.txt"});
        // The two versions of main.c tell whether a restore took place: "current" means the folder
        // was left alone, "snapshot" means the archive was restored.
        writeFile(folder + "/main.c", "current");
        const QString then = base + "/then/App";
        makeTree(then, {"main.c", "docs/", "docs/a.md"});
        writeFile(then + "/main.c", "snapshot");
        plainArchive = base + "/App_2026-03-14_0900_plain.zip";
        lockedArchive = base + "/App_2026-03-14_1000_locked.zip";
        ASSERT_TRUE(ZipTool::createZipFileAtPath(plainArchive, then, true));
        // Same content as the plain archive, so a restore from either gives the same files; only
        // the password "right" is added.
        ASSERT_TRUE(ZipTool::createZipFileAtPath(lockedArchive, then, true, QStringLiteral("right")));

        env.projectList = {makeProject("App", folder)};
        RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
        deps.safety = &safety;
        manager = std::make_unique<RollbackManager>(deps);
        QObject::connect(manager.get(), &RollbackManager::restoreStatusChanged,
                         [this] { statuses << manager->restoreStatus().value_or("<none>"); });
    }

    // The window goes first, then a restore still in progress gets up to 30 seconds to end. The
    // refused-restore test ends without waiting for the one it started, and the manager must not
    // be destroyed in the middle of it.
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        waitUntil([&] { return !manager->isRestoring(); }, 30000);
    }

    // Guarded: a success closes the window a few seconds later.
    QPointer<RestoreConfirmationView> open(const QString& archive, bool encrypted)
    {
        // Replaces the handle of any earlier window, so handle always speaks of the one opened
        // last.
        handle = RestoreConfirmationView::present(*manager, snapshotOf("App", folder, archive), encrypted);
        QWidget* window = ModalWindowController::shared().window();
        return window ? window->findChild<RestoreConfirmationView*>() : nullptr;
    }

    template <typename T>
    static T* child(QWidget* view, const char* name)
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }

    // A window gone counts as finished: only a success closes it. What is
    // read after the wait asserts that the window is still there.
    static bool finished(const RestoreConfirmationView* view)
    {
        return !view || view->model().state() == State::Succeeded || view->model().state() == State::Failed;
    }

    QString folder, plainArchive, lockedArchive;
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    RollbackSafetyManager safety;
    // Declared after safety, whose address it was given, and so destroyed before it.
    std::unique_ptr<RollbackManager> manager;
    ModalWindowHandle handle;
    QStringList statuses;
};

// Covers the window before anything starts: what is shown, what is hidden, and that leaving it
// changes neither the manager nor the files.
TEST_F(RestoreConfirmationViewTest, ReadyWindowShowsTheSnapshotAndCancelClosesIt)
{
    QPointer<RestoreConfirmationView> view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->window()->windowTitle(), "Confirm Restore");
    // isVisibleTo asks whether the widget would show if the view did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(child<QLineEdit>(view, "passwordField")->isVisibleTo(view));
    EXPECT_FALSE(child<QWidget>(view, "restoreStatusBlock")->isVisibleTo(view));
    auto* restore = child<QPushButton>(view, "restoreButton");
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(restore->text(), "Restore");
    auto* cancel = child<QPushButton>(view, "cancelButton");
    EXPECT_TRUE(cancel->isVisibleTo(view));
    EXPECT_TRUE(child<QCheckBox>(view, "createBackupSwitch")->isChecked());

    // The open window follows the language itself.
    LanguageManager::shared().setLanguage("Deutsch");
    EXPECT_EQ(view->window()->windowTitle(), "Wiederherstellung bestätigen");
    // The button found before the switch is the one read here and clicked below, so a language
    // change must update the widgets in place.
    EXPECT_EQ(cancel->text(), "Abbrechen");
    LanguageManager::shared().setLanguage("English");

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(handle.isOpen());
    EXPECT_FALSE(manager->isRestoring());
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("current"));
}

// Escape stands for Cancel and works only while Cancel is offered. The first window tries it
// during a restore, the second before one.
TEST_F(RestoreConfirmationViewTest, EscapeCancelsWhenReadyAndWaitsWhileRestoring)
{
    QPointer<RestoreConfirmationView> view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(child<QPushButton>(view, "restoreButton"), Qt::LeftButton);
    // Read straight after the click, so the state must change within the click itself and not when
    // the manager first reports.
    ASSERT_EQ(view->model().state(), State::Restoring);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(handle.isOpen()) << "no Cancel while restoring, so Escape does nothing";
    ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
    ModalWindowController::shared().close();

    view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(handle.isOpen());
}

TEST_F(RestoreConfirmationViewTest, ASuccessClosesOnlyItsOwnWindowAfterThreeSeconds)
{
    QPointer<RestoreConfirmationView> view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    QElapsedTimer clock;
    // Started before the click, so the measured time includes the restore as well as the delay and
    // can never be shorter than the delay alone.
    clock.start();
    QTest::mouseClick(child<QPushButton>(view, "restoreButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
    // The wait also ends when the window is gone, so the pointer has to be checked before the
    // outcome is read.
    ASSERT_TRUE(view) << "closed before its outcome was read";
    EXPECT_EQ(view->model().state(), State::Succeeded);
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("snapshot"));
    EXPECT_EQ(child<QLabel>(view, "restoreOutcome")->text(), "Restore completed");
    EXPECT_EQ(child<QPushButton>(view, "restoreButton")->text(), "Close");
    EXPECT_FALSE(child<QPushButton>(view, "cancelButton")->isVisibleTo(view));
    EXPECT_TRUE(handle.isOpen());
    ASSERT_TRUE(waitUntil([&] { return !handle.isOpen(); }, 6000));
    // Never early: the clock started before the restore did.
    EXPECT_GE(clock.elapsed(), RestoreConfirmationView::closeDelayMs);

    // A window the user opened in the meantime is not closed in its place.
    writeFile(folder + "/main.c", "edited again");
    view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(child<QPushButton>(view, "restoreButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
    ASSERT_TRUE(view) << "closed before its outcome was read";
    ASSERT_EQ(view->model().state(), State::Succeeded);
    ModalWindowOptions editorWindow;
    editorWindow.title = "Edit Project";
    // Presented while the succeeded window is still waiting for its delayed close, so that this
    // close comes due with another window in place.
    const ModalWindowHandle editor =
        ModalWindowController::shared().present(new QLineEdit("typed input"), std::move(editorWindow));
    ASSERT_TRUE(waitUntil([&] { return ModalWindowController::shared().isPresenting(); }, 1000));
    // The success's delayed close is on a timer with nothing to show it ran.
    spinEventLoop(RestoreConfirmationView::closeDelayMs + 500);
    EXPECT_TRUE(editor.isOpen());
}

// Uses a single window for both attempts, so the field and the button found at the start must
// survive the failure and the retry.
TEST_F(RestoreConfirmationViewTest, AWrongPasswordFailsAndRetryWithTheRightOneSucceeds)
{
    QPointer<RestoreConfirmationView> view = open(lockedArchive, true);
    ASSERT_NE(view, nullptr);
    auto* field = child<QLineEdit>(view, "passwordField");
    auto* restore = child<QPushButton>(view, "restoreButton");
    ASSERT_TRUE(field->isVisibleTo(view));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(restore->isEnabled());
    QTest::keyClicks(field, "wrong");
    EXPECT_TRUE(restore->isEnabled());
    QTest::keyClick(field, Qt::Key_Return); // starts nothing
    // The password is already long enough to enable the button, so it is the Return key itself
    // that must not start a restore.
    EXPECT_EQ(view->model().state(), State::Ready);

    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
    ASSERT_TRUE(view) << "a failure closed the window";
    EXPECT_EQ(view->model().state(), State::Failed);
    EXPECT_EQ(child<QLabel>(view, "restoreOutcome")->text(), "Restore failed");
    EXPECT_EQ(restore->text(), "Retry");
    EXPECT_FALSE(child<QPushButton>(view, "cancelButton")->isVisibleTo(view));
    // A password that does not fit must leave the project's files as they were.
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("current"));
    spinEventLoop(RestoreConfirmationView::closeDelayMs + 300); // no close may come
    EXPECT_TRUE(handle.isOpen()); // a failure never closes the window

    // The field still holds "wrong", and typing adds to what is there.
    field->clear();
    QTest::keyClicks(field, "right");
    QTest::mouseClick(restore, Qt::LeftButton);
    // The retry starts over: the earlier outcome is hidden.
    EXPECT_EQ(view->model().state(), State::Restoring);
    EXPECT_FALSE(child<QLabel>(view, "restoreOutcome")->isVisibleTo(view));
    EXPECT_FALSE(child<QLabel>(view, "restoreStatusLine")->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
    ASSERT_TRUE(view) << "closed before its outcome was read";
    EXPECT_EQ(view->model().state(), State::Succeeded);
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("snapshot"));
}

// The first restore is started directly on the manager, so the window knows nothing of it. Its own
// request is then turned down, and the failure must show within the click, without a wait.
TEST_F(RestoreConfirmationViewTest, ARestoreRefusedBecauseAnotherRunsFailsAtOnce)
{
    QPointer<RestoreConfirmationView> view = open(plainArchive, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(manager->restoreSnapshot(snapshotOf("App", folder, plainArchive), false, true, std::nullopt));
    QTest::mouseClick(child<QPushButton>(view, "restoreButton"), Qt::LeftButton);
    EXPECT_EQ(view->model().state(), State::Failed);
    EXPECT_EQ(child<QPushButton>(view, "restoreButton")->text(), "Retry");
}

TEST_F(RestoreConfirmationViewTest, TheSafetySwitchIsPassedAndTheSafetyCheckAlwaysSkipped)
{
    // The switch is on when a window opens, so the first round leaves it alone and the second
    // clicks it once to turn it off.
    for (const bool safetyArchive : {true, false}) {
        SCOPED_TRACE(safetyArchive);
        // Both records belong to the fixture and would carry over from the first round, making the
        // second one see a safety backup it did not ask for.
        env.backupsAsked = 0;
        statuses.clear();
        QPointer<RestoreConfirmationView> view = open(plainArchive, false);
        ASSERT_NE(view, nullptr);
        if (!safetyArchive)
            QTest::mouseClick(child<QCheckBox>(view, "createBackupSwitch"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(view, "restoreButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return finished(view); }, 30000));
        ASSERT_TRUE(view) << "closed before its outcome was read";
        EXPECT_EQ(view->model().state(), State::Succeeded);
        // The switch must reach the manager: one backup is requested when it is on and none when
        // it is off, and the status text appears only in the first case.
        EXPECT_EQ(env.backupsAsked, safetyArchive ? 1 : 0);
        EXPECT_EQ(statuses.contains("Backing up current state…"), safetyArchive);
        EXPECT_FALSE(statuses.contains("Running safety check…"));
        // Closes at once instead of waiting for the delay, so the next round opens its own window.
        ModalWindowController::shared().close();
    }
}

} // namespace
