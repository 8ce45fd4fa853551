/*
 * Measures the signed gap between two moments in seconds, and cuts a number of seconds into whole
 * units by size alone, whatever its sign.
 */
#include "util/ElapsedTime.h"

#include <cmath>

namespace wisp::elapsed {

double secondsBetween(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }

Span split(double seconds)
{
    const double x = std::fabs(seconds);
    if (x < 60.0)
        return {Unit::Seconds, qint64(x), 0};
    // 125.9 gives 2 minutes, rest 5.
    if (x < 3600.0)
        return {Unit::Minutes, qint64(x / 60.0), qint64(std::fmod(x, 60.0))};
    if (x < 86400.0)
        return {Unit::Hours, qint64(x / 3600.0), qint64(std::fmod(x, 3600.0) / 60.0)};
    return {Unit::Days, qint64(x / 86400.0), 0};
}

} // namespace wisp::elapsed
