// label: whole_screens
// A window whose view is busy ignores Escape wherever the keyboard is in it:
// on a control of the view, or on the window itself once the view's controls
// are disabled for the work. Its close box still closes it, and once the work
// is done Escape closes it again. The restore window is such a view.
#include "app/ModalWindowController.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "zip/ZipTool.h"

#include "support/BackupTestSupport.h"
#include "support/HeldRestore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A view with one field that is busy when told.
class BusyContent : public QWidget, public BusyWindowContent {
public:
    BusyContent() : field(new QLineEdit(this)) { (new QVBoxLayout(this))->addWidget(field); }
    bool isBusy() const override { return busy; }

    bool busy = false;
    QLineEdit* field;
};

// Escape typed into the window as the window system hands keys over: to the
// control with the keyboard focus, or to the window when no control has it.
void typeEscape(QWidget* window)
{
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
}

bool isActive(QWidget* window)
{
    return waitUntil([window] { return QApplication::activeWindow() == window; });
}

class BusyWindowEscapeTest : public ::testing::Test {
protected:
    void TearDown() override { ModalWindowController::resetForTesting(); }
};

TEST_F(BusyWindowEscapeTest, EscapeClosesOnlyAnIdleWindowWhereverTheKeyboardIs)
{
    const struct {
        const char* what;
        bool busy;
        bool fieldHasKeyboard; // else the field is disabled and the window has it
        bool closes;
    } cases[] = {
        {"busy, the keyboard in the view's field", true, true, false},
        {"busy, the view's controls disabled", true, false, false},
        {"idle, the keyboard in the view's field", false, true, true},
        {"idle, the view's controls disabled", false, false, true},
    };
    for (const auto& c : cases) {
        int closed = 0;
        auto* content = new BusyContent;
        content->busy = c.busy;
        const ModalWindowHandle handle =
            ModalWindowController::shared().present(content, {.title = "Work", .onClose = [&] { ++closed; }});
        QWidget* window = ModalWindowController::shared().window();
        ASSERT_TRUE(isActive(window)) << c.what;
        if (c.fieldHasKeyboard)
            content->field->setFocus();
        else
            content->field->setEnabled(false);
        ASSERT_TRUE(waitUntil([&] { return (QApplication::focusWidget() == content->field) == c.fieldHasKeyboard; }))
            << c.what;

        typeEscape(window);
        EXPECT_EQ(handle.isOpen(), !c.closes) << c.what;
        EXPECT_EQ(closed, c.closes ? 1 : 0) << c.what;
        if (c.busy) {
            // The close box still closes a busy window.
            window->close();
            EXPECT_FALSE(handle.isOpen()) << c.what;
            EXPECT_EQ(closed, 1) << c.what;
        }
    }
}

TEST_F(BusyWindowEscapeTest, TheRestoreWindowStaysWhileItRestoresAndClosesAfter)
{
    const QString base = TestEnvironment::makeTempDir("busy-restore");
    const QString folder = base + "/App";
    makeTree(folder, {"main.c"});
    const QString then = base + "/then/App";
    makeTree(then, {"main.c", "lib/", "lib/util.c"});
    const QString archive = base + "/App_2026-03-16_0900.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(archive, then, true));

    HeldRestore held;
    held.env.projectList = {makeProject("App", folder)};
    RollbackManager& manager = *held.manager;

    const ModalWindowHandle handle =
        RestoreConfirmationView::present(manager, snapshotOf("App", folder, archive), /*encrypted=*/false);
    // Guarded: a success closes the window a few seconds later.
    const QPointer<QWidget> window = ModalWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    const QPointer<RestoreConfirmationView> view = window->findChild<RestoreConfirmationView*>();
    ASSERT_TRUE(isActive(window));
    QTest::mouseClick(view->findChild<QPushButton*>("restoreButton"), Qt::LeftButton);
    ASSERT_TRUE(view->isBusy());
    processPendingEvents();

    // Where the keyboard went once the buttons were disabled, and on the
    // window itself.
    typeEscape(window);
    EXPECT_TRUE(handle.isOpen()) << "Escape closed the window of a running restore";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(handle.isOpen()) << "Escape on the window closed it during the restore";

    held.letOneGoOn();
    ASSERT_TRUE(waitUntil([&] { return !view || view->model().state() == RestoreConfirmationModel::State::Succeeded; },
                          30000));
    ASSERT_TRUE(window) << "closed on its own before Escape could be typed";
    EXPECT_TRUE(handle.isOpen());
    typeEscape(window);
    EXPECT_FALSE(handle.isOpen()) << "a finished restore's window closes with Escape";
}

} // namespace
