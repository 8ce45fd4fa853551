/*
 * Turns dates, numbers, flags and schedule values into the text that ScheduleManager puts in its
 * log lines. The functions keep no state and can be called in any order. Values that are missing
 * or outside their list still give readable text, so a log line can be built from a damaged
 * configuration.
 */
#include "triggers/ScheduleLog.h"

#include <QStringList>

namespace wisp {

QString scheduleLogDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("nil");
    // The conversion to UTC has to come before formatting, because the offset is appended as fixed
    // text.
    return date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString scheduleLogSeconds(double seconds)
{
    QString text = QString::number(seconds, 'f', 6);
    // Drops trailing zeros but keeps one digit after the point: 3600 goes from "3600.000000" to
    // "3600.0", and 0.25 from "0.250000" to "0.25".
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

QString scheduleLogBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString scheduleLogTypeCaseName(ScheduleType type)
{
    return rawValue(type); // the raw values are the case names
}

QString scheduleLogIntervalCaseName(TimeInterval interval)
{
    switch (interval) {
    case TimeInterval::every1Minute: return QStringLiteral("every1Minute");
    case TimeInterval::every5Minutes: return QStringLiteral("every5Minutes");
    case TimeInterval::every15Minutes: return QStringLiteral("every15Minutes");
    case TimeInterval::every30Minutes: return QStringLiteral("every30Minutes");
    case TimeInterval::everyHour: return QStringLiteral("everyHour");
    case TimeInterval::every2Hours: return QStringLiteral("every2Hours");
    case TimeInterval::every4Hours: return QStringLiteral("every4Hours");
    case TimeInterval::every6Hours: return QStringLiteral("every6Hours");
    case TimeInterval::every12Hours: return QStringLiteral("every12Hours");
    case TimeInterval::daily: return QStringLiteral("daily");
    case TimeInterval::weekly: return QStringLiteral("weekly");
    }
    return QStringLiteral("unknown");
}

QString scheduleLogInterval(TimeInterval interval)
{
    // The membership test comes first because rawValue() would show a value outside the table as
    // "1hour".
    return allTimeIntervals().contains(interval) ? rawValue(interval) : QString::number(int(interval));
}

QString scheduleLogAllIntervals()
{
    QStringList quoted;
    for (TimeInterval interval : allTimeIntervals())
        quoted << QLatin1Char('"') + rawValue(interval) + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString scheduleLogWorkDays(const std::set<qint64>& days)
{
    QStringList items;
    for (qint64 day : days)
        items << QString::number(day);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace wisp
