// label: backup
#include "backup/ArchiveNaming.h"
#include "backup/BackupManager.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace wisp;

namespace {

// Fixes the moment, builds archive names from a pattern, project name, description and version,
// and compares them with the exact text expected; then goes the other way and reads description
// and version out of finished names. The table and the one-moment test go through BackupManager,
// which takes no time argument, so a ScopedTestClock has to be alive around the call. The
// shortening test calls ArchiveNaming::fileName directly with its own moment, which is why the
// same instant reads 1405 in the table and 1305 there.
struct NamingCase {
    const char* label;
    const char* pattern; // nullptr: the initial pattern
    // Absent and empty differ: with the default "auto", an absent description ends the name in
    // _1405_auto, while an empty one keeps the default out and ends it in _1405.
    std::optional<QString> description;
    // Absent and empty both leave out the " v" part; a single space counts as a version and gives
    // "MyApp v _2025-03-07_1405.zip".
    std::optional<QString> version;
    QString projectName;
    QString defaultDescription;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamingCase; otherwise a failure prints the struct's raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os)
{
    *os << c.label;
}

class ArchiveNamingTable : public ::testing::TestWithParam<NamingCase> {};

// 14:05 on 7 March 2025 in Berlin (13:05 UTC): the name uses local time.
const QDateTime kNowUtc(QDate(2025, 3, 7), QTime(13, 5, 30), Qt::UTC);

TEST_P(ArchiveNamingTable, BuildsTheName)
{
    const NamingCase& c = GetParam();
    ScopedTestClock clock(kNowUtc, QTimeZone("Europe/Berlin"));
    BackupConfiguration config;
    // Null keeps the pattern a new configuration starts with. An empty string is a pattern of its
    // own and leaves nothing but ".zip".
    if (c.pattern)
        config.namingPattern = QString::fromUtf8(c.pattern);
    config.defaultDescription = c.defaultDescription;
    EXPECT_EQ(BackupManager::generateBackupFileName(c.projectName, config, c.description, c.version), c.expected)
        << c.label;
}

const QString kApp = QStringLiteral("MyApp");

// The expected names pin the clean-up as well as the tokens. In "api/beta: done?" the slash, colon
// and question mark become underscores and the one left at the end is dropped, giving "api_beta_
// done"; "::" shrinks to nothing in the same way. A description without a token in the pattern is
// appended after an underscore. A {Date} inside the project name is expanded too, so "X{Date}"
// becomes "X2025-03-07".
INSTANTIATE_TEST_SUITE_P(
    Patterns, ArchiveNamingTable,
    ::testing::Values(
        NamingCase{"description", nullptr, QStringLiteral("fix login"), {}, kApp, {},
                   QStringLiteral("MyApp_2025-03-07_1405_fix login.zip")},
        NamingCase{"no description", nullptr, {}, {}, kApp, {}, QStringLiteral("MyApp_2025-03-07_1405.zip")},
        NamingCase{"version", nullptr, {}, QStringLiteral("1.2"), kApp, {}, QStringLiteral("MyApp v1.2_2025-03-07_1405.zip")},
        NamingCase{"blank version is not empty", nullptr, {}, QStringLiteral(" "), kApp, {},
                   QStringLiteral("MyApp v _2025-03-07_1405.zip")},
        NamingCase{"empty version", nullptr, {}, QString(), kApp, {}, QStringLiteral("MyApp_2025-03-07_1405.zip")},
        NamingCase{"forbidden characters", nullptr, QStringLiteral("api/beta: done?"), {}, kApp, {},
                   QStringLiteral("MyApp_2025-03-07_1405_api_beta_ done.zip")},
        NamingCase{"all nine forbidden", "{ProjectName}", {}, {}, QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), {},
                   QStringLiteral("a_b_c_d_e_f_g_h_i_j.zip")},
        NamingCase{"trailing underscore", nullptr, QStringLiteral("release_"), {}, kApp, {},
                   QStringLiteral("MyApp_2025-03-07_1405_release.zip")},
        NamingCase{"appended description", "{ProjectName}-{Date}", QStringLiteral("nightly"), {}, kApp, {},
                   QStringLiteral("MyApp-2025-03-07_nightly.zip")},
        NamingCase{"no token, no description", "{ProjectName}-{Date}", {}, {}, kApp, {},
                   QStringLiteral("MyApp-2025-03-07.zip")},
        NamingCase{"lone token stays", "{Description}-{ProjectName}", {}, {}, kApp, {},
                   QStringLiteral("{Description}-MyApp.zip")},
        NamingCase{"capital suffix kept", "{ProjectName}.ZIP", {}, {}, kApp, {}, QStringLiteral("MyApp.ZIP")},
        NamingCase{"no second suffix", "{ProjectName}.zip", {}, {}, kApp, {}, QStringLiteral("MyApp.zip")},
        NamingCase{"underscore runs", nullptr, {}, {}, QStringLiteral("My__App"), {},
                   QStringLiteral("My_App_2025-03-07_1405.zip")},
        NamingCase{"only colons", "{ProjectName}", {}, {}, QStringLiteral("::"), {}, QStringLiteral(".zip")},
        NamingCase{"empty pattern", "", {}, {}, kApp, {}, QStringLiteral(".zip")},
        NamingCase{"default description", nullptr, {}, {}, kApp, QStringLiteral("auto"),
                   QStringLiteral("MyApp_2025-03-07_1405_auto.zip")},
        NamingCase{"empty description beats the default", nullptr, QString(), {}, kApp, QStringLiteral("auto"),
                   QStringLiteral("MyApp_2025-03-07_1405.zip")},
        NamingCase{"unknown tokens stay", "{ProjectName}_{Branch}_{Time}", {}, {}, kApp, {},
                   QStringLiteral("MyApp_{Branch}_1405.zip")},
        NamingCase{"token inside the project name", "{ProjectName}", {}, {}, QStringLiteral("X{Date}"), {},
                   QStringLiteral("X2025-03-07.zip")},
        NamingCase{"non-ASCII passes", nullptr, QStringLiteral("修复 é"), {}, QStringLiteral("Café"), {},
                   QStringLiteral("Café_2025-03-07_1405_修复 é.zip")}),
    [](const ::testing::TestParamInfo<NamingCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so two
        // labels that differ only in punctuation would clash.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ArchiveNaming, DateAndTimeComeFromOneMoment)
{
    // 23:59:59.9 local: a second reading of the clock must not give the next
    // day's time with this day's date.
    ScopedTestClock clock(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 900), Qt::UTC));
    const QString name = BackupManager::generateBackupFileName(QStringLiteral("P"), BackupConfiguration{}, {}, {});
    // The minute is cut, not rounded: 23:59:59.9 still reads 2359.
    EXPECT_EQ(name, QStringLiteral("P_2025-12-31_2359.zip"));
}

// The limit counts UTF-8 bytes. "MyApp_2025-03-07_1305_" takes 22 and ".zip" 4, which leaves 229
// of 255 for the description. A plain byte cut there would split a two-byte letter; 114 whole ones
// take 228, and the name comes to 254 bytes.
TEST(ArchiveNaming, LongDescriptionIsShortenedAtACharacterBoundaryJustEnough)
{
    const QDateTime now = kNowUtc;
    BackupConfiguration config;
    // Four-byte characters (emoji) and two-byte ones: a byte cut would split them.
    const QString description = QString(200, QChar(0x00E9)) + QString::fromUtf8("😀😀😀😀");
    const QString name = ArchiveNaming::fileName(QStringLiteral("MyApp"), config, description, {}, now);
    const QByteArray bytes = name.toUtf8();
    EXPECT_LE(bytes.size(), 255);
    EXPECT_GT(bytes.size(), 255 - 4); // just enough: less than one character more would fit
    EXPECT_TRUE(name.startsWith(QStringLiteral("MyApp_2025-03-07_1305_")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".zip")));
    // Half of a surrogate pair would not survive the trip to UTF-8 and back.
    EXPECT_EQ(QString::fromUtf8(bytes), name); // valid UTF-8 throughout
    // A replacement character already in the name would pass the round trip unchanged, so it is
    // looked for separately.
    EXPECT_FALSE(name.contains(QChar(0xFFFD)));

    // A name that fits keeps its description whole.
    const QString fits = ArchiveNaming::fileName(QStringLiteral("MyApp"), config, QString(200, QLatin1Char('a')), {}, now);
    EXPECT_EQ(fits.toUtf8().size(), 22 + 200 + 4);

    // Combining accents stay with their letter.
    const QString combining = QString(120, QLatin1Char('a')) + QStringLiteral("e\u0301e\u0301e\u0301");
    const QString cut = ArchiveNaming::fileName(QString(100, QLatin1Char('P')), config, combining, {}, now, 230);
    EXPECT_LE(cut.toUtf8().size(), 230);
    EXPECT_FALSE(cut.chopped(4).endsWith(QLatin1Char('e'))) << cut.toStdString();
}

// Number 1 stands for the first archive and leaves the name alone; the suffix keeps its case.
TEST(ArchiveNaming, CopyNumberGoesBeforeTheSuffix)
{
    EXPECT_EQ(ArchiveNaming::withCopyNumber(QStringLiteral("MyApp_2025-03-07_1405.zip"), 1),
              QStringLiteral("MyApp_2025-03-07_1405.zip"));
    EXPECT_EQ(ArchiveNaming::withCopyNumber(QStringLiteral("MyApp_2025-03-07_1405.zip"), 2),
              QStringLiteral("MyApp_2025-03-07_1405 (2).zip"));
    EXPECT_EQ(ArchiveNaming::withCopyNumber(QStringLiteral("MyApp.ZIP"), 12), QStringLiteral("MyApp (12).ZIP"));
}

// The results follow the position of the underscores, not the look of a date: what comes after the
// third one is the description, with its own underscores kept. "My_App_2026-03-14_09-00-00_fix"
// therefore yields "09-00-00_fix", because the project name used up one. The version is what
// follows " v" before the first underscore, so "Dev vault" yields "ault".
TEST(ArchiveNamingReading, DescriptionAndVersionComeBackFromTheFileName)
{
    struct Case {
        QString path;
        // Nothing found must come back as nullopt; an empty string would fail the comparison.
        std::optional<QString> description;
        std::optional<QString> version;
    };
    const QList<Case> cases = {
        {"/b/App_2026-03-14_09-00-00.zip", std::nullopt, std::nullopt},
        {"/b/App_2026-03-14_09-00-00_before_refactor.zip", "before_refactor", std::nullopt},
        {"/b/App v2.1_2026-03-14_09-00-00_fix.zip", "fix", "2.1"},
        {"/b/My_App_2026-03-14_09-00-00_fix.zip", "09-00-00_fix", std::nullopt},
        {"/b/NoUnderscore.zip", std::nullopt, std::nullopt},
        {"/b/App v  _2026_x_y.zip", "y", std::nullopt},
        // A second archive of the same name: the copy number is no part of it.
        {"/b/App v3_2026-03-14_09-00-00_fix (2).zip", "fix", "3"},
        {"/b/App_2026-03-14_09-00-00 (3).zip", std::nullopt, std::nullopt},
        // Horizontal white space of any kind is trimmed from the version, a
        // line break is not; a file name alone reads the same as a path.
        {QString::fromUtf8("Tool v\u00a02.0\t\u2003_2024-05-01_0930.zip"), std::nullopt, "2.0"},
        {"Tool v2\n_2024-05-01_0930.zip", std::nullopt, "2\n"},
        {"Tool v_2024-05-01_0930_x.zip", "x", std::nullopt},
        {"Dev vault_2024-05-01_0930.zip", std::nullopt, "ault"},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveNaming::descriptionFromFileName(c.path), c.description) << c.path.toStdString();
        EXPECT_EQ(ArchiveNaming::versionFromFileName(c.path), c.version) << c.path.toStdString();
    }
}

} // namespace
