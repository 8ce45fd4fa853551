#pragma once

#include <QDateTime>

namespace wisp::elapsed {

// The one unit a relative time text counts in. Units change at exactly 60,
// 3600 and 86400 seconds; every count is truncated toward zero.
enum class Unit { Seconds, Minutes, Hours, Days };

struct Span {
    Unit unit = Unit::Seconds;
    qint64 count = 0; // whole units
    qint64 rest = 0;  // the next smaller unit left over: seconds of a minute, minutes of an hour (0 otherwise)
};

// Seconds from `from` to `to`, with the fraction (negative when `to` is earlier).
double secondsBetween(const QDateTime& from, const QDateTime& to);
// `seconds` split into its unit; a negative value is measured by its size.
Span split(double seconds);

} // namespace wisp::elapsed
