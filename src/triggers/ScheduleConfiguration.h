#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace wisp {

// What drives automatic backups.
enum class ScheduleType { timeBased, activityBased };

// The eleven schedule intervals. Not a length of time: use
// timeIntervalSeconds() where seconds are needed.
enum class TimeInterval {
    every1Minute,
    every5Minutes,
    every15Minutes,
    every30Minutes,
    everyHour,
    every2Hours,
    every4Hours,
    every6Hours,
    every12Hours,
    daily,
    weekly,
};

// Events that start a backup under an activity-based schedule.
enum class ActivityTrigger { gitCommit };

// Raw values as stored in JSON ("timeBased", "1hour", "gitCommit", ...).
QString rawValue(ScheduleType type);
QString rawValue(TimeInterval interval);
QString rawValue(ActivityTrigger trigger);
// Exact (case-sensitive) raw values only; anything else gives no value.
std::optional<ScheduleType> scheduleTypeFromRawValue(const QString& raw);
std::optional<TimeInterval> timeIntervalFromRawValue(const QString& raw);
std::optional<ActivityTrigger> activityTriggerFromRawValue(const QString& raw);
// All cases in declaration order.
QList<ScheduleType> allScheduleTypes();
QList<TimeInterval> allTimeIntervals();
QList<ActivityTrigger> allActivityTriggers();

// Length of one interval in seconds (daily 86400, weekly 604800).
double timeIntervalSeconds(TimeInterval interval);
// The text key of an interval ("schedule_interval_1min", ..., "schedule_daily", "schedule_weekly").
QString timeIntervalDisplayKey(TimeInterval interval);
// The interval's text in the current language (looked up on every call).
QString timeIntervalDisplayName(TimeInterval interval);

// The global backup schedule, also embedded per project in BackupConfiguration.
struct ScheduleConfiguration {
    bool isEnabled = true;
    ScheduleType scheduleType = ScheduleType::timeBased;
    TimeInterval timeInterval = TimeInterval::everyHour;
    QList<ActivityTrigger> activityTriggers{ActivityTrigger::gitCommit};
    bool onlyBackupWhenChanged = true;
    qint64 workHoursStart = 9;          // hours h with start <= h < end are work hours
    qint64 workHoursEnd = 18;
    std::set<qint64> workDays{1, 2, 3, 4, 5}; // Monday = 1 ... Sunday = 7
    bool skipWeekends = true;
    bool skipHolidays = true;
    bool notifyOnSchedule = true;
    bool autoCleanup = true;
    qint64 cleanupAfterDays = 30;
    QStringList priorityProjects;       // names; empty means no project
    qint64 dailyBackupTime = 9;         // hour
    qint64 weeklyBackupTime = 9;        // hour
    qint64 weeklyBackupDay = 1;         // Monday = 1 ... Sunday = 7; stored as given, not clamped

    // Every one of the 17 keys, always.
    QJsonObject toJson() const;
    QByteArray toJsonData() const;

    // Lenient reading: a missing or null key takes its default; a value of
    // the wrong type (or an unknown raw value) fails the whole configuration,
    // with `error` naming the key.
    static std::optional<ScheduleConfiguration> fromJson(const QJsonObject& object, QString* error = nullptr);
    // As fromJson, for JSON text; text that is not a JSON object fails.
    static std::optional<ScheduleConfiguration> fromJsonData(const QByteArray& data, QString* error = nullptr);

    // Field by field; workDays compared as sets, lists in order.
    bool operator==(const ScheduleConfiguration& other) const = default;
};

} // namespace wisp
