/*
 * Finds the wording for a count in the interface language. countedPattern asks pluralCategory for
 * the form, looks up the key with that suffix and falls back to the plain key; countedText then
 * adds the number. agoText puts an elapsed time through the same path.
 */
#include "store/CountedText.h"

#include "store/LanguageManager.h"
#include "util/ElapsedTime.h"
#include "util/SafeFormatter.h"

#include <QRegularExpression>

namespace wisp {

QString pluralCategory(const QString& languageCode, qint64 n)
{
    const QString language = languageCode.section(QLatin1Char('-'), 0, 0);
    if (language == QLatin1String("ru")) {
        // The last two digits decide: 1 and 21 give "one" but 11 gives "many"; 3 and 22 give "few"
        // but 12 to 14 give "many", as do 5 and 20.
        const qint64 mod10 = n % 10;
        const qint64 mod100 = n % 100;
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
            return QStringLiteral("few");
        return QStringLiteral("many");
    }
    if (language == QLatin1String("fr"))
        return n == 0 || n == 1 ? QStringLiteral("one") : QStringLiteral("other");
    if (language == QLatin1String("ja") || language == QLatin1String("ko") || language == QLatin1String("zh"))
        return QStringLiteral("other");
    // English, German, Spanish, Italian, Portuguese.
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString countedPattern(const QString& key, qint64 n)
{
    const QString category = pluralCategory(LanguageManager::shared().currentBundleCode(), n);
    if (category != QLatin1String("other")) {
        const QString formKey = key + QLatin1Char('_') + category;
        const QString form = localized(formKey);
        // Getting the key itself back means the table has no such form.
        if (form != formKey)
            return form;
    }
    return localized(key);
}

QString countedText(const QString& key, qint64 n)
{
    const QString text = countedPattern(key, n);
    static const QRegularExpression specifier(QStringLiteral("%(\\d+\\$)?(l{0,2}d|i|u|@)"));
    // Positional specifiers such as "%1$d" count as well, so the number is not put in front a
    // second time.
    if (text.contains(specifier))
        return format(text, n);
    return QString::number(n) + QLatin1Char(' ') + text;
}

QString agoText(const AgoKeys& keys, double seconds)
{
    // Also catches negative ages, so only 60 seconds and more are split into units.
    if (seconds < 60.0)
        return localized(keys.justNow);
    const elapsed::Span span = elapsed::split(seconds);
    switch (span.unit) {
    case elapsed::Unit::Seconds: break;
    case elapsed::Unit::Minutes: return countedText(keys.minutes, span.count);
    case elapsed::Unit::Hours: return countedText(keys.hours, span.count);
    case elapsed::Unit::Days: return countedText(keys.days, span.count);
    }
    return localized(keys.justNow);
}

} // namespace wisp
