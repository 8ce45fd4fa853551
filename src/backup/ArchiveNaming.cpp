#include "backup/ArchiveNaming.h"

#include "util/FileNameFit.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

namespace wisp {

namespace {

QString buildName(const QString& projectName, const BackupConfiguration& config, const QString& descriptionText,
                  const std::optional<QString>& version, const QDateTime& now)
{
    const QString pattern = config.namingPattern;
    const bool patternHasDescription = pattern.contains(QLatin1String("{Description}"));

    QString projectPart = projectName;
    if (version && !version->isEmpty())
        projectPart += QStringLiteral(" v") + *version;

    QString name = pattern;
    name.replace(QLatin1String("{ProjectName}"), projectPart);
    name.replace(QLatin1String("{Date}"), now.toString(QStringLiteral("yyyy-MM-dd")));
    name.replace(QLatin1String("{Time}"), now.toString(QStringLiteral("HHmm")));

    if (!descriptionText.isEmpty()) {
        name.replace(QLatin1String("{Description}"), descriptionText);
        if (!patternHasDescription)
            name += QLatin1Char('_') + descriptionText;
    } else {
        name.replace(QLatin1String("_{Description}"), QString());
    }
    return ArchiveNaming::sanitized(name);
}

int utf8Length(const QString& text)
{
    return int(text.toUtf8().size());
}

// The archive's file name without the " (n)" that tells a second archive of
// the same name from the first ("App_..._x (2).zip" -> "App_..._x.zip").
QString fileNameWithoutCopyNumber(const QString& fileNameOrPath)
{
    QString name = QFileInfo(fileNameOrPath).fileName();
    static const QRegularExpression copyNumber(QStringLiteral(" \\(\\d+\\)(?=\\.[zZ][iI][pP]$)"));
    name.remove(copyNumber);
    return name;
}

// Spaces, tabs and the other space separators; line breaks are not.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontalSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::optional<QString> ArchiveNaming::descriptionFromFileName(const QString& fileNameOrPath)
{
    const QStringList pieces = fileNameWithoutCopyNumber(fileNameOrPath).split(QLatin1Char('_'));
    if (pieces.size() <= 3)
        return std::nullopt;
    QString description = pieces.mid(3).join(QLatin1Char('_'));
    description.remove(QStringLiteral(".zip"));
    if (description.isEmpty())
        return std::nullopt;
    return description;
}

std::optional<QString> ArchiveNaming::versionFromFileName(const QString& fileNameOrPath)
{
    QString name = fileNameWithoutCopyNumber(fileNameOrPath);
    name.remove(QStringLiteral(".zip"));
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return std::nullopt;
    const QString first = name.left(underscore);
    const qsizetype marker = first.lastIndexOf(QStringLiteral(" v"));
    if (marker < 0)
        return std::nullopt;
    const QString version = trimmedHorizontalSpace(first.mid(marker + 2));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

QString ArchiveNaming::fitted(const Builder& build, const QString& projectName, const QString& description,
                              int maxBytes, int copyNumber)
{
    const auto named = [&](const QString& project, const QString& text) {
        return withCopyNumber(build(project, text), copyNumber);
    };
    const auto fits = [&](const QString& name) { return utf8Length(name) <= maxBytes; };
    const QString whole = named(projectName, description);
    if (fits(whole))
        return whole;

    QString project = projectName;
    if (!fits(named(projectName, QString()))) {
        // The name part gives way. Its cut depends on the limit alone, not on
        // the description or the copy number.
        const auto shortened = [&](const std::function<bool(const QString&)>& within) -> QString {
            const auto fitsCut = [&](const QString& cut) { return within(shortenedProjectName(projectName, cut)); };
            if (!fitsCut(QString()))
                return QString();
            return shortenedProjectName(projectName, leadingCharacters(projectName, fitsCut));
        };
        const int budget = maxBytes - maxBytes / 4;
        project = shortened([&](const QString& name) { return utf8Length(build(name, QString())) <= budget; });
        if (project.isEmpty()) // the pattern's own text takes more than the budget
            project = shortened([&](const QString& name) { return fits(named(name, QString())); });
        if (project.isEmpty())
            return whole; // no shortening fits
    }
    const QString text =
        leadingCharacters(description, [&](const QString& start) { return fits(named(project, start)); });
    return named(project, text);
}

QString ArchiveNaming::shortenedProjectName(const QString& projectName, const QString& cut)
{
    QString start = cut;
    while (!start.isEmpty() && isHorizontalSpace(start.back()))
        start.chop(1);
    const QByteArray digest = QCryptographicHash::hash(projectName.toUtf8(), QCryptographicHash::Sha256);
    return start + QChar(0x2026) + QString::fromLatin1(digest.toHex().left(8));
}

QString ArchiveNaming::fileName(const QString& projectName, const BackupConfiguration& config,
                                const std::optional<QString>& description, const std::optional<QString>& version,
                                const QDateTime& now, int maxBytes, int copyNumber)
{
    const QString descriptionText = description ? *description : config.defaultDescription;
    return fitted([&](const QString& name,
                      const QString& text) { return buildName(name, config, text, version, now); },
                  projectName, descriptionText, maxBytes, copyNumber);
}

QString ArchiveNaming::withCopyNumber(const QString& fileName, int copyNumber)
{
    if (copyNumber <= 1)
        return fileName;
    const QString number = QStringLiteral(" (%1)").arg(copyNumber);
    if (fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return fileName.left(fileName.size() - 4) + number + fileName.right(4);
    return fileName + number;
}

QString ArchiveNaming::sanitized(const QString& input)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = input;
    for (QChar& c : name) {
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    }
    while (name.contains(QLatin1String("__")))
        name.replace(QLatin1String("__"), QLatin1String("_"));
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    if (!name.toLower().endsWith(QLatin1String(".zip")))
        name += QStringLiteral(".zip");
    return name;
}

} // namespace wisp
