#pragma once

#include "triggers/ScheduleConfiguration.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <set>

namespace wisp {

// A date as the scheduler's lines show it ("2026-03-02 09:00:00 +0000", in UTC); "nil" for none.
QString scheduleLogDate(const std::optional<QDateTime>& date);
// A number of seconds with a fractional part ("3600.0").
QString scheduleLogSeconds(double seconds);

// "true" / "false".
QString scheduleLogBool(bool value);
// The value's case name ("timeBased"); the raw values are the case names.
QString scheduleLogTypeCaseName(ScheduleType type);
// The value's case name ("everyHour"), "unknown" for a value outside the list.
QString scheduleLogIntervalCaseName(TimeInterval interval);
// The raw value ("1hour"), or the number of a value outside the list.
QString scheduleLogInterval(TimeInterval interval);
// Every interval's raw value, quoted, as a list ("[\"1min\", …]").
QString scheduleLogAllIntervals();
// Weekday numbers as a list ("[1, 2, 3]").
QString scheduleLogWorkDays(const std::set<qint64>& days);

} // namespace wisp
