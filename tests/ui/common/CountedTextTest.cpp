// label: projects_view
#include "store/CountedText.h"

#include "store/LanguageManager.h"

#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Checks counted texts in two stages: a language and a number give a plural category, and the
// category selects the form of a string that is then filled with the number. A form that does not
// exist falls back to the text of the key itself.
TEST(CountedText, EachLanguagePicksItsPluralForm)
{
    // Russian looks at the last digits: 21 is "one" and 102 and 24 are "few", but 11, 12 and 111
    // are "many" because endings 11 to 14 are exceptions. French counts 0 as "one"; Japanese,
    // Chinese and Korean have a single form.
    const struct {
        const char* language;
        qint64 n;
        const char* category;
    } cases[] = {
        {"en", 1, "one"},    {"en", 0, "other"},  {"en", 2, "other"},   {"de", 1, "one"},    {"pt-PT", 21, "other"},
        {"fr", 0, "one"},    {"fr", 1, "one"},    {"fr", 2, "other"},   {"ru", 1, "one"},    {"ru", 21, "one"},
        {"ru", 11, "many"},  {"ru", 2, "few"},    {"ru", 24, "few"},    {"ru", 12, "many"},  {"ru", 5, "many"},
        {"ru", 111, "many"}, {"ru", 102, "few"},  {"ja", 1, "other"},   {"zh-Hans", 1, "other"}, {"ko", 3, "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pluralCategory(QString::fromLatin1(c.language), c.n), QString::fromLatin1(c.category))
            << c.language << " " << c.n;
}

TEST(CountedText, TheHeaderBadgeSaysOneProjectNotOneProjects)
{
    const struct {
        const char* language;
        qint64 n;
        const char* text;
    } cases[] = {
        {"English", 0, "0 projects"},   {"English", 1, "1 project"},   {"English", 3, "3 projects"},
        {"Deutsch", 1, "1 Projekt"},    {"Français", 0, "0 projet"},   {"Français", 2, "2 projets"},
        {"Русский", 1, "1 проект"},     {"Русский", 3, "3 проекта"},   {"Русский", 5, "5 проектов"},
        {"Русский", 11, "11 проектов"}, {"Русский", 22, "22 проекта"}, {"日本語", 1, "1 件のプロジェクト"},
    };
    for (const auto& c : cases) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(c.language));
        EXPECT_EQ(countedText(QStringLiteral("projects_count_simple"), c.n), QString::fromUtf8(c.text))
            << c.language << " " << c.n;
    }
    // The language manager is shared by the whole process, so the last language would otherwise
    // carry over. The next test expects English texts.
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

TEST(CountedText, APatternIsFilledAndAMissingFormFallsBackToTheKey)
{
    EXPECT_EQ(countedText(QStringLiteral("time_days_ago_format"), 1), "1 day ago");
    EXPECT_EQ(countedText(QStringLiteral("time_days_ago_format"), 2), "2 days ago");
    // No "_one" form: the key's own text.
    EXPECT_EQ(countedText(QStringLiteral("schedule_notification_success_body"), 1),
              "1 projects were backed up on schedule.");
}

} // namespace
