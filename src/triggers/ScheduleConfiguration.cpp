#include "triggers/ScheduleConfiguration.h"

#include "store/LanguageManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <array>
#include <cmath>

namespace wisp {

namespace {

struct IntervalInfo {
    TimeInterval interval;
    const char* raw;
    double seconds;
    const char* displayKey;
};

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

const IntervalInfo& info(TimeInterval interval)
{
    for (const auto& i : kIntervals)
        if (i.interval == interval)
            return i;
    return kIntervals[4];
}

// A JSON number that is a whole number within the signed 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Reads one key after another; the first bad value stops the whole read.
class LenientReader {
public:
    explicit LenientReader(const QJsonObject& o) : m_object(o) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Returns the value when present and not null; empty otherwise.
    std::optional<QJsonValue> present(const char* key)
    {
        if (failed())
            return std::nullopt;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return v;
    }
    void fail(const char* key, const char* expected)
    {
        if (!failed())
            m_error = QStringLiteral("The value of \"%1\" is not %2.").arg(QLatin1String(key), QLatin1String(expected));
    }

    void readBool(const char* key, bool& field)
    {
        if (auto v = present(key)) {
            if (v->isBool())
                field = v->toBool();
            else
                fail(key, "a Boolean");
        }
    }
    void readInt(const char* key, qint64& field)
    {
        if (auto v = present(key)) {
            if (auto n = wholeNumber(*v))
                field = *n;
            else
                fail(key, "an integer");
        }
    }
    template <typename E>
    void readEnum(const char* key, E& field, std::optional<E> (*parse)(const QString&))
    {
        if (auto v = present(key)) {
            std::optional<E> e = v->isString() ? parse(v->toString()) : std::nullopt;
            if (e)
                field = *e;
            else
                fail(key, "a known value");
        }
    }

private:
    QJsonObject m_object;
    QString m_error;
};

} // namespace

QString rawValue(ScheduleType type)
{
    return type == ScheduleType::activityBased ? QStringLiteral("activityBased") : QStringLiteral("timeBased");
}

QString rawValue(TimeInterval interval) { return QString::fromLatin1(info(interval).raw); }

QString rawValue(ActivityTrigger) { return QStringLiteral("gitCommit"); }

std::optional<ScheduleType> scheduleTypeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("timeBased"))
        return ScheduleType::timeBased;
    if (raw == QLatin1String("activityBased"))
        return ScheduleType::activityBased;
    return std::nullopt;
}

std::optional<TimeInterval> timeIntervalFromRawValue(const QString& raw)
{
    for (const auto& i : kIntervals)
        if (raw == QLatin1String(i.raw))
            return i.interval;
    return std::nullopt;
}

std::optional<ActivityTrigger> activityTriggerFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("gitCommit"))
        return ActivityTrigger::gitCommit;
    return std::nullopt;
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
    ScheduleConfiguration c;
    LenientReader r(object);
    r.readBool("isEnabled", c.isEnabled);
    r.readEnum("scheduleType", c.scheduleType, &scheduleTypeFromRawValue);
    r.readEnum("timeInterval", c.timeInterval, &timeIntervalFromRawValue);
    if (auto v = r.present("activityTriggers")) {
        QList<ActivityTrigger> triggers;
        bool ok = v->isArray();
        for (const QJsonValue& item : v->toArray()) {
            auto t = item.isString() ? activityTriggerFromRawValue(item.toString()) : std::nullopt;
            if (!t) {
                ok = false;
                break;
            }
            triggers << *t;
        }
        if (ok)
            c.activityTriggers = triggers;
        else
            r.fail("activityTriggers", "a list of known triggers");
    }
    r.readBool("onlyBackupWhenChanged", c.onlyBackupWhenChanged);
    r.readInt("workHoursStart", c.workHoursStart);
    r.readInt("workHoursEnd", c.workHoursEnd);
    if (auto v = r.present("workDays")) {
        std::set<qint64> days;
        bool ok = v->isArray();
        for (const QJsonValue& item : v->toArray()) {
            auto n = wholeNumber(item);
            if (!n) {
                ok = false;
                break;
            }
            days.insert(*n);
        }
        if (ok)
            c.workDays = days;
        else
            r.fail("workDays", "a list of integers");
    }
    r.readBool("skipWeekends", c.skipWeekends);
    r.readBool("skipHolidays", c.skipHolidays);
    r.readBool("notifyOnSchedule", c.notifyOnSchedule);
    r.readBool("autoCleanup", c.autoCleanup);
    r.readInt("cleanupAfterDays", c.cleanupAfterDays);
    if (auto v = r.present("priorityProjects")) {
        QStringList names;
        bool ok = v->isArray();
        for (const QJsonValue& item : v->toArray()) {
            if (!item.isString()) {
                ok = false;
                break;
            }
            names << item.toString();
        }
        if (ok)
            c.priorityProjects = names;
        else
            r.fail("priorityProjects", "a list of strings");
    }
    r.readInt("dailyBackupTime", c.dailyBackupTime);
    r.readInt("weeklyBackupTime", c.weeklyBackupTime);
    r.readInt("weeklyBackupDay", c.weeklyBackupDay);
    if (r.failed()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return c;
}

std::optional<ScheduleConfiguration> ScheduleConfiguration::fromJsonData(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("The schedule is not a JSON object.");
        return std::nullopt;
    }
    return fromJson(doc.object(), error);
}

} // namespace wisp
