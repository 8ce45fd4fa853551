#pragma once

#include <QString>

namespace wisp {

// The plural form a language uses for a count: "one", "few" or "many" where
// the language has it, else "other".
QString pluralCategory(const QString& languageCode, qint64 n);

// The text of `key` for the count `n` in the interface language: the form
// "<key>_one", "<key>_few" or "<key>_many" that the language's plural rule
// picks for `n` when the table has it, else `key` itself. A pattern ("%d
// projects") is filled with `n`; a plain word ("projects") follows the number
// ("3 projects").
QString countedText(const QString& key, qint64 n);
// The text of `key` in the plural form for `n` (as countedText picks it),
// unfilled: for a pattern that takes more than the count.
QString countedPattern(const QString& key, qint64 n);

// The keys of one "… ago" family: a text under a minute, and a counted
// pattern each for minutes, hours and days.
struct AgoKeys {
    QString justNow;
    QString minutes;
    QString hours;
    QString days;
};

// How long ago `seconds` were, in one unit, truncated ("5 minutes ago"); a
// negative age (a moment still to come) reads as just now.
QString agoText(const AgoKeys& keys, double seconds);

} // namespace wisp
