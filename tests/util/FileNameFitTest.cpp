// label: names_and_languages
#include "util/FileNameFit.h"

#include <gtest/gtest.h>

using namespace wisp;

// A cut never splits a character as a reader sees it, nor a UTF-8 sequence.
TEST(FileNameFit, CutsFallBetweenCharacters)
{
    // The limit counts UTF-8 bytes. A CJK character here takes 3, so 8 bytes hold two and leave 2
    // unused. The accented e takes 1 + 2, too much for the 2 bytes left after "a". The joined
    // emoji takes 4 + 3 + 4 = 11, so with "a" it needs 12 and is dropped whole at 11.
    const struct {
        const char* label;
        QString text;
        int maxBytes;
        QString expected;
    } cases[] = {
        {"fits whole", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"ASCII", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"CJK: not one byte of the next", QStringLiteral("\u9879\u76EE\u540D"), 8, QStringLiteral("\u9879\u76EE")},
        {"accent stays with its letter", QStringLiteral("ae\u0301b"), 3, QStringLiteral("a")},
        {"emoji with joiners whole", QStringLiteral("a\U0001F469\u200D\U0001F4BBb"), 11, QStringLiteral("a")},
        {"emoji with joiners fits", QStringLiteral("a\U0001F469\u200D\U0001F4BBb"), 12,
         QStringLiteral("a\U0001F469\u200D\U0001F4BB")},
        {"right to left", QStringLiteral("\u0645\u0634\u0631\u0648\u0639"), 5, QStringLiteral("\u0645\u0634")},
        {"no room", QStringLiteral("\u9879"), 2, QString()},
    };
    // When even the first character is too long, the result is empty.
    for (const auto& c : cases)
        EXPECT_EQ(leadingCharacters(c.text, c.maxBytes), c.expected) << c.label;
}
