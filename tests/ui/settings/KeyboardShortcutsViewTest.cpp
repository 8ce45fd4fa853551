// label: hotkey_view
// The keyboard-shortcuts page and the hot-key recorder window on real
// managers, and their screenshots.
#include "ui/settings/HotKeyRecorderView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ProjectShortcutRow.h"

#include "app/ModalWindowController.h"
#include "platform/CarbonKeyMap.h"
#include "store/DataManager.h"
#include "triggers/HotKeyManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Pill.h"
#include "ui/common/TintedIcon.h"

#include "fakes/HotKeyFakeService.h"
#include "fakes/IdleHotKeyManager.h"
#include "support/HotKeyPageFixture.h"
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;

namespace {

// Builds a configuration with a combination that may be switched off: with enabled false the key
// code and modifiers are still stored. The tests compare whole configurations, so a lost
// destination path would show as well.
BackupConfiguration withHotKey(bool enabled, quint16 keyCode, quint64 modifiers)
{
    BackupConfiguration c;
    c.destinationPath = QStringLiteral("/media/usb/backups");
    c.hotKeyEnabled = enabled;
    c.hotKeyKeyCode = keyCode;
    c.hotKeyModifiers = modifiers;
    return c;
}

// The JSON breaks off inside a string and cannot be parsed. It begins with an enabled hot key, so
// a reader that made do with the first part would show the project as having one.
const QByteArray kUnreadable = QByteArrayLiteral("{\"hotKeyEnabled\": true, \"namingPat");

// Puts projects into the store, lets the page build its rows and then works the widgets as a user
// would, finding them by object name. The base fixture supplies the view environment, the hot key
// manager and its fake service.
class KeyboardShortcutsViewTest : public HotKeyPageFixture {
protected:
    // The fixed set of the screenshots: a hot key, an inactive project, one
    // refused (its combination held by an older project) and one unreadable.
    void addShowcase()
    {
        // Key code 40 is K, so Shop's badge reads "⌘⌥K". Shop is added first and therefore is the
        // last entry in the store's list, which is newest first.
        const auto shop = views.addProject({.name = "Shop", .path = "/home/dana/projects/shop",
                                            .version = QStringLiteral("2.4.1"),
                                            .configuration = withHotKey(true, 40, CmdKey | OptionKey)});
        views.addProject({.name = "Archive", .path = "/home/dana/projects/old-archive", .isActive = false,
                          .configuration = withHotKey(true, KeyA, CmdKey | OptionKey)});
        // The same key code and modifiers as Shop, so that the two compete for one combination.
        const auto blog = views.addProject({.name = "Blog",
                                            .path = "/home/dana/projects/blog-with-a-rather-long-folder-name/site",
                                            .configuration = withHotKey(true, 40, CmdKey | OptionKey)});
        const auto notes = views.addProject({.name = "Notes", .path = "/home/dana/notes"});
        // Written straight into the project, because a BackupConfiguration could not express
        // broken JSON.
        notes->backupConfigData = kUnreadable;
        // The order decides who holds the combination: Shop registers first and gets it, Blog
        // comes second and is refused.
        hotKeys->registerHotKey(shop, *backupConfiguration(*shop));
        hotKeys->registerHotKey(blog, *backupConfiguration(*blog));
    }

    // Returns null if no row has that name. After a change the tests look the row up again instead
    // of keeping the pointer.
    ProjectShortcutRow* rowOf(KeyboardShortcutsView& page, const QString& name)
    {
        for (ProjectShortcutRow* row : page.rows())
            if (row->model().name() == name)
                return row;
        return nullptr;
    }

    // The recorder window opened by the row's set button.
    QPointer<HotKeyRecorderView> openRecorder(KeyboardShortcutsView& page, const QString& name)
    {
        ProjectShortcutRow* row = rowOf(page, name);
        // Without a row the result is a null pointer, which the caller's assertion catches. The
        // QPointer also turns null when the recorder is destroyed.
        return row ? openRecorderWith(row->findChild<QPushButton*>("setHotKeyButton")) : nullptr;
    }

    // The preset cells share one object name, so the text on the cell tells them apart. The result
    // is null if no cell has that text.
    static QPushButton* presetCell(HotKeyRecorderView* recorder, const QString& name)
    {
        for (QPushButton* cell : recorder->findChildren<QPushButton*>("presetCell"))
            if (cell->text() == name)
                return cell;
        return nullptr;
    }
};

} // namespace

TEST_F(KeyboardShortcutsViewTest, WithoutProjectsShowsTheEmptyState)
{
    KeyboardShortcutsView page(views.env);
    page.show();
    EXPECT_TRUE(page.rows().isEmpty());
    auto* empty = page.findChild<EmptyState*>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), "No Projects Yet");
    EXPECT_EQ(page.findChild<QLabel*>("keyboardShortcutsTitle")->text(), "Keyboard Shortcuts");

    // The first project replaces it.
    views.addProject({.name = "Shop"});
    // The page follows the store through the event loop, so the new row has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1; }));
    EXPECT_FALSE(page.findChild<EmptyState*>());
}

TEST_F(KeyboardShortcutsViewTest, RowsShowEachProjectsStateNewestFirst)
{
    addShowcase();
    KeyboardShortcutsView page(views.env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 4; }));
    QStringList names;
    for (ProjectShortcutRow* row : page.rows())
        names << row->model().name();
    // The reverse of the order in which addShowcase() adds them.
    EXPECT_EQ(names, QStringList({"Notes", "Blog", "Archive", "Shop"}));

    // Gives null for a row without a badge, which is why Shop's is asserted before its text is
    // read.
    auto badge = [](ProjectShortcutRow* row) { return row->findChild<Pill*>("hotKeyBadge"); };
    ProjectShortcutRow* shop = rowOf(page, "Shop");
    ASSERT_TRUE(badge(shop));
    EXPECT_EQ(badge(shop)->text(), "⌘⌥K");
    EXPECT_EQ(shop->findChild<QLabel*>("projectVersion")->text(), "v2.4.1");
    EXPECT_FALSE(shop->findChild<QWidget*>("refusedNotice"));

    // The A key is a key; an inactive project keeps its set button but not its switch.
    ProjectShortcutRow* archive = rowOf(page, "Archive");
    EXPECT_EQ(badge(archive)->text(), "⌘⌥A");
    EXPECT_FALSE(archive->findChild<QCheckBox*>("hotKeySwitch")->isEnabled());
    EXPECT_TRUE(archive->findChild<QPushButton*>("setHotKeyButton")->isEnabled());
    EXPECT_EQ(archive->findChild<TintedIcon*>("folderIcon")->symbol(), "folder");

    // Blog asked for Shop's combination: shown, and marked as not taken.
    ProjectShortcutRow* blog = rowOf(page, "Blog");
    EXPECT_EQ(badge(blog)->text(), "⌘⌥K");
    EXPECT_TRUE(blog->findChild<QWidget*>("refusedNotice"));

    // Notes cannot be read: it says so and offers nothing that would write.
    ProjectShortcutRow* notes = rowOf(page, "Notes");
    EXPECT_TRUE(notes->findChild<QWidget*>("unreadableNotice"));
    EXPECT_EQ(notes->findChild<QLabel*>("noShortcut")->text(), "No shortcut");
    EXPECT_FALSE(notes->findChild<QCheckBox*>("hotKeySwitch")->isEnabled());
    EXPECT_FALSE(notes->findChild<QPushButton*>("setHotKeyButton")->isEnabled());

    // Once Shop lets go of the combination, Blog's mark goes on the
    // registration signal alone.
    hotKeys->unregisterHotKey(views.data().projects().last());
    // Index 1 is Blog in the order Notes, Blog, Archive, Shop. With Shop's hold gone this
    // registration succeeds, and as no stored project has changed, the signal is what must refresh
    // the row.
    hotKeys->registerHotKey(views.data().projects()[1], withHotKey(true, 40, CmdKey | OptionKey));
    ASSERT_TRUE(waitUntil([&] {
        // Looked up on each try, since the page may have replaced its rows in the meantime.
        ProjectShortcutRow* row = rowOf(page, "Blog");
        return row && !row->findChild<QWidget*>("refusedNotice");
    }));
}

TEST_F(KeyboardShortcutsViewTest, TheSwitchTurnsTheHotKeyOffAndOnKeepingTheCombination)
{
    // The version is set so that the test can tell whether writing the configuration leaves the
    // project's other fields alone.
    const ProjectPtr shop = views.addProject({.name = "Shop", .version = QStringLiteral("1.0"),
                                              .configuration = withHotKey(true, 40, CmdKey | OptionKey)});
    KeyboardShortcutsView page(views.env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1; }));

    page.rows().first()->findChild<QCheckBox*>("hotKeySwitch")->click();
    // The "noShortcut" label marks the state after the click. The row is fetched anew in the
    // condition, because the one that was clicked may be gone.
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1 && page.rows().first()->findChild<QLabel*>("noShortcut"); }));
    // The expected result differs from the start in the enabled flag alone; key code 40 and both
    // modifiers have to survive for the second click to bring them back.
    BackupConfiguration off = withHotKey(false, 40, CmdKey | OptionKey);
    EXPECT_EQ(backupConfiguration(*shop), off);
    EXPECT_EQ(shop->version, std::optional<QString>("1.0"));

    page.rows().first()->findChild<QCheckBox*>("hotKeySwitch")->click();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1 && page.rows().first()->findChild<Pill*>("hotKeyBadge"); }));
    EXPECT_EQ(backupConfiguration(*shop), withHotKey(true, 40, CmdKey | OptionKey));
}

TEST_F(KeyboardShortcutsViewTest, APresetConfirmedInTheRecorderIsStoredAndTheWindowCloses)
{
    // No stored configuration: the defaults with the chosen combination.
    const ProjectPtr shop = views.addProject({.name = "Shop"});
    KeyboardShortcutsView page(views.env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1; }));
    QPointer<HotKeyRecorderView> recorder = openRecorder(page, "Shop");
    ASSERT_TRUE(recorder);
    EXPECT_EQ(ModalWindowController::shared().window()->windowTitle(), "Set Hot Key");
    // The window is as big as its content: the confirm row is not hidden, and
    // nothing has to be scrolled sideways into view.
    EXPECT_GE(ModalWindowController::shared().window()->height(), recorder->sizeHint().height());
    EXPECT_GE(ModalWindowController::shared().window()->width(), recorder->minimumWidth());
    auto* confirm = recorder->findChild<QPushButton*>("recorderConfirmButton");
    // Nothing is chosen yet, so there is no action to confirm and the button stays hidden.
    EXPECT_FALSE(confirm->isVisible());

    QTest::mouseClick(presetCell(recorder, "⌘⌥A"), Qt::LeftButton);
    // The test must stop here if the button did not appear, as the click below would otherwise go
    // to a hidden widget.
    ASSERT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->text(), "Set Shortcut");
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !ModalWindowController::shared().isPresenting(); }));

    // Starts from the defaults and sets the three hot key fields, so the comparison fails if the
    // recorder stores anything else. KeyA is 0, a valid key that must not be taken for a missing
    // one.
    BackupConfiguration expected;
    expected.hotKeyEnabled = true;
    expected.hotKeyKeyCode = KeyA;
    expected.hotKeyModifiers = CmdKey | OptionKey;
    EXPECT_EQ(backupConfiguration(*shop), expected);
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1 && page.rows().first()->findChild<Pill*>("hotKeyBadge"); }));
    EXPECT_EQ(page.rows().first()->findChild<Pill*>("hotKeyBadge")->text(), "⌘⌥A");
}

TEST_F(KeyboardShortcutsViewTest, ClosingTheRecorderWhileRecordingStoresNothingAndResumesTheHotKeys)
{
    const ProjectPtr shop = views.addProject({.name = "Shop", .configuration = withHotKey(true, 40, CmdKey)});
    // A copy of the stored bytes. Comparing bytes also catches a rewrite that would read back as
    // the same configuration.
    const QByteArray before = *shop->backupConfigData;
    KeyboardShortcutsView page(views.env);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 1; }));

    // Each way goes through start, capture and a second start, so the window is left in the middle
    // of a recording that follows an unconfirmed capture.
    for (const char* way : {"close box", "cancel", "cancel recording, then close"}) {
        SCOPED_TRACE(way);
        QPointer<HotKeyRecorderView> recorder = openRecorder(page, "Shop");
        ASSERT_TRUE(recorder);
        QTest::mouseClick(recorder->findChild<QPushButton*>("recordCustomButton"), Qt::LeftButton);
        ASSERT_TRUE(recorder->model().isRecording());
        EXPECT_TRUE(hotKeys->isPaused());
        // A captured combination that is never confirmed.
        QTest::keyClick(recorder, Qt::Key_J, Qt::MetaModifier | Qt::AltModifier);
        // The capture has ended the first recording, and the model now offers the combination for
        // confirmation.
        ASSERT_EQ(recorder->model().confirmAction(), HotKeyRecorderModel::Confirm::Custom);
        EXPECT_EQ(recorder->findChild<QPushButton*>("recorderConfirmButton")->text(), "Set Custom Shortcut");
        // The same button starts a second recording, which pauses the hot keys again.
        QTest::mouseClick(recorder->findChild<QPushButton*>("recordCustomButton"), Qt::LeftButton);
        ASSERT_TRUE(hotKeys->isPaused());
        QPointer<HotKeyRecorderView> alive(recorder);
        if (QLatin1String(way) == "close box") {
            ModalWindowController::shared().window()->close();
        } else if (QLatin1String(way) == "cancel") {
            QTest::mouseClick(recorder->findChild<QPushButton*>("recorderCancelButton"), Qt::LeftButton);
        } else {
            // This button ends the recording but not the window: the hot keys are back at once,
            // and the window is closed in a second step.
            QTest::mouseClick(recorder->findChild<QPushButton*>("cancelRecordingButton"), Qt::LeftButton);
            EXPECT_FALSE(hotKeys->isPaused());
            QTest::mouseClick(recorder->findChild<QPushButton*>("recorderCloseButton"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return !ModalWindowController::shared().isPresenting(); }));
        // Closing must give back the pause in the manager and the suspension in the service,
        // whichever way was taken.
        EXPECT_FALSE(hotKeys->isPaused());
        EXPECT_FALSE(service->isSuspended());
        EXPECT_EQ(*shop->backupConfigData, before);
    }
}

TEST_F(KeyboardShortcutsViewTest, Screenshots)
{
    // A function that makes a new column at each call, so that each picture starts from a widget
    // without earlier state.
    const auto page = [&] {
        // As the Settings column holds it: 20 px in from the popover's edges.
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(20, 0, 20, 20);
        layout->addWidget(new KeyboardShortcutsView(views.env, column));
        return column;
    };
    // Taken before addShowcase(), while the store has no projects.
    grabInLooks("keyboard-shortcuts-empty", page);
    addShowcase();
    grabInLooks("keyboard-shortcuts", page);

    // The last project is the oldest one, Shop.
    const ProjectPtr shop = views.data().projects().last();
    const ViewEnvironment env = views.env;
    // Takes a function that brings the model into the wanted state and returns one that builds the
    // view. The inner lambda holds a copy of state, because the argument is gone once the outer
    // call returns; env and shop live as long as the test.
    const auto recorder = [&](const std::function<void(HotKeyRecorderModel&)>& state) {
        return [&, state] {
            // The callback that would receive the chosen combination does nothing, so no picture
            // changes the project.
            auto* view = new HotKeyRecorderView(env, shop, [](quint16, quint32) {});
            state(view->model());
            return static_cast<QWidget*>(view);
        };
    };
    const ScreenshotSize size{.width = 500, .germanWidth = 500};
    grabInLooks("hotkey-recorder-choosing", recorder([](HotKeyRecorderModel& m) {
                    m.selectPreset(HotKeyRecorderModel::presets()[7]);
                }),
                size);
    grabInLooks("hotkey-recorder-recording", recorder([](HotKeyRecorderModel& m) { m.startRecording(); }), size);
    grabInLooks("hotkey-recorder-error", recorder([](HotKeyRecorderModel& m) {
                    m.startRecording();
                    // Shift with a letter is refused, so the picture shows the shift error while
                    // the recording goes on.
                    QKeyEvent shiftB(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier);
                    m.handleKeyPress(shiftB);
                }),
                size);
    grabInLooks("hotkey-recorder-captured", recorder([](HotKeyRecorderModel& m) {
                    m.startRecording();
                    // Control and Shift with F1 is a valid combination, so this press ends the
                    // recording and the picture shows the capture.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
                    m.handleKeyPress(press);
                }),
                size);
    // Some of the pictured recorders were still recording. Their pauses must have ended with the
    // views.
    EXPECT_FALSE(hotKeys->isPaused());
}
