#include "backup/ArchiveNaming.h"

#include <QTextBoundaryFinder>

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

// `text` without its last character (grapheme cluster), so no letter loses
// its accents and no emoji is split.
QString dropLastCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous <= 0 ? QString() : text.left(previous);
}

} // namespace

QString ArchiveNaming::fileName(const QString& projectName, const BackupConfiguration& config,
                                const std::optional<QString>& description, const std::optional<QString>& version,
                                const QDateTime& now, int maxBytes)
{
    QString descriptionText = description ? *description : config.defaultDescription;
    QString name = buildName(projectName, config, descriptionText, version, now);
    while (utf8Length(name) > maxBytes && !descriptionText.isEmpty()) {
        // Drop characters worth the excess at least, then measure again
        // (sanitising may turn a dropped character into fewer bytes).
        int excess = utf8Length(name) - maxBytes;
        while (excess > 0 && !descriptionText.isEmpty()) {
            const QString shorter = dropLastCharacter(descriptionText);
            excess -= utf8Length(descriptionText) - utf8Length(shorter);
            descriptionText = shorter;
        }
        name = buildName(projectName, config, descriptionText, version, now);
    }
    return name;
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
