// label: scale_view
#include "ui/common/LazyRows.h"
#include "ui/common/ScrollPage.h"

#include "support/TestEnvironment.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A list of `count` labelled rows in a 700 x 300 scrolling page; every fifth
// row is twice as tall. Counts the rows the factory made.
struct ListPage {
    explicit ListPage(int count, int minimumColumnWidth = 0)
    {
        page.resize(700, 300);
        rows = new LazyRows(page.body());
        rows->setSpacing(8);
        rows->setMinimumColumnWidth(minimumColumnWidth);
        rows->setFactory([this](int index, QWidget* parent) -> QWidget* {
            ++made;
            auto* row = new QLabel(QString::number(index), parent);
            row->setObjectName(QStringLiteral("row"));
            row->setFixedHeight(index % 5 == 0 ? 60 : 30);
            return row;
        });
        page.column()->addWidget(rows);
        page.column()->addStretch(1);
        page.show();
        rows->reset(count);
    }
    // The rows a finder (or a screen reader) sees.
    qsizetype visibleChildren() const { return rows->findChildren<QLabel*>(QStringLiteral("row")).size(); }
    bool scrollUntilMade(int index)
    {
        // Heights measured on the way change the range: keep going down.
        return waitUntil([&] {
            page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
            return rows->rowAt(index) != nullptr;
        });
    }

    ScrollPage page;
    LazyRows* rows = nullptr;
    int made = 0;
};

} // namespace

TEST(LazyRows, MakesOnlyTheRowsNearTheViewAndFollowsTheScroll)
{
    ListPage list(2000);
    ASSERT_TRUE(waitUntil([&] { return list.rows->rowAt(0) != nullptr; }));
    EXPECT_EQ(list.rows->count(), 2000);
    EXPECT_LT(list.made, 80) << "a screenful and a margin, not the whole list";
    EXPECT_EQ(list.rows->rowAt(1999), nullptr);
    EXPECT_EQ(list.visibleChildren(), list.rows->madeRows().size());

    ASSERT_TRUE(list.scrollUntilMade(1999));
    EXPECT_EQ(list.rows->rowAt(0), nullptr) << "rows far above the view are dropped";
    EXPECT_EQ(list.visibleChildren(), list.rows->madeRows().size());
    EXPECT_LT(list.made, 300);

    // Made rows follow each other without overlapping, each at its own height.
    const QList<QWidget*> made = list.rows->madeRows();
    for (qsizetype i = 1; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->y(), made[i - 1]->geometry().bottom() + 1 + 8) << i;
        EXPECT_EQ(made[i]->height(), list.rows->indexOf(made[i]) % 5 == 0 ? 60 : 30);
    }
    EXPECT_LE(made.last()->geometry().bottom(), list.rows->height());
}

TEST(LazyRows, LaysCardsSideBySideAndKeepsTheFocusedRow)
{
    ListPage list(300, 300);
    ASSERT_TRUE(waitUntil([&] { return list.rows->rowAt(2) != nullptr; }));
    EXPECT_EQ(list.rows->columnCount(), 2) << "640 px hold two columns of 300";
    QWidget* first = list.rows->rowAt(0);
    EXPECT_EQ(first->y(), list.rows->rowAt(1)->y());
    EXPECT_GT(list.rows->rowAt(1)->x(), first->geometry().right());
    EXPECT_GT(list.rows->rowAt(2)->y(), first->geometry().bottom());

    first->setFocusPolicy(Qt::StrongFocus);
    first->setFocus();
    ASSERT_TRUE(list.scrollUntilMade(299));
    EXPECT_EQ(list.rows->rowAt(0), first) << "the row with the keyboard focus stays";
    EXPECT_EQ(list.rows->rowAt(2), nullptr);
}

TEST(LazyRows, ResetReplacesTheRowsAtOnceAndAGrowingRowPushesTheNextDown)
{
    ListPage list(3);
    ASSERT_TRUE(waitUntil([&] { return list.visibleChildren() == 3; }));
    QWidget* old = list.rows->rowAt(1);
    // The focus leaves the dropped row for the next one and may scroll the page.
    old->setFocusPolicy(Qt::StrongFocus);
    list.rows->rowAt(2)->setFocusPolicy(Qt::StrongFocus);
    list.page.activateWindow();
    old->setFocus();
    list.rows->reset(1);
    EXPECT_EQ(list.visibleChildren(), 1) << "no row of the old list stays in the tree";
    EXPECT_NE(list.rows->rowAt(0), nullptr);
    EXPECT_EQ(list.rows->rowAt(1), nullptr);
    EXPECT_NE(list.rows->rowAt(0), old);

    list.rows->reset(2);
    ASSERT_TRUE(waitUntil([&] { return list.rows->rowAt(1) != nullptr; }));
    list.rows->rowAt(0)->setFixedHeight(120);
    EXPECT_TRUE(waitUntil([&] { return list.rows->rowAt(1)->y() == 128; }));
    EXPECT_TRUE(waitUntil([&] { return list.rows->height() == 158; }));

    list.rows->reset(0);
    EXPECT_EQ(list.visibleChildren(), 0);
    EXPECT_TRUE(waitUntil([&] { return list.rows->height() == 0; }));
}
