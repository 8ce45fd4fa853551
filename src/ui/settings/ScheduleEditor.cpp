/*
 * Turns a change from a control into two steps: an immediate write to the manager's live
 * configuration, and a queued task that hands the configuration to updateConfiguration(). Most
 * setters queue the task only if the first step changed something. Work days and priority projects
 * skip the first step and are applied inside the task.
 */
#include "ui/settings/ScheduleEditor.h"

#include "triggers/ScheduleManager.h"

#include <QTimer>

namespace wisp {

ScheduleEditor::ScheduleEditor(ScheduleManager& manager) : m_manager(&manager) {}

bool ScheduleEditor::edit(const std::function<void(ScheduleConfiguration&)>& change)
{
    if (!m_manager)
        return false;
    // Works on a copy, so the manager sees one finished configuration, and none at all if it
    // compares equal.
    ScheduleConfiguration config = m_manager->scheduleConfig();
    change(config);
    if (config == m_manager->scheduleConfig())
        return false;
    m_manager->setScheduleConfig(config);
    return true;
}

void ScheduleEditor::queueApply(std::function<void(ScheduleManager&)> after,
                                std::function<void(ScheduleConfiguration&)> change)
{
    if (!m_manager)
        return;
    // The task captures the manager and not the editor, so it still runs if the editor has gone in
    // the meantime.
    ScheduleManager* manager = m_manager.data();
    // The manager as context: nothing runs once it is gone.
    QTimer::singleShot(0, manager, [manager, after = std::move(after), change = std::move(change)] {
        // Read when the task runs, not when it was queued: if the start is set to 9 and the end to
        // 18 in one turn, the first task already passes on both.
        ScheduleConfiguration config = manager->scheduleConfig();
        if (change)
            change(config);
        manager->updateConfiguration(config);
        // Runs last, so that starting, stopping or re-timing comes after the configuration has
        // been updated.
        if (after)
            after(*manager);
    });
}

void ScheduleEditor::setEnabled(bool enabled)
{
    if (!edit([&](ScheduleConfiguration& c) { c.isEnabled = enabled; }))
        return;
    queueApply([enabled](ScheduleManager& manager) {
        if (enabled)
            manager.startSchedule();
        else
            manager.stopSchedule();
    });
}

void ScheduleEditor::chooseType(ScheduleType type)
{
    // The result is ignored on purpose: clicking the type already chosen still queues a store.
    edit([&](ScheduleConfiguration& c) { c.scheduleType = type; });
    queueApply();
}

void ScheduleEditor::setTimeInterval(TimeInterval interval)
{
    if (edit([&](ScheduleConfiguration& c) { c.timeInterval = interval; }))
        queueApply([](ScheduleManager& manager) { manager.updateNextScheduledBackup(true); });
}

void ScheduleEditor::setOnlyBackupWhenChanged(bool on)
{
    if (edit([&](ScheduleConfiguration& c) { c.onlyBackupWhenChanged = on; }))
        queueApply();
}

void ScheduleEditor::setDailyBackupTime(int hour)
{
    if (edit([&](ScheduleConfiguration& c) { c.dailyBackupTime = hour; }))
        queueApply();
}

void ScheduleEditor::setWeeklyBackupDay(int day)
{
    if (edit([&](ScheduleConfiguration& c) { c.weeklyBackupDay = day; }))
        queueApply();
}

void ScheduleEditor::setWeeklyBackupTime(int hour)
{
    if (edit([&](ScheduleConfiguration& c) { c.weeklyBackupTime = hour; }))
        queueApply();
}

void ScheduleEditor::setWorkHoursStart(int hour)
{
    if (edit([&](ScheduleConfiguration& c) { c.workHoursStart = hour; }))
        queueApply();
}

void ScheduleEditor::setWorkHoursEnd(int hour)
{
    if (edit([&](ScheduleConfiguration& c) { c.workHoursEnd = hour; }))
        queueApply();
}

void ScheduleEditor::writeWorkDays(const std::set<qint64>& days)
{
    // The set as it was at this change goes with the task.
    queueApply({}, [days](ScheduleConfiguration& c) { c.workDays = days; });
}

void ScheduleEditor::writePriorityProjects(const QStringList& names)
{
    queueApply({}, [names](ScheduleConfiguration& c) { c.priorityProjects = names; });
}

} // namespace wisp
