// label: names_and_languages
// Archive names that would pass the destination's file-name limit: the name
// part gives way, cut between characters, and the rest of the name stays.
#include "backup/ArchiveNaming.h"
#include "util/FileNameFit.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace wisp;

namespace {

const QDateTime kNow(QDate(2025, 3, 7), QTime(13, 5), Qt::UTC);

int bytes(const QString& text)
{
    return int(text.toUtf8().size());
}

// `unit` repeated to exactly `size` bytes: whole characters, with ASCII
// "x" in front where the characters leave bytes over.
QString nameOfBytes(const QString& unit, int size)
{
    const QString body = leadingCharacters(unit.repeated(size), size);
    return QString(size - bytes(body), QLatin1Char('x')) + body;
}

QString marker(const QString& projectName)
{
    return QChar(0x2026) +
           QString::fromLatin1(
               QCryptographicHash::hash(projectName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

QString fileName(const QString& project, const QString& pattern, const std::optional<QString>& description,
                 const std::optional<QString>& version, int limit, int copy = 1,
                 const QDateTime& now = kNow)
{
    BackupConfiguration config;
    config.namingPattern = pattern;
    return ArchiveNaming::fileName(project, config, description, version, now, limit, copy);
}

// How much of the project name a shortened archive name keeps (the name's
// start that ends right before the marker); -1 when it is not shortened.
qsizetype keptOfProjectName(const QString& name, const QString& project)
{
    const qsizetype at = name.indexOf(marker(project));
    if (at < 0)
        return -1;
    const QString before = name.left(at);
    for (qsizetype kept = std::min(at, project.size()); kept > 0; --kept) {
        if (before.endsWith(project.left(kept)))
            return kept;
    }
    return 0;
}

bool atCharacterBoundary(const QString& text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

const QString kDefaultPattern = QStringLiteral("{ProjectName}_{Date}_{Time}_{Description}");
const QString kLongDescription =
    QStringLiteral("Refactor \u767B\u5F55 \U0001F469\u200D\U0001F4BB caf\u0065\u0301 \u0645\u0631\u062D\u0628\u0627 ")
        .repeated(8);

struct Script {
    const char* label;
    QString unit;
};
const Script kScripts[] = {
    {"ASCII", QStringLiteral("Project name ")},
    {"CJK", QStringLiteral("\u9879\u76EE\u540D\u79F0")},
    {"emoji with joiners", QStringLiteral("\U0001F469\u200D\U0001F4BB\U0001F3F3\uFE0F\u200D\U0001F308")},
    {"combining marks", QStringLiteral("e\u0301a\u0308o\u0302\u0323")},
    {"right to left", QStringLiteral("\u0645\u0634\u0631\u0648\u0639 \u0637\u0648\u064A\u0644 ")},
};

// Checks one archive name against the limit; returns how much of the project
// name a shortened name kept (-1: not shortened).
qsizetype expectFits(const QString& project, const QString& pattern, const std::optional<QString>& description,
                     const std::optional<QString>& version, int limit)
{
    const QString whole = fileName(project, pattern, description, version, std::numeric_limits<int>::max());
    const QString name = fileName(project, pattern, description, version, limit);
    const std::string shown = name.toStdString();
    EXPECT_LE(bytes(name), limit) << shown;
    if (bytes(whole) <= limit) {
        EXPECT_EQ(name, whole);
        return -1;
    }
    EXPECT_TRUE(name.endsWith(whole.right(4))) << shown; // ".zip" or ".ZIP"
    EXPECT_EQ(name.contains(QLatin1String("2025-03-07")), pattern.contains(QLatin1String("{Date}"))) << shown;
    EXPECT_EQ(name.contains(QLatin1String("_1305")), pattern.contains(QLatin1String("{Time}"))) << shown;
    if (pattern == kDefaultPattern) {
        EXPECT_EQ(ArchiveNaming::versionFromFileName(name), version) << shown;
    }
    const qsizetype kept = keptOfProjectName(name, project);
    if (kept >= 0) {
        EXPECT_TRUE(atCharacterBoundary(project, kept)) << shown;
        EXPECT_GE(bytes(project.left(kept)), limit / 3) << shown;
        // A shortened name part leaves room for a description.
        if (description) {
            EXPECT_TRUE(name.contains(description->left(9))) << shown;
        }
    }
    // A description that had to be cut keeps all that fits: one more
    // character would not.
    if (description && !name.contains(*description)) {
        EXPECT_GT(bytes(name), limit - 12) << shown;
    }
    return kept;
}

} // namespace

// Every script, every naming pattern, with and without a description and a
// version, at two limits: names that fit come out as they are; longer ones
// fit, keep the date, time, extension and version whole, cut the project
// name between characters (the same cut whatever the description), and keep
// the description as far as it fits.
TEST(ArchiveNameFit, ShortensOnlyTheNamesThatDoNotFit)
{
    const QString patterns[] = {kDefaultPattern, QStringLiteral("{ProjectName}-{Date}"),
                                QStringLiteral("{Description}-{ProjectName}"), QStringLiteral("{ProjectName}.ZIP"),
                                QStringLiteral("{Date}_{Time}_{ProjectName}_{Description}")};
    const std::optional<QString> descriptions[] = {std::nullopt, QStringLiteral("fix login"), kLongDescription};
    for (const int limit : {255, 143}) {
        // The default pattern adds 20 bytes: these give names just under, at
        // and just over the limit, and the longest folder name there is.
        for (const int projectBytes : {limit - 22, limit - 20, limit - 19, 255}) {
            for (const Script& script : kScripts) {
                const QString project = nameOfBytes(script.unit, projectBytes);
                for (const QString& pattern : patterns) {
                    SCOPED_TRACE(testing::Message() << limit << " " << script.label << " " << projectBytes
                                                    << " bytes, " << pattern.toStdString());
                    std::optional<qsizetype> keptBefore;
                    for (const std::optional<QString>& description : descriptions) {
                        SCOPED_TRACE(description ? bytes(*description) : -1);
                        expectFits(project, pattern, description, QStringLiteral("2.1"), limit);
                        // Every archive of the project starts alike.
                        const qsizetype kept = expectFits(project, pattern, description, std::nullopt, limit);
                        if (keptBefore && kept >= 0) {
                            EXPECT_EQ(kept, *keptBefore);
                        }
                        if (kept >= 0)
                            keptBefore = kept;
                    }
                }
            }
        }
    }
}

// Two long names alike in their first 250 bytes give two archive names, and a
// project's archives sort by their date and time as before, whatever their
// descriptions and copy numbers.
TEST(ArchiveNameFit, ShortenedNamesStayUniqueAndSortByDate)
{
    const QString base = nameOfBytes(QStringLiteral("\u9879\u76EE "), 250);
    const QString first = fileName(base + QStringLiteral("abcde"), kDefaultPattern, std::nullopt, std::nullopt, 255);
    const QString second = fileName(base + QStringLiteral("abcdf"), kDefaultPattern, std::nullopt, std::nullopt, 255);
    EXPECT_NE(first, second);

    const QString project = base + QStringLiteral("abcde");
    const QStringList inOrder = {
        fileName(project, kDefaultPattern, kLongDescription, std::nullopt, 255, 1,
                 QDateTime(QDate(2025, 3, 6), QTime(23, 59), Qt::UTC)),
        fileName(project, kDefaultPattern, QStringLiteral("zzz"), std::nullopt, 255, 1,
                 QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC)),
        fileName(project, kDefaultPattern, std::nullopt, std::nullopt, 255, 1,
                 QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC)),
    };
    QStringList sorted = inOrder;
    sorted.sort();
    EXPECT_EQ(sorted.join(QLatin1Char('\n')).toStdString(), inOrder.join(QLatin1Char('\n')).toStdString());

    // A second archive in the same minute: the same name with " (2)".
    const QString copy = fileName(project, kDefaultPattern, std::nullopt, std::nullopt, 255, 2,
                                  QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
    EXPECT_EQ(copy, ArchiveNaming::withCopyNumber(inOrder.last(), 2));
    EXPECT_LE(bytes(copy), 255);
}

// A pattern whose own text cannot fit: nothing to shorten, the name comes
// back whole for the caller to refuse.
TEST(ArchiveNameFit, APatternLongerThanTheLimitIsLeftWhole)
{
    const QString pattern = QString(260, QLatin1Char('p')) + QStringLiteral("_{ProjectName}_{Date}");
    const QString name = fileName(QStringLiteral("App"), pattern, QStringLiteral("fix"), std::nullopt, 255);
    EXPECT_EQ(name, fileName(QStringLiteral("App"), pattern, QStringLiteral("fix"), std::nullopt,
                             std::numeric_limits<int>::max()));
    EXPECT_GT(bytes(name), 255);
}
