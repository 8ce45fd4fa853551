#pragma once

#include "triggers/ScheduleConfiguration.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace wisp {

// What the schedule's status card reads from the scheduler at one moment.
struct ScheduleStatusInput {
    bool isRunning = false;
    std::optional<QDateTime> nextScheduledBackup;
    ScheduleConfiguration config;
    bool withinWorkHours = true; // the scheduler's work-hours test, now
};

// What the status card shows, in the interface language.
struct ScheduleStatus {
    bool running = false;    // green dot, else red
    QString statusText;      // running or stopped
    QString nextBackupText;  // under "Next backup"; may be empty
    QStringList warnings;    // orange lines: why the schedule backs nothing up
};

// The status card's texts: the running state, the next-backup line and the
// reasons an enabled schedule can back nothing up.
class ScheduleStatusModel {
public:
    static ScheduleStatus describe(const ScheduleStatusInput& input, const QDateTime& now);

    // "42s", "5m 30s", "in 2 h 5 min", "2d"; a past `next` reads "42s ago", "2 hours ago".
    static QString nextBackupText(const QDateTime& next, const QDateTime& now);

    // The text keys of the warnings for `config`, in the order shown; none
    // while the schedule is switched off.
    static QStringList warningKeys(const ScheduleConfiguration& config);
};

} // namespace wisp
