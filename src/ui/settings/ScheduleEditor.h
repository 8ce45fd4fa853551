#pragma once

#include "triggers/ScheduleConfiguration.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <set>

namespace wisp {

class ScheduleManager;

// The schedule cards' one way of changing the schedule. Each control's
// change writes its field into the scheduler's live configuration at once
// (every card redraws with it) and queues the follow-up for the next
// event-loop turn: storing the configuration current at that moment, and
// for some controls starting, stopping or re-timing the schedule. A value
// that is already set queues nothing, except a type button.
class ScheduleEditor {
public:
    explicit ScheduleEditor(ScheduleManager& manager);

    void setEnabled(bool enabled);          // then starts or stops the schedule
    void chooseType(ScheduleType type);     // stored on every click
    void setTimeInterval(TimeInterval interval); // then recomputes the next backup time
    void setOnlyBackupWhenChanged(bool on);
    void setDailyBackupTime(int hour);
    void setWeeklyBackupDay(int day);
    void setWeeklyBackupTime(int hour);
    void setWorkHoursStart(int hour);
    void setWorkHoursEnd(int hour);
    // Work days and projects are edited on the cards and written back whole.
    void writeWorkDays(const std::set<qint64>& days);
    void writePriorityProjects(const QStringList& names);

private:
    // Applies `change` to the live configuration; false (and nothing
    // published) when it changed nothing.
    bool edit(const std::function<void(ScheduleConfiguration&)>& change);
    // Next turn: take the then-current configuration, apply `change` to it,
    // store it, then run `after`.
    void queueApply(std::function<void(ScheduleManager&)> after = {},
                    std::function<void(ScheduleConfiguration&)> change = {});

    QPointer<ScheduleManager> m_manager;
};

} // namespace wisp
