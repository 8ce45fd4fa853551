/*
 * Each function reduces its two moments to a number of seconds and turns that into a localized
 * text. The three past-only functions differ just in the four keys they give agoText();
 * relativeText() measures the other way round, so the sign tells past from future, and it chooses
 * a key for each unit itself. The clock is not read here: the result depends on the arguments and
 * the interface language.
 */
#include "ui/common/RelativeTime.h"

#include "store/CountedText.h"
#include "store/LanguageManager.h"
#include "util/ElapsedTime.h"
#include "util/SafeFormatter.h"

namespace wisp::RelativeTime {

QString pastText(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return localized(QStringLiteral("time_never"));
    // Static, so the keys are built on the first call and then reused.
    static const AgoKeys keys{QStringLiteral("time_just_now"), QStringLiteral("time_minutes_ago_format"),
                              QStringLiteral("time_hours_ago_format"), QStringLiteral("time_days_ago_format")};
    return agoText(keys, elapsed::secondsBetween(*date, now));
}

QString relativeText(const QDateTime& target, const QDateTime& now)
{
    // From now to the target, the reverse of the other functions: negative means the target has
    // passed.
    const double d = elapsed::secondsBetween(now, target);
    const bool past = d < 0;
    const elapsed::Span span = elapsed::split(d);
    auto pick = [past](const char* ago, const char* future) {
        return QString::fromLatin1(past ? ago : future);
    };
    switch (span.unit) {
    case elapsed::Unit::Seconds:
        return countedText(pick("time_seconds_ago", "time_seconds_future"), span.count);
    case elapsed::Unit::Minutes:
        // A rest under 1 takes the text with a single count: 120 s ahead gives only 2 minutes, 150
        // s gives 2 and 30.
        if (span.rest < 1)
            return countedText(pick("time_minutes_ago_format", "time_minutes_future"), span.count);
        return format(localized(pick("time_minutes_s_ago", "time_minutes_s_future")), span.count, span.rest);
    case elapsed::Unit::Hours:
        if (span.rest < 1)
            return countedText(pick("time_hours_ago_format", "time_hours_future"), span.count);
        return format(localized(pick("time_hours_m_ago", "time_hours_m_future")), span.count, span.rest);
    case elapsed::Unit::Days:
        return countedText(pick("time_days_ago_format", "time_days_future"), span.count);
    }
    // No default in the switch, so a compiler can warn when a unit is added without its text.
    return {};
}

QString activityText(const QDateTime& date, const QDateTime& now)
{
    static const AgoKeys keys{QStringLiteral("activity_time_just_now"), QStringLiteral("activity_time_minutes_ago"),
                              QStringLiteral("activity_time_hours_ago"), QStringLiteral("activity_time_days_ago")};
    return agoText(keys, elapsed::secondsBetween(date, now));
}

QString timelineText(const QDateTime& date, const QDateTime& now)
{
    static const AgoKeys keys{QStringLiteral("timeline_time_just_now"), QStringLiteral("timeline_time_minutes_ago"),
                              QStringLiteral("timeline_time_hours_ago"), QStringLiteral("timeline_time_days_ago")};
    return agoText(keys, elapsed::secondsBetween(date, now));
}

} // namespace wisp::RelativeTime
