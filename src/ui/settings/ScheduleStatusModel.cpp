/*
 * Turns a snapshot of the scheduler into the texts of the status card, without keeping state or
 * reading the clock. describe() picks the running text, chooses one source for the next-backup
 * line and translates the keys from warningKeys(). nextBackupText() formats the distance between
 * two times in either direction.
 */
#include "ui/settings/ScheduleStatusModel.h"

#include "store/CountedText.h"
#include "store/LanguageManager.h"
#include "ui/common/LiteralLookup.h"
#include "util/SafeFormatter.h"

#include <cstdlib>

namespace wisp {

ScheduleStatus ScheduleStatusModel::describe(const ScheduleStatusInput& input, const QDateTime& now)
{
    ScheduleStatus status;
    status.running = input.isRunning;
    status.statusText = localized(input.isRunning ? QStringLiteral("schedule_running")
                                                  : QStringLiteral("schedule_stopped"));
    const ScheduleConfiguration& config = input.config;
    // The order decides: outside work hours a time-based, enabled schedule shows that notice even
    // when a next date is known. The activity text appears only without a date, and if nothing
    // matches the line stays empty.
    if (config.scheduleType == ScheduleType::timeBased && config.isEnabled && !input.withinWorkHours)
        status.nextBackupText = localized(QStringLiteral("time_outside_work_hours"));
    else if (input.nextScheduledBackup)
        status.nextBackupText = nextBackupText(*input.nextScheduledBackup, now);
    else if (config.scheduleType == ScheduleType::activityBased)
        status.nextBackupText = localizedLiteral(QStringLiteral("Git commit"));
    for (const QString& key : warningKeys(config))
        status.warnings << localized(key);
    return status;
}

QString ScheduleStatusModel::nextBackupText(const QDateTime& next, const QDateTime& now)
{
    // The sign is taken from the milliseconds before truncation, so 400 ms ahead reads "0s" and
    // 400 ms past reads "0s ago".
    const qint64 ms = now.msecsTo(next);
    const bool future = ms >= 0;
    const qint64 x = std::llabs(ms) / 1000; // whole seconds, truncated
    const QString seconds = future ? QStringLiteral("s") : QStringLiteral("s ago");
    if (x < 60)
        return QString::number(x) + seconds;
    if (x < 3600) {
        const qint64 m = x / 60;
        const qint64 s = x % 60;
        if (s == 0)
            return QString::number(m) + (future ? QStringLiteral("m") : QStringLiteral("m ago"));
        return QString::number(m) + QStringLiteral("m ") + QString::number(s) + seconds;
    }
    if (x < 86400) {
        // Leftover seconds are dropped: 7500 s gives 2 hours and 5 minutes, while 3659 s gives 1
        // hour and 0 minutes and takes the hours-only text.
        const int h = int(x / 3600);
        const int m = int((x % 3600) / 60);
        if (m == 0)
            return countedText(future ? QStringLiteral("time_hours_future") : QStringLiteral("time_hours_ago_format"), h);
        return format(localized(future ? QStringLiteral("time_hours_m_future") : QStringLiteral("time_hours_m_ago")), h, m);
    }
    // Whole days only: 180000 s, a little over two days, reads "2d".
    return QString::number(x / 86400) + (future ? QStringLiteral("d") : QStringLiteral("d ago"));
}

QStringList ScheduleStatusModel::warningKeys(const ScheduleConfiguration& config)
{
    if (!config.isEnabled)
        return {};
    QStringList keys;
    if (config.priorityProjects.isEmpty())
        keys << QStringLiteral("schedule_warning_no_projects");
    if (config.workDays.empty())
        keys << QStringLiteral("schedule_warning_no_work_days");
    // Equal hours count as an empty span too: 9 to 9 warns, 9 to 10 does not.
    if (config.workHoursStart >= config.workHoursEnd)
        keys << QStringLiteral("schedule_warning_no_work_hours");
    return keys;
}

} // namespace wisp
