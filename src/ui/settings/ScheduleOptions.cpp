/*
 * Builds the value and label pairs for the schedule menus afresh at each call, so that the labels
 * follow the current language.
 */
#include "ui/settings/ScheduleOptions.h"

#include "store/LanguageManager.h"
#include "triggers/ScheduleConfiguration.h"
#include "ui/common/LiteralLookup.h"
#include "util/SafeFormatter.h"

#include <QStringList>

namespace wisp {

QList<ScheduleOption> ScheduleOptions::intervals()
{
    QList<ScheduleOption> options;
    for (TimeInterval interval : allTimeIntervals())
        options.append({int(interval), timeIntervalDisplayName(interval)});
    return options;
}

QList<ScheduleOption> ScheduleOptions::hours(bool withEndOfDay)
{
    QList<ScheduleOption> options;
    // Both ends are included, which gives 24 entries, or 25 with the end of the day.
    const int last = withEndOfDay ? 24 : 23;
    for (int hour = 0; hour <= last; ++hour)
        options.append({hour, hourLabel(hour)});
    return options;
}

QList<ScheduleOption> ScheduleOptions::days()
{
    QList<ScheduleOption> options;
    for (int day = 1; day <= 7; ++day)
        options.append({day, localized(dayKey(day))});
    return options;
}

QString ScheduleOptions::hourLabel(int hour)
{
    // The pattern itself is looked up for translation before the hour is put in, and the hour is
    // not padded.
    return format(localizedLiteral(QStringLiteral("%d:00")), hour);
}

QString ScheduleOptions::dayKey(int day)
{
    static const QStringList keys{
        QStringLiteral("schedule_monday"),   QStringLiteral("schedule_tuesday"), QStringLiteral("schedule_wednesday"),
        QStringLiteral("schedule_thursday"), QStringLiteral("schedule_friday"),  QStringLiteral("schedule_saturday"),
        QStringLiteral("schedule_sunday"),
    };
    // Days count from 1 and the list from 0: day 7 reads index 6, Sunday, while 0 and 8 give an
    // empty string instead of an access out of range.
    return day >= 1 && day <= 7 ? keys.at(day - 1) : QString();
}

} // namespace wisp
