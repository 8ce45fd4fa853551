// label: projects_view
// Scroll areas as a screen reader walks them: a child asked for by an index
// counted before a scroll bar went answers with nothing, never a crash.
#include "ui/common/ScrollAreaAccessible.h"

#include "ui/common/ScrollPage.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace wisp;

TEST(ScrollAreaAccessibleTest, ChildrenFollowTheScrollBarAndStaleIndexesGiveNothing)
{
    installScrollAreaAccessible();
    ScrollPage page;
    page.resize(300, 200);
    auto* tall = new QWidget(page.body());
    tall->setMinimumHeight(1000);
    page.column()->addWidget(tall);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.verticalScrollBar()->isVisible());

    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&page);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->role(), QAccessible::Client);
    ASSERT_EQ(area->childCount(), 2); // the viewport and the vertical bar
    EXPECT_EQ(area->child(0)->object(), page.viewport());
    EXPECT_EQ(area->child(1)->object(), page.verticalScrollBar()->parentWidget());
    EXPECT_EQ(area->indexOfChild(area->child(1)), 1);
    EXPECT_EQ(area->child(1)->parent()->object(), &page);

    // The content now fits: the bar goes, and a reader still holding the old count asks for it.
    tall->setMinimumHeight(10);
    QCoreApplication::processEvents();
    ASSERT_FALSE(page.verticalScrollBar()->isVisible());
    EXPECT_EQ(area->childCount(), 1);
    EXPECT_EQ(area->child(1), nullptr);
    EXPECT_EQ(area->child(-1), nullptr);
}
