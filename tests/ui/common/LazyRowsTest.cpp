// label: scale_view
#include "ui/common/LazyRows.h"
#include "ui/common/ScrollPage.h"

#include "support/TestEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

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

TEST(LazyRows, PassesItsRowsMinimumWidthUp)
{
    // A list shown on its own at its size hint: the window grows to what its
    // rows cannot do without, as it would around a layout of the rows, and
    // no row is drawn narrower than that.
    const struct {
        const char* name;
        int minimumColumnWidth;
        int columns;
        int widthInRows; // how many rows side by side the window must hold
    } cases[] = {{"one column", 0, 0, 1}, {"a grid of cards", 120, 0, 1}, {"two fixed columns", 0, 2, 2}};
    constexpr int kRowMinimum = 260;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* rows = new LazyRows(&window);
        rows->setSpacing(8);
        if (c.minimumColumnWidth > 0)
            rows->setMinimumColumnWidth(c.minimumColumnWidth);
        if (c.columns > 0)
            rows->setColumns(c.columns);
        rows->setFactory([](int index, QWidget* parent) -> QWidget* {
            auto* row = new QWidget(parent);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            auto* name = new QLabel(QStringLiteral("Project %1").arg(index), row);
            name->setMinimumWidth(kRowMinimum - 72 - 8);
            line->addWidget(name);
            auto* set = new QPushButton(QStringLiteral("Set"), row);
            set->setFixedWidth(72);
            line->addWidget(set);
            return row;
        });
        column->addWidget(rows);
        rows->reset(6);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return rows->rowAt(0) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] {
            const QList<QWidget*> made = rows->madeRows();
            return std::all_of(made.begin(), made.end(), [](QWidget* row) { return row->width() >= kRowMinimum; });
        })) << "rows " << rows->rowAt(0)->width() << " px wide";
        EXPECT_GE(rows->minimumSizeHint().width(), c.widthInRows * kRowMinimum);
        EXPECT_GE(window.width(), c.widthInRows * kRowMinimum);
    }
}
