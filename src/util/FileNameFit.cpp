/*
 * Shortens names to a byte limit without cutting a visible character. The limit comes from the
 * file system, the cut from a binary search over grapheme boundaries, and the archive form
 * reserves room for its ending before it asks for the cut.
 */
#include "util/FileNameFit.h"

#include <QFile>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <unistd.h>

namespace wisp {

int fileNameLimit(const QString& folder)
{
    constexpr long kDefault = 255;
    // pathconf gives -1 both on failure and when there is no limit; either way the default
    // applies.
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return int(limit > 0 ? std::min(limit, kDefault) : kDefault);
}

QString leadingCharacters(const QString& text, const std::function<bool(const QString&)>& fits)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    // The longest start that fits: a binary search over the boundaries.
    qsizetype low = 0; // boundaries before `low` fit
    // Boundaries from `high` on do not fit. The search ends when the two meet, leaving `low` as
    // the number of starts that fit.
    qsizetype high = boundaries.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (fits(text.left(boundaries.at(middle))))
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? QString() : text.left(boundaries.at(low - 1));
}

QString leadingCharacters(const QString& text, int maxBytes)
{
    return leadingCharacters(text, [maxBytes](const QString& start) { return start.toUtf8().size() <= maxBytes; });
}

QString archiveNameWithin(const QString& archiveName, int maxBytes)
{
    if (archiveName.toUtf8().size() <= maxBytes)
        return archiveName;
    QString stem = archiveName;
    if (stem.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        stem.chop(4);
    // The tail takes 7 bytes, 3 of them the ellipsis, so a limit of 20 leaves 13 for the stem.
    const QString tail = QChar(0x2026) + QStringLiteral(".zip");
    return leadingCharacters(stem, maxBytes - int(tail.toUtf8().size())) + tail;
}

} // namespace wisp
