#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace wisp::RelativeTime {

// Relative time texts in the interface language. Units change at exactly 60,
// 3600 and 86400 seconds and each count is truncated ("1 hour" up to 1 h 59
// min). `now` comes from the caller (Clock::now(), or a view's ticking time).

// The "time_" past form (dashboard, mini cards, recent activities): "never"
// without a date, "just now" under a minute (a future date included), else
// minutes, hours or days ago.
QString pastText(const std::optional<QDateTime>& date, const QDateTime& now);
// The "time_" form for moments on either side of `now` (the next scheduled
// backup): seconds, "m min s s", "h h m min" or days, ago or ahead; `target`
// equal to `now` reads as 0 seconds ahead.
QString relativeText(const QDateTime& target, const QDateTime& now);
// The activity list's age ("activity_time_" texts).
QString activityText(const QDateTime& date, const QDateTime& now);
// The backup timeline's age ("timeline_time_" texts).
QString timelineText(const QDateTime& date, const QDateTime& now);

} // namespace wisp::RelativeTime
