/*
 * Turns byte counts into short size texts in steps of 1000. Both formatters take the sign off
 * first, pick the unit by the rounded value and not the raw one, and leave the digits to
 * trimmedNumber. They differ in range: one goes from bytes up to EB, the other stays between KB
 * and GB.
 */
#include "util/ByteCountFormatter.h"

#include <algorithm>
#include <cmath>

namespace wisp {

namespace {
QString trimmedNumber(double value, int decimals)
{
    // "1.50" becomes "1.5" and "2.00" becomes "2". The test for a point protects whole numbers:
    // "100" must keep its zeros.
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
} // namespace

QString formatByteCount(qint64 bytes)
{
    const bool negative = bytes < 0;
    // Converting to double before taking the absolute value matters for the lowest qint64, whose
    // positive counterpart does not fit in a qint64.
    const double magnitude = std::abs(static_cast<double>(bytes));
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (magnitude < 1000.0)
        return sign + QString::number(static_cast<qint64>(magnitude)) +
               (magnitude == 1.0 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = magnitude / 1000.0;
    int unit = 0;
    // Move up a unit when the rounded value would read 1000 or more.
    auto decimalsFor = [](int u) { return u == 0 ? 0 : (u == 1 ? 1 : 2); };
    // 999,950 bytes is 999.95 KB, which would round to 1000, so it moves up and reads "1 MB";
    // 999,499 stays "999 KB". The bound of 5 stops at the last unit, EB.
    while (unit < 5) {
        const double scale = std::pow(10.0, decimalsFor(unit));
        if (std::round(value * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    return sign + trimmedNumber(value, decimalsFor(unit)) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString formatByteCountKBToGB(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::abs(static_cast<double>(bytes));
    // 400 bytes rounds to 0 and is lifted to 1, so a file with contents never looks empty.
    if (magnitude < 1000.0)
        return sign + QString::number(std::max<qint64>(1, std::llround(magnitude / 1000.0))) + QStringLiteral(" KB");
    const double kb = magnitude / 1000.0;
    if (std::round(kb) < 1000.0)
        return sign + trimmedNumber(kb, 0) + QStringLiteral(" KB");
    const double mb = kb / 1000.0;
    // 999,960,000 bytes would round to 1000.0 MB, so it falls through and reads "1 GB".
    if (std::round(mb * 10.0) / 10.0 < 1000.0)
        return sign + trimmedNumber(mb, 1) + QStringLiteral(" MB");
    QString gb = trimmedNumber(kb / 1e6, 2);
    // Thousands separators in the whole part.
    const qsizetype point = gb.indexOf(QLatin1Char('.'));
    // Going from right to left keeps the positions still to come valid: "1234567.5" becomes
    // "1234,567.5", then "1,234,567.5". With three digits or fewer the loop does not run.
    for (qsizetype i = (point < 0 ? gb.size() : point) - 3; i > 0; i -= 3)
        gb.insert(i, QLatin1Char(','));
    return sign + gb + QStringLiteral(" GB");
}

} // namespace wisp
