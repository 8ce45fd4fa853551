#include "util/DateTextFormatter.h"

#include "util/Clock.h"

namespace wisp {

namespace {
QString mediumDatePattern(const QLocale& locale)
{
    // Qt has long and short date forms only; the medium form is the short one
    // with a four-digit year and, where the language writes month names in
    // its short dates, an abbreviated month.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QStringLiteral("MMM d, yyyy");
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    if (!pattern.contains(QStringLiteral("yyyy")))
        pattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return pattern;
}
} // namespace

QString DateTextFormatter::mediumDate(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.toTimeZone(Clock::timeZone()).date(), mediumDatePattern(locale));
}

QString DateTextFormatter::shortTime(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.toTimeZone(Clock::timeZone()).time(), locale.timeFormat(QLocale::ShortFormat));
}

QString DateTextFormatter::mediumDateShortTime(const QDateTime& when, const QLocale& locale)
{
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    return mediumDate(when, locale) + (english ? QStringLiteral(" at ") : QStringLiteral(" ")) +
           shortTime(when, locale);
}

QString DateTextFormatter::shortDateShortTime(const QDateTime& when, const QLocale& locale)
{
    const QDateTime local = when.toTimeZone(Clock::timeZone());
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    return locale.toString(local.date(), QLocale::ShortFormat) + (english ? QStringLiteral(", ") : QStringLiteral(" ")) +
           locale.toString(local.time(), locale.timeFormat(QLocale::ShortFormat));
}

} // namespace wisp
