/*
 * Converts the schedule settings to JSON and back, and holds the one table that interval names,
 * lengths and text keys come from. Writing goes from toJsonData() through toJson(), which takes
 * the stored text of enum values from the rawValue() overloads. Reading goes from fromJsonData()
 * through fromJson(), where the functions that look up raw values accept just the names in the
 * matching list of cases. Hours and weekdays are not tested for range here; ScheduleManager does
 * that before it sets a timer.
 */
#include "triggers/ScheduleConfiguration.h"

#include "store/LanguageManager.h"
#include "util/JsonKeyReader.h"
#include "util/RawValues.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace wisp {

namespace {

// One row per interval. The raw text ends up in saved settings, so changing it makes
// configurations saved earlier fail to load.
struct IntervalInfo {
    TimeInterval interval;
    const char* raw;
    double seconds;
    const char* displayKey;
};

// Row order matters twice: allTimeIntervals() hands the rows out in this order, and info() falls
// back to the row at index 4. Place a new row so that neither is upset.
constexpr std::array<IntervalInfo, 11> kIntervals{{
    {TimeInterval::every1Minute, "1min", 60, "schedule_interval_1min"},
    {TimeInterval::every5Minutes, "5min", 300, "schedule_interval_5min"},
    {TimeInterval::every15Minutes, "15min", 900, "schedule_interval_15min"},
    {TimeInterval::every30Minutes, "30min", 1800, "schedule_interval_30min"},
    {TimeInterval::everyHour, "1hour", 3600, "schedule_interval_1hour"},
    {TimeInterval::every2Hours, "2hours", 7200, "schedule_interval_2hours"},
    {TimeInterval::every4Hours, "4hours", 14400, "schedule_interval_4hours"},
    {TimeInterval::every6Hours, "6hours", 21600, "schedule_interval_6hours"},
    {TimeInterval::every12Hours, "12hours", 43200, "schedule_interval_12hours"},
    {TimeInterval::daily, "daily", 86400, "schedule_daily"},
    {TimeInterval::weekly, "weekly", 604800, "schedule_weekly"},
}};

// Searches the table from the top. A value without a row, such as one cast from a stray integer,
// gets the everyHour row, so the reference is valid in either case: the name is then "1hour" and
// the length 3600 seconds.
const IntervalInfo& info(TimeInterval interval)
{
    for (const auto& i : kIntervals)
        if (i.interval == interval)
            return i;
    return kIntervals[4];
}

} // namespace

QString rawValue(ScheduleType type)
{
    return type == ScheduleType::activityBased ? QStringLiteral("activityBased") : QStringLiteral("timeBased");
}

QString rawValue(TimeInterval interval) { return QString::fromLatin1(info(interval).raw); }

QString rawValue(ActivityTrigger) { return QStringLiteral("gitCommit"); }

std::optional<ScheduleType> scheduleTypeFromRawValue(const QString& raw)
{
    return fromRawValue(raw, allScheduleTypes());
}

std::optional<TimeInterval> timeIntervalFromRawValue(const QString& raw)
{
    // The candidates come from kIntervals by way of allTimeIntervals(), the same table rawValue()
    // writes from, so one row covers both directions.
    return fromRawValue(raw, allTimeIntervals());
}

std::optional<ActivityTrigger> activityTriggerFromRawValue(const QString& raw)
{
    return fromRawValue(raw, allActivityTriggers());
}

QList<ScheduleType> allScheduleTypes() { return {ScheduleType::timeBased, ScheduleType::activityBased}; }

QList<TimeInterval> allTimeIntervals()
{
    QList<TimeInterval> out;
    for (const auto& i : kIntervals)
        out << i.interval;
    return out;
}

QList<ActivityTrigger> allActivityTriggers() { return {ActivityTrigger::gitCommit}; }

double timeIntervalSeconds(TimeInterval interval) { return info(interval).seconds; }

QString timeIntervalDisplayKey(TimeInterval interval) { return QString::fromLatin1(info(interval).displayKey); }

QString timeIntervalDisplayName(TimeInterval interval) { return localized(timeIntervalDisplayKey(interval)); }

QJsonObject ScheduleConfiguration::toJson() const
{
    QJsonArray triggers;
    for (ActivityTrigger t : activityTriggers)
        triggers.append(rawValue(t));
    // A std::set iterates in ascending order without repeats, so the days 5, 1 and 3 are written
    // as [1, 3, 5] and equal sets give equal arrays.
    QJsonArray days;
    for (qint64 d : workDays)
        days.append(d);
    QJsonObject o;
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("scheduleType"), rawValue(scheduleType));
    o.insert(QStringLiteral("timeInterval"), rawValue(timeInterval));
    o.insert(QStringLiteral("activityTriggers"), triggers);
    o.insert(QStringLiteral("onlyBackupWhenChanged"), onlyBackupWhenChanged);
    o.insert(QStringLiteral("workHoursStart"), workHoursStart);
    o.insert(QStringLiteral("workHoursEnd"), workHoursEnd);
    o.insert(QStringLiteral("workDays"), days);
    o.insert(QStringLiteral("skipWeekends"), skipWeekends);
    o.insert(QStringLiteral("skipHolidays"), skipHolidays);
    o.insert(QStringLiteral("notifyOnSchedule"), notifyOnSchedule);
    o.insert(QStringLiteral("autoCleanup"), autoCleanup);
    o.insert(QStringLiteral("cleanupAfterDays"), cleanupAfterDays);
    o.insert(QStringLiteral("priorityProjects"), QJsonArray::fromStringList(priorityProjects));
    o.insert(QStringLiteral("dailyBackupTime"), dailyBackupTime);
    o.insert(QStringLiteral("weeklyBackupTime"), weeklyBackupTime);
    o.insert(QStringLiteral("weeklyBackupDay"), weeklyBackupDay);
    return o;
}

QByteArray ScheduleConfiguration::toJsonData() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ScheduleConfiguration> ScheduleConfiguration::fromJson(const QJsonObject& object, QString* error)
{
    // Starts from the struct's defaults, and the reads below replace them field by field. Problems
    // stay in the reader until result() at the end decides between the configuration and no value.
    ScheduleConfiguration c;
    JsonKeyReader r(object, JsonKeyReader::Mode::Lenient);
    r.readBool("isEnabled", c.isEnabled);
    r.readEnum("scheduleType", c.scheduleType, &scheduleTypeFromRawValue);
    r.readEnum("timeInterval", c.timeInterval, &timeIntervalFromRawValue);
    // An item that is not a string or not a known name makes the list unacceptable. A list that
    // reads well replaces the default as a whole: an empty one leaves no triggers, and
    // ScheduleManager then ignores commits.
    auto triggers = r.list<ActivityTrigger>(
        "activityTriggers",
        [](const QJsonValue& item) {
            return item.isString() ? activityTriggerFromRawValue(item.toString()) : std::nullopt;
        },
        "a list of known triggers");
    if (triggers)
        c.activityTriggers = *triggers;
    r.readBool("onlyBackupWhenChanged", c.onlyBackupWhenChanged);
    r.readInt64("workHoursStart", c.workHoursStart);
    r.readInt64("workHoursEnd", c.workHoursEnd);
    // The set drops repeats and sorts: [3, 1, 3] becomes {1, 3}.
    if (auto days = r.list<qint64>("workDays", &int64Value, "a list of integers"))
        c.workDays = std::set<qint64>(days->cbegin(), days->cend());
    r.readBool("skipWeekends", c.skipWeekends);
    r.readBool("skipHolidays", c.skipHolidays);
    r.readBool("notifyOnSchedule", c.notifyOnSchedule);
    r.readBool("autoCleanup", c.autoCleanup);
    r.readInt64("cleanupAfterDays", c.cleanupAfterDays);
    r.readStringList("priorityProjects", c.priorityProjects);
    r.readInt64("dailyBackupTime", c.dailyBackupTime);
    r.readInt64("weeklyBackupTime", c.weeklyBackupTime);
    r.readInt64("weeklyBackupDay", c.weeklyBackupDay);
    return r.result(std::move(c), error);
}

std::optional<ScheduleConfiguration> ScheduleConfiguration::fromJsonData(const QByteArray& data, QString* error)
{
    const auto object = parseJsonObject(data, error, QStringLiteral("The schedule is not a JSON object."));
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

} // namespace wisp
