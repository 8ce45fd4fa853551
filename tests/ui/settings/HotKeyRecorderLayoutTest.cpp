// label: polish
// The hot-key recorder in the window the keyboard-shortcuts page opens for
// it: every state fits without scrolling, the grid never shows a row cut in
// half, and the combination to be set stands beside the confirm button.
#include "ui/settings/HotKeyRecorderView.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/ProjectShortcutRow.h"

#include "app/ModalWindowController.h"
#include "platform/CarbonKeyMap.h"
#include "triggers/HotKeyManager.h"
#include "ui/common/Pill.h"
#include "ui/common/TintButton.h"

#include "support/HotKeyPageFixture.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;
using namespace wisp::CarbonKeyMap;

namespace {

// Opens the recorder from a project row on the shortcuts page, moves its model through its states
// and measures the widgets that result. Presets and key presses go straight to the model, so the
// tests do not depend on keyboard focus. Pending events have to be processed after each change,
// because the geometry is right only once the layout has caught up.
class HotKeyRecorderLayoutTest : public HotKeyPageFixture {
protected:
    // The base class prepares the environment first; the project then gives the page the row that
    // openRecorder needs.
    void SetUp() override
    {
        HotKeyPageFixture::SetUp();
        views.addProject({.name = "Shop", .path = "/home/dana/projects/shop"});
    }

    // A QPointer turns null if the window deletes the recorder, so the callers can test it before
    // use. The page must have at least one row.
    QPointer<HotKeyRecorderView> openRecorder(KeyboardShortcutsView& page)
    {
        return openRecorderWith(page.rows().first()->findChild<QPushButton*>("setHotKeyButton"));
    }

    static void press(HotKeyRecorderModel& model, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        model.handleKeyPress(event);
        processPendingEvents();
    }
};

TEST_F(HotKeyRecorderLayoutTest, EveryStateFitsTheWindowItOpensIn)
{
    KeyboardShortcutsView page(views.env);
    QPointer<HotKeyRecorderView> recorder = openRecorder(page);
    ASSERT_NE(recorder, nullptr);
    QWidget* window = recorder->window();
    // The window's own scroll area, which takes over when the content outgrows it.
    auto* frame = window->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(frame, nullptr);
    HotKeyRecorderModel& model = recorder->model();

    const auto expectWhole = [&](const char* state) {
        processPendingEvents();
        EXPECT_FALSE(frame->verticalScrollBar()->isVisible()) << state;
        EXPECT_FALSE(frame->horizontalScrollBar()->isVisible()) << state;
        for (const char* name : {"recorderCancelButton", "recorderConfirmButton"}) {
            // Not every state shows both buttons, so a hidden one is skipped instead of being
            // measured.
            auto* button = recorder->findChild<QPushButton*>(name);
            if (!button->isVisible())
                continue;
            // The button's corner is translated into window coordinates, since its own position is
            // relative to its parent.
            const QRect inWindow(button->mapTo(window, QPoint()), button->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << state << ": " << name << " cut off";
        }
    };
    expectWhole("opened");
    model.selectPreset(HotKeyRecorderModel::presets().last());
    expectWhole("last preset chosen");
    model.startRecording();
    // B without a modifier is refused and leaves an error message, which puts the recorder into
    // one of its taller states.
    press(model, Qt::Key_B, Qt::NoModifier);
    ASSERT_FALSE(model.errorMessage().isEmpty());
    expectWhole("recording, with the error");
    model.stopRecording();
    processPendingEvents();
    // The message must outlast the end of recording, or the next check would measure a state
    // without it.
    ASSERT_FALSE(model.errorMessage().isEmpty());
    expectWhole("choosing, with the error and the hint");
    model.startRecording();
    press(model, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    expectWhole("captured");

    // The captured combination stands beside the confirm button, as a badge
    // and spelled out, before anything is set.
    auto* combination = recorder->findChild<Pill*>("recorderCombination");
    ASSERT_TRUE(combination && combination->isVisible());
    // The badge shows symbols, while the tooltip and the accessible name spell the same keys out
    // in words.
    EXPECT_EQ(combination->text(), QString::fromUtf8("⌃⇧F1"));
    EXPECT_EQ(combination->accessibleName(), QStringLiteral("Ctrl+Shift+F1"));
    EXPECT_EQ(combination->toolTip(), QStringLiteral("Ctrl+Shift+F1"));
    // The confirm button is the accent button the other windows use.
    EXPECT_NE(qobject_cast<TintButton*>(recorder->findChild<QPushButton*>("recorderConfirmButton")), nullptr);
}

TEST_F(HotKeyRecorderLayoutTest, TheGridShowsWholeRowsAndBringsTheChosenCellIntoView)
{
    KeyboardShortcutsView page(views.env);
    QPointer<HotKeyRecorderView> recorder = openRecorder(page);
    ASSERT_NE(recorder, nullptr);
    auto* grid = recorder->findChild<QScrollArea*>("presetGrid");
    ASSERT_NE(grid, nullptr);
    const auto cells = recorder->findChildren<QPushButton*>("presetCell");
    // Gives the part of a cell that shows in the grid: a cell 40 pixels high whose top lies 20
    // above the viewport leaves a strip of 20. An empty result means the cell is scrolled out
    // entirely.
    const auto inView = [&](QPushButton* cell) {
        return QRect(cell->mapTo(grid->viewport(), QPoint()), cell->size()) & grid->viewport()->rect();
    };
    const auto expectNoHalfCells = [&](const char* state) {
        for (QPushButton* cell : cells) {
            const QRect shown = inView(cell);
            // A cell may be completely hidden or completely shown; a strip such as the 20 of 40
            // pixels above fails.
            EXPECT_TRUE(shown.isEmpty() || shown.size() == cell->size())
                << state << ": " << cell->text().toStdString() << " half hidden";
        }
    };
    expectNoHalfCells("opened");
    // Goes to the end, back up to the eleventh cell and then to the first, so the grid has to
    // scroll in both directions. Cells and presets are matched by index, which relies on both
    // having the same order.
    for (int i : {int(cells.size()) - 1, 10, 0}) {
        recorder->model().selectPreset(HotKeyRecorderModel::presets().at(i));
        processPendingEvents();
        QPushButton* chosen = cells.at(i);
        EXPECT_EQ(inView(chosen).size(), chosen->size()) << chosen->text().toStdString() << " not wholly in view";
        // Its spelled-out form names it for a screen reader.
        EXPECT_TRUE(chosen->accessibleName().startsWith(QStringLiteral("Super+")))
            << chosen->accessibleName().toStdString();
    }
    // A wheel notch moves by whole rows.
    QScrollBar* bar = grid->verticalScrollBar();
    // Starts at the top, where there is room for a step down; at the end of the range the step
    // would move nothing.
    bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    processPendingEvents();
    expectNoHalfCells("one step down");
}

} // namespace
