// label: settings_view
// Combo boxes take the pick a screen reader makes in their list, and only that.
#include "ui/common/ComboBoxAssistivePicks.h"

#include "support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Sets up a three-item combo box with the assistive picks attached, and toggles list items through
// the accessibility tree instead of with mouse or keys. A toggle must end in one activated signal,
// the new current index and a closed list. Plain movement of the current item must not, although
// it changes the list's selection as well.
struct ComboBoxAssistivePicksTest : ::testing::Test {
    QComboBox box;
    std::unique_ptr<QSignalSpy> activated;

    void SetUp() override
    {
        box.addItems({"Follow the system", "Light", "Dark"});
        ComboBoxAssistivePicks::follow(&box);
        box.show();
        activated = std::make_unique<QSignalSpy>(&box, &QComboBox::activated);
    }
    // What AT-SPI's Toggle on a list item does.
    void toggleItem(int row)
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box)->child(0);
        ASSERT_NE(list, nullptr);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        // Makes sure the accessible child is the row meant. These assertions return only from this
        // helper, so the test itself continues after a failure here.
        ASSERT_EQ(item->text(QAccessible::Name), box.itemText(row));
        item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }
};

} // namespace

TEST_F(ComboBoxAssistivePicksTest, AnItemSelectedByAScreenReaderIsPickedWithTheListOpenOrClosed)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open list" : "closed list");
        // A programmatic index change does not emit activated, so this resets the box without
        // counting as a pick.
        box.setCurrentIndex(0);
        activated->clear();
        if (open)
            box.showPopup();
        toggleItem(2);
        ASSERT_TRUE(waitUntil([&] { return activated->size() == 1; }));
        EXPECT_EQ(activated->first().first().toInt(), 2);
        EXPECT_EQ(box.currentIndex(), 2);
        EXPECT_FALSE(box.view()->isVisible());
        // Leaves time for a second, late activation to show up before the count is checked again.
        spinEventLoop(5);
        EXPECT_EQ(activated->size(), 1);
    }
}

TEST_F(ComboBoxAssistivePicksTest, ThePointerAndArrowKeysOverTheOpenListPickNothing)
{
    box.showPopup();
    ASSERT_TRUE(waitUntil([&] { return box.view()->isVisible(); }));
    // Hovering moves the current item with the selection.
    box.view()->setCurrentIndex(box.model()->index(1, 0));
    spinEventLoop(5);
    // Moves from row 1 to row 2, which is why Return below is expected to pick index 2.
    QTest::keyClick(box.view(), Qt::Key_Down);
    spinEventLoop(5);
    EXPECT_TRUE(activated->isEmpty());
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(box.view()->isVisible());
    // Return still picks the item under the keyboard.
    QTest::keyClick(box.view(), Qt::Key_Return);
    ASSERT_EQ(activated->size(), 1);
    EXPECT_EQ(activated->first().first().toInt(), 2);
}
