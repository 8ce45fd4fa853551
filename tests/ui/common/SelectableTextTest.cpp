// label: what_the_user_reads
// A selectable text with a room kept for it: a text that needs more room has
// its name (or, without one, itself) shortened in the middle, never through
// a character a reader sees as one, to exactly the room's height; the whole
// text stays its tooltip, its name and description for screen readers, and
// what a selection across the "…" copies.
#include "ui/common/SelectableText.h"

#include "support/TestEnvironment.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>

using namespace wisp;
using namespace wisp::test;

namespace {

const QChar kEllipsis(0x2026);

class CopiedText : public SelectableText {
public:
    // What a copy of the characters [from, to) of the shown text puts on the clipboard.
    QString copied(qsizetype from, qsizetype to)
    {
        QTextCursor cursor(document());
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        const std::unique_ptr<QMimeData> data(createMimeDataFromSelection());
        return data ? data->text() : QString();
    }
};

// Whether position `at` of `text` lies between two graphemes.
bool betweenGraphemes(const QString& text, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

TEST(SelectableTextShortening, WhatNeedsMoreThanTheRoomIsCutInItsNamesMiddle)
{
    const QString before = QStringLiteral("The archive is damaged and “");
    const QString after = QStringLiteral("” cannot be read.");
    const struct {
        const char* what;
        QString name;
        bool named; // the name is given as the part to shorten
        bool shortened;
    } cases[] = {
        {"a short name", QStringLiteral("main.c"), true, false},
        {"a path of wide letters", QStringLiteral("Folder/").repeated(20) + QString(240, QLatin1Char('W')), true, true},
        {"Japanese", QStringLiteral("日本語の長いファイル名").repeated(20), true, true},
        // Each a letter with a mark above it, a flag, a family: never cut in two.
        {"graphemes of many characters",
         QStringLiteral("e\u0301\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(60), true,
         true},
        {"no part given", QStringLiteral("x").repeated(400), false, true},
    };
    CopiedText text;
    QFont font = text.font();
    font.setPixelSize(10);
    text.setFont(font);
    text.setRoomFor({QStringLiteral("A line or two of room: ") + QString(120, QLatin1Char('n'))});
    constexpr int kWidth = 240;
    text.resize(kWidth, 100);
    const int room = text.heightForWidth(kWidth);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString whole = before + c.name + after;
        std::optional<SelectableText::Part> part;
        if (c.named)
            part = SelectableText::Part{before.size(), c.name.size()};
        text.setText(whole, part);
        text.resize(kWidth, text.heightForWidth(kWidth));
        processPendingEvents();
        const QString shown = text.shownText();
        EXPECT_EQ(text.text(), whole);
        EXPECT_EQ(text.accessibleName(), whole);
        EXPECT_EQ(text.isShortened(), c.shortened) << shown.toStdString();
        EXPECT_EQ(text.heightForWidth(kWidth), room) << "the room, whatever the text";
        if (!c.shortened) {
            EXPECT_EQ(shown, whole);
            EXPECT_TRUE(text.toolTip().isEmpty());
            continue;
        }
        const qsizetype cut = shown.indexOf(kEllipsis);
        ASSERT_GE(cut, 0) << shown.toStdString();
        const qsizetype tail = shown.size() - cut - 1; // what follows the "…"
        if (c.named) {
            EXPECT_TRUE(shown.startsWith(before) && shown.endsWith(after)) << shown.toStdString();
            EXPECT_GT(cut, before.size()) << "the name's start shows";
            EXPECT_GT(tail, after.size()) << "the name's end shows";
        }
        EXPECT_TRUE(whole.startsWith(shown.left(cut)) && whole.endsWith(shown.right(tail)));
        EXPECT_TRUE(betweenGraphemes(whole, cut)) << "cut at " << cut;
        EXPECT_TRUE(betweenGraphemes(whole, whole.size() - tail)) << "cut until " << whole.size() - tail;
        EXPECT_EQ(text.toolTip(), whole);
        EXPECT_EQ(text.accessibleDescription(), whole);
        // Copied: all of it, what lies before the "…", and a stretch across it.
        EXPECT_EQ(text.copied(0, shown.size()), whole);
        EXPECT_EQ(text.copied(0, cut), shown.left(cut));
        EXPECT_EQ(text.copied(cut - 2, cut + 3), whole.mid(cut - 2, whole.size() - tail - (cut - 2) + 2));
    }
}

} // namespace
