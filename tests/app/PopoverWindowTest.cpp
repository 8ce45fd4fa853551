// label: short_screens
// The popover's window around a content that asks for 760x750: it gives the
// content the height there is and never scrolls up and down; only a screen
// narrower than the content makes it scroll sideways.
#include "app/PopoverWindow.h"

#include "support/TestEnvironment.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// A header of 100 px above a page that scrolls.
class Content : public QWidget {
public:
    Content()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new QLabel(QStringLiteral("header"), this);
        header->setFixedHeight(100);
        column->addWidget(header);
        column->addWidget(new QScrollArea(this), 1);
        setFixedWidth(760);
        setMaximumHeight(750);
    }
    QSize sizeHint() const override { return QSize(760, 750); }
};

QScrollArea* frameOf(PopoverWindow& window) { return window.findChild<QScrollArea*>(QStringLiteral("popoverFrame")); }

} // namespace

TEST(PopoverWindow, TakesTheHeightThereIsAndScrollsSidewaysOnlyWhenTooNarrow)
{
    const struct {
        const char* name;
        QSize window;
        bool sideways;
    } cases[] = {
        {"as asked", QSize(762, 752), false},
        {"short", QSize(762, 600), false},
        {"short and narrow", QSize(600, 400), true},
    };
    for (const auto& c : cases) {
        auto* content = new Content;
        PopoverWindow window(content);
        window.setWindowSize(c.window);
        window.show();
        processPendingEvents();
        QScrollArea* frame = frameOf(window);
        EXPECT_EQ(frame->horizontalScrollBar()->isVisible(), c.sideways) << c.name;
        EXPECT_FALSE(frame->verticalScrollBar()->isVisible()) << c.name;
        EXPECT_EQ(frame->verticalScrollBar()->maximum(), 0) << c.name << ": it scrolls up and down";
        // The content keeps its width and fills the height above the bar.
        EXPECT_EQ(content->width(), 760) << c.name;
        EXPECT_EQ(content->height(), frame->viewport()->height()) << c.name;
    }
}

TEST(PopoverWindow, AnOrdinaryWindowShrinksNoFurtherThanItsContentAllows)
{
    auto* content = new Content;
    PopoverWindow window(content);
    window.setPopoverMode(false);
    EXPECT_EQ(window.wantedSize(), QSize(760, 750));
    window.setWindowSize(QSize(760, 600));
    window.show();
    processPendingEvents();
    EXPECT_EQ(window.size(), QSize(760, 600));
    EXPECT_EQ(window.maximumSize(), QSize(760, 750));
    EXPECT_EQ(window.minimumSize(), QSize(760, content->minimumSizeHint().height()));
    // Made as small as it goes, the page still scrolls inside and the header
    // stays whole.
    window.resize(window.minimumSize());
    processPendingEvents();
    EXPECT_EQ(content->height(), window.height());
    EXPECT_EQ(frameOf(window)->verticalScrollBar()->maximum(), 0);
}
