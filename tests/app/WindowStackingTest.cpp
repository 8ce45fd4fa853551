// label: desktop_windows
// Windows opened from another window of ours belong to it: transient for it
// (so a window manager keeps them above it, also when it stays on top of
// everything), with the keyboard, which goes back to the opener once they
// close. Escape closes a secondary window as its close box does.
#include "app/ModalWindowController.h"
#include "app/WindowPlacement.h"
#include "platform/linux/FolderChooserDialog.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/AlertBox.h"
#include "ui/common/DescriptionInputPanel.h"

#include "support/InstalledLayerHooks.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using wisp::test::waitUntil;

namespace {

// Stands in for the popover: a frameless tool window that stays on top.
std::unique_ptr<QWidget> shownPopover()
{
    auto popover = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    ModalWindowController::setLevel(popover.get(), placement::kPopoverLevel);
    popover->resize(300, 300);
    popover->show();
    popover->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(popover.get()));
    return popover;
}

bool isTransientFor(const QWidget* window, const QWidget* opener)
{
    return window->windowHandle() && opener->windowHandle() &&
           window->windowHandle()->transientParent() == opener->windowHandle();
}

bool staysOnTop(const QWidget* window) { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

bool keyboardIn(const QWidget* window)
{
    return waitUntil([window] { return QApplication::activeWindow() == window; });
}

// A secondary window's content with a text field that has the focus.
QWidget* fieldContent()
{
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    field->setObjectName("field");
    (new QVBoxLayout(content))->addWidget(field);
    field->setFocus();
    return content;
}

// Content that gives Escape a meaning of its own.
class EscapeTaker : public QWidget {
public:
    EscapeTaker() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }
};

class WindowStackingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ModalWindowController::resetForTesting();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->close();
    }
};

} // namespace

TEST_F(WindowStackingTest, ASecondaryWindowBelongsToThePopoverAndGivesTheKeyboardBack)
{
    const auto popover = shownPopover();
    ModalWindowController& controller = ModalWindowController::shared();
    controller.present(fieldContent(), {.title = "Edit Project", .width = 400, .height = 300});
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(isTransientFor(window, popover.get()));
    EXPECT_TRUE(staysOnTop(window));
    EXPECT_TRUE(keyboardIn(window));

    window->close(); // the close box
    EXPECT_TRUE(keyboardIn(popover.get()));
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(WindowStackingTest, EscapeClosesASecondaryWindowAsItsCloseBoxDoes)
{
    const auto popover = shownPopover();
    const struct {
        const char* what;
        std::function<QWidget*()> content;
        bool closable;
        bool closes;
    } cases[] = {
        {"a focused field leaves Escape to the window", fieldContent, true, true},
        {"a window without a close box", fieldContent, false, false},
        {"a view that takes Escape itself", [] { return new EscapeTaker; }, true, false},
    };
    for (const auto& c : cases) {
        int closed = 0;
        QWidget* content = c.content();
        const ModalWindowHandle handle = ModalWindowController::shared().present(
            content, {.title = "Window", .closable = c.closable, .onClose = [&] { ++closed; }});
        QWidget* window = ModalWindowController::shared().window();
        ASSERT_TRUE(keyboardIn(window)) << c.what;
        // The key goes where the keyboard focus is, as typed keys do.
        QWidget* field = content->findChild<QLineEdit*>();
        (field ? field : content)->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == (field ? field : content); })) << c.what;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(handle.isOpen(), !c.closes) << c.what;
        EXPECT_EQ(closed, c.closes ? 1 : 0) << c.what;
        if (c.closes) {
            EXPECT_TRUE(keyboardIn(popover.get())) << c.what;
        }
        ModalWindowController::shared().close();
    }
}

TEST_F(WindowStackingTest, TheFolderChooserOpensAboveTheWindowThatAskedAndGivesTheKeyboardBack)
{
    const auto popover = shownPopover();
    auto* content = fieldContent();
    ModalWindowController::shared().present(content, {.title = "Add New Project", .width = 400, .height = 300});
    QWidget* window = ModalWindowController::shared().window();
    ASSERT_TRUE(keyboardIn(window));

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        seen = chooser != nullptr;
        if (!chooser)
            return;
        EXPECT_EQ(chooser->parentWidget(), content);
        EXPECT_TRUE(isTransientFor(chooser, window));
        EXPECT_TRUE(staysOnTop(chooser)) << "its opener stays on top, so must it";
        EXPECT_EQ(chooser->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(keyboardIn(chooser));
        chooser->reject();
    });
    FolderChooserDialog dialog;
    EXPECT_EQ(dialog.chooseDirectory({"Choose", "Where?", QDir::homePath(), content}), std::nullopt);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(keyboardIn(window));

    // The window it belongs to goes while it is open (the quit road): the
    // chooser goes with it and answers nothing.
    QTimer::singleShot(0, [] { ModalWindowController::shared().closeAll(); });
    EXPECT_EQ(dialog.chooseDirectory({"Choose", "Where?", QDir::homePath(), content}), std::nullopt);
    EXPECT_FALSE(ModalWindowController::shared().isPresenting());
}

TEST_F(WindowStackingTest, AnAlertBelongsToItsOpenerOrToTheWholeApplication)
{
    const auto popover = shownPopover();
    QPointer<AlertBox> alert = new AlertBox(QMessageBox::Warning, "Save Failed", "Save Failed", popover.get());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = alert->addNamedButton("OK", QMessageBox::AcceptRole);
    alert->open();
    EXPECT_EQ(alert->parentWidget(), popover.get());
    EXPECT_TRUE(isTransientFor(alert, popover.get()));
    EXPECT_TRUE(staysOnTop(alert));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(ok->accessibleName(), "OK");
    EXPECT_TRUE(keyboardIn(alert));
    ok->click();
    EXPECT_TRUE(keyboardIn(popover.get()));

    // Asked for while no window of ours has the keyboard (the popover closed):
    // modal to the whole application, on its own.
    popover->hide();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    AlertBox lone(QMessageBox::Information, "No Mail Program", "No Mail Program");
    EXPECT_EQ(lone.opener(), nullptr);
    EXPECT_EQ(lone.parentWidget(), nullptr);
    EXPECT_EQ(lone.windowModality(), Qt::ApplicationModal);
}

TEST_F(WindowStackingTest, TheDescriptionPromptBelongsToTheWindowItWasAskedFrom)
{
    test::InstalledLayerHooks hooks;
    const auto popover = shownPopover();
    DescriptionInputManager prompt;
    bool confirmed = false;
    prompt.show("Shop", "", "", [&](const QString&) { confirmed = true; }, {});
    ASSERT_TRUE(waitUntil([&] { return prompt.panel() && prompt.panel()->isVisible(); }));
    QPointer<DescriptionInputWindow> panel = prompt.panel();
    EXPECT_TRUE(isTransientFor(panel, popover.get()));
    EXPECT_TRUE(keyboardIn(panel));
    QTest::mouseClick(static_cast<DescriptionInputPanel*>(panel.data())->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(keyboardIn(popover.get()));

    // From a hot key pressed in another program: no window of ours to belong to.
    popover->hide();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    prompt.show("Shop", "", "", {}, {});
    ASSERT_TRUE(waitUntil([&] { return prompt.panel() && prompt.panel()->isVisible(); }));
    EXPECT_EQ(prompt.panel()->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(staysOnTop(prompt.panel()));
    EXPECT_TRUE(keyboardIn(prompt.panel()));
    prompt.cancel();
}
