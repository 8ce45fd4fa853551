#pragma once

#include <QHash>
#include <QtGlobal>

#include <ctime>

namespace wisp {

// A date's fields in the local time zone, as the C library gives them.
struct LocalDateFields {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Local dates of many instants without queueing on the C library's time-zone
// lock: localtime_r (which takes that lock, and with TZ unset checks
// /etc/localtime each time) runs only for the first instant of each hour,
// and only the offset from UTC is kept. An hour in which the offset changes
// (a daylight-saving switch) is never memoised: its instants go to
// localtime_r one by one, so dates on either side of a switch come out as the
// C library says. One object per thread; it is not shared.
class LocalTimeOffsets {
public:
    // False when the C library cannot convert the instant.
    bool localFields(time_t utc, LocalDateFields& fields);

    // UTC seconds as fields, pure arithmetic on the proleptic Gregorian calendar.
    static LocalDateFields utcFields(qint64 seconds);

private:
    // The offset from UTC at `utc`, in seconds; false when unknown.
    static bool offsetAt(time_t utc, long& offset);

    QHash<qint64, long> m_byHour; // hour since the epoch -> offset valid all through it
};

} // namespace wisp
