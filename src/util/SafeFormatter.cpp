/*
 * Fills a pattern in one left-to-right pass: each specifier picks an argument by index and a small
 * helper for its kind turns that argument into text. Nothing goes through a C printf, so an
 * argument of another type is converted by QVariant rather than misread. Length modifiers on
 * integers are read and then ignored, as integers are formatted at 64 bits.
 */
#include "util/SafeFormatter.h"

#include <QLocale>

namespace wisp {

namespace {

QString asObjectText(const QVariant& v)
{
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Up to 15 significant digits without trailing zeros: 0.1 gives 0.1 and 2.0 gives 2.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QString asIntegerText(const QVariant& v, bool isUnsigned)
{
    if (!v.isValid())
        return {};
    if (isUnsigned)
        return QString::number(v.toULongLong());
    // The cast cuts toward zero, so 2.7 gives 2, where QVariant's own integer conversion rounds.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(static_cast<qlonglong>(v.toDouble()));
    return QString::number(v.toLongLong());
}

QString asFloatText(const QVariant& v, int precision)
{
    if (!v.isValid())
        return {};
    return QString::number(v.toDouble(), 'f', precision);
}

} // namespace

QString formatString(const QString& pattern, const QVariantList& args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    int nextArg = 0;
    const int n = pattern.size();
    int i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const int start = i;
        int j = i + 1;
        if (j < n && pattern.at(j) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j + 1;
            continue;
        }
        // Optional position "N$".
        int position = -1;
        {
            int k = j;
            int value = 0;
            // Three digits at most, so value stays within 999. Digits without a $ after them leave
            // j in place: in %5d the 5 is then read as the conversion, %5 is kept as written and
            // the d follows as plain text.
            while (k < n && pattern.at(k).isDigit() && k - j < 3) {
                value = value * 10 + pattern.at(k).digitValue();
                ++k;
            }
            if (k > j && k < n && pattern.at(k) == QLatin1Char('$') && value > 0) {
                position = value - 1;
                j = k + 1;
            }
        }
        // Optional precision ".N".
        int precision = -1;
        if (j < n && pattern.at(j) == QLatin1Char('.')) {
            int k = j + 1;
            int value = 0;
            // Two digits at most, so the precision stays within 99.
            while (k < n && pattern.at(k).isDigit() && k - j <= 2) {
                value = value * 10 + pattern.at(k).digitValue();
                ++k;
            }
            if (k > j + 1) {
                precision = value;
                j = k;
            }
        }
        // Length modifiers.
        int k = j;
        while (k < n && pattern.at(k) == QLatin1Char('l') && k - j < 2)
            ++k;
        const bool hasLength = k > j;
        // The pattern ends inside a specifier, so its tail is kept: 50% stays 50%.
        if (k >= n) {
            out += pattern.mid(start);
            break;
        }
        const QChar conv = pattern.at(k);
        enum Kind { Object, Signed, Unsigned, Float, Unknown } kind = Unknown;
        if (conv == QLatin1Char('@') && !hasLength && precision < 0)
            kind = Object;
        else if ((conv == QLatin1Char('d') || conv == QLatin1Char('i')) && precision < 0)
            kind = Signed;
        else if (conv == QLatin1Char('u') && precision < 0)
            kind = Unsigned;
        else if (conv == QLatin1Char('f') && !hasLength)
            kind = Float;
        if (kind == Unknown) {
            // Leave the whole unknown specifier as written.
            out += pattern.mid(start, k - start + 1);
            i = k + 1;
            continue;
        }
        // A positional specifier does not advance nextArg: in %2$@ %@ the second one takes
        // args.at(0). An index past the list gives an invalid QVariant, which the helpers turn
        // into empty text.
        const int argIndex = position >= 0 ? position : nextArg++;
        const QVariant arg = argIndex < args.size() ? args.at(argIndex) : QVariant();
        switch (kind) {
        case Object:
            out += asObjectText(arg);
            break;
        case Signed:
            out += asIntegerText(arg, false);
            break;
        case Unsigned:
            out += asIntegerText(arg, true);
            break;
        case Float:
            out += asFloatText(arg, precision < 0 ? 6 : precision);
            break;
        case Unknown:
            break;
        }
        i = k + 1;
    }
    return out;
}

} // namespace wisp
