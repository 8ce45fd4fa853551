// label: activity_view
#include "ui/common/ElidedLabel.h"

#include "support/TestEnvironment.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace wisp;

// Shows texts in a label of fixed width and compares what is displayed with the whole text. The
// label's text() holds the shown version, with its lines separated by breaks, so line count,
// ellipsis and width can be read from it.
TEST(ElidedLabel, CutsTheTextToItsLinesAndKeepsTheWholeInTheToolTip)
{
    const QString longText = QString("word ").repeated(60).trimmed();
    const struct {
        QString text;
        int maxLines;
        int shownLines;
        bool elided;
    } cases[] = {
        {"short", 1, 1, false},
        {"short", 2, 1, false},
        {longText, 1, 1, true},
        {longText, 2, 2, true},
        {"line one\nline two", 1, 1, false}, // a line break reads as a space
    };
    for (const auto& c : cases) {
        ElidedLabel label(c.text, Qt::ElideRight, c.maxLines);
        // The width of 200 is the limit each shown line is measured against below.
        label.resize(200, 60);
        label.show();
        const std::string where = c.text.left(20).toStdString() + " / " + std::to_string(c.maxLines);
        EXPECT_EQ(label.text().count('\n') + 1, c.shownLines) << where;
        EXPECT_EQ(label.isElided(), c.elided) << where;
        EXPECT_EQ(label.text().endsWith(QChar(0x2026)), c.elided) << where;
        EXPECT_EQ(label.toolTip(), c.elided ? c.text : QString()) << where;
        for (const QString& line : label.text().split('\n'))
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line), 200) << where;
        // A long text never forces the layout wider than a few characters.
        EXPECT_LE(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3);
        // Height follows the lines in use, not the maximum: "short" with two lines allowed still
        // asks for one line.
        if (c.maxLines > 1) {
            EXPECT_EQ(label.heightForWidth(200), c.shownLines * label.fontMetrics().lineSpacing()) << where;
        }
    }
}
