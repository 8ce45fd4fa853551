/*
 * Turns an instant into local date fields by adding the zone's offset and splitting the sum as if
 * it were UTC. localFields() takes the offset from the hour's stored entry when there is one;
 * otherwise it asks the C library and stores the answer if the hour proves uniform.
 */
#include "util/LocalTimeOffsets.h"

namespace wisp {

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerDay = 86400;

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates towards zero, which would put instants before 1970 in the wrong hour:
    // -1 / 3600 is 0, and the correction makes it -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

bool LocalTimeOffsets::offsetAt(time_t utc, long& offset)
{
    struct tm local {};
    if (!::localtime_r(&utc, &local))
        return false;
    offset = local.tm_gmtoff;
    return true;
}

bool LocalTimeOffsets::localFields(time_t utc, LocalDateFields& fields)
{
    const qint64 hour = floorDiv(qint64(utc), kSecondsPerHour);
    long offset = 0;
    auto known = m_byHour.constFind(hour);
    if (known != m_byHour.constEnd()) {
        offset = *known;
    } else {
        long first = 0;
        long last = 0;
        const time_t start = time_t(hour * kSecondsPerHour);
        if (!offsetAt(start, first) || !offsetAt(time_t(start + kSecondsPerHour - 1), last))
            return false;
        // Equal offsets at the hour's first and last second are taken to hold for the whole hour.
        if (first == last) {
            m_byHour.insert(hour, first);
            offset = first;
        } else if (!offsetAt(utc, offset)) {
            return false;
        }
    }
    fields = utcFields(qint64(utc) + offset);
    return true;
}

LocalDateFields LocalTimeOffsets::utcFields(qint64 seconds)
{
    // Days to civil date (Howard Hinnant's algorithm).
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    const qint64 rest = seconds - days * kSecondsPerDay;
    // Second 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, so 1 January 1970.
    // Years start in March here, hence the extra year for January and February.
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    LocalDateFields fields;
    fields.year = int(year);
    fields.month = int(month);
    fields.day = int(day);
    fields.hour = int(rest / 3600);
    fields.minute = int(rest % 3600 / 60);
    fields.second = int(rest % 60);
    return fields;
}

} // namespace wisp
