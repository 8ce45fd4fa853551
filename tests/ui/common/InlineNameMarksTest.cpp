// label: what_the_user_reads
// A control character in a name shown on one line (a restore's reason, the
// archive preview, the history, a notification) is marked so that a reader
// sees it: measured as a screen draws it, at the smallest text size a name
// is shown in and at the body size, in both themes and with the fonts of a
// Latin and a Japanese interface, the mark stands out from the ground as the
// text does (4.5:1 at least) and is as tall as the text's small letters.
#include "app/ThemeManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "util/FileNameBytes.h"

#include "support/TestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>

using namespace wisp;
using namespace wisp::test;

namespace {

// What `text` drawn in `font` shows between two of its characters, as a
// screen shows it (once over): the most contrasting ink against the ground,
// and the height of the ink that stands out 3:1 or more.
struct Drawn {
    double ratio = 1.0;
    int strongInkHeight = 0;
};

Drawn drawnPart(const QString& text, const QFont& font, const QPalette& palette, qsizetype from, qsizetype to)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    constexpr int kMargin = 4;
    const int left = int(std::floor(line.cursorToX(from))) + kMargin;
    const int right = int(std::ceil(line.cursorToX(to))) + kMargin;
    const QColor ground = palette.color(QPalette::Window);
    QImage image(int(std::ceil(line.naturalTextWidth())) + 2 * kMargin, int(std::ceil(line.height())) + 2 * kMargin,
                 QImage::Format_RGB32);
    image.fill(ground);
    {
        QPainter painter(&image);
        painter.setPen(palette.color(QPalette::WindowText));
        layout.draw(&painter, QPointF(kMargin, kMargin));
    }
    Drawn drawn;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            const double ratio = contrastRatio(image.pixelColor(x, y), ground);
            drawn.ratio = std::max(drawn.ratio, ratio);
            if (ratio >= 3.0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    drawn.strongInkHeight = bottom < top ? 0 : bottom - top + 1;
    return drawn;
}

TEST(InlineNameMarks, EachControlCharacterIsMarkedAsPlainlyAsTheText)
{
    const struct {
        const char* what;
        QString character;
    } characters[] = {
        {"a line feed", QStringLiteral("\n")},
        {"a tab", QStringLiteral("\t")},
        {"a carriage return", QStringLiteral("\r")},
        {"a bell", QStringLiteral("\x07")},
        {"an escape", QStringLiteral("\x1b")},
        {"delete", QStringLiteral("\x7f")},
        {"a C1 next line", QString(QChar(0x85))},
        {"a line separator", QString(QChar(0x2028))},
        {"a paragraph separator", QString(QChar(0x2029))},
    };
    for (const char* language : {"en", "ja"}) {
        Fonts::applyApplicationFont(QString::fromLatin1(language));
        for (const QPalette& palette : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
            for (const Fonts::Style style : {Fonts::Style::Caption, Fonts::Style::Body}) {
                const QFont font = Fonts::font(style);
                for (const auto& c : characters) {
                    SCOPED_TRACE(std::string(language) + ", " +
                                 (palette.color(QPalette::Window).lightness() < 128 ? "dark" : "light") + ", " +
                                 std::to_string(font.pixelSize()) + " px, " + c.what);
                    const QString shown = inlineFileName(QStringLiteral("report") + c.character + "final.txt");
                    ASSERT_TRUE(shown.startsWith(QStringLiteral("report")) && shown.endsWith(QStringLiteral("final.txt")));
                    const qsizetype markEnd = shown.size() - qsizetype(qstrlen("final.txt"));
                    for (const QChar ch : shown)
                        EXPECT_FALSE(ch.category() == QChar::Other_Control || ch == QChar::LineSeparator ||
                                     ch == QChar::ParagraphSeparator)
                            << "U+" << QString::number(ch.unicode(), 16).toStdString() << " left in the name";
                    const Drawn mark = drawnPart(shown, font, palette, 6, markEnd);
                    // The text's own small letters: the "o" of "report".
                    const Drawn letter = drawnPart(shown, font, palette, 3, 4);
                    EXPECT_GE(mark.ratio, 4.5) << shown.toStdString();
                    EXPECT_GE(mark.ratio, letter.ratio * 0.9) << "the text itself reaches " << letter.ratio;
                    EXPECT_GE(mark.strongInkHeight, letter.strongInkHeight) << shown.toStdString();
                }
            }
        }
    }
    Fonts::applyApplicationFont(QStringLiteral("en"));
}

} // namespace
