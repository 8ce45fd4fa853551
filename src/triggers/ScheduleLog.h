#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace wisp {

// Writes one diagnostic line of the scheduler or the git watchers to standard output.
void scheduleLog(const QString& line);

// A date as the scheduler's lines show it ("2026-03-02 09:00:00 +0000", in UTC); "nil" for none.
QString scheduleLogDate(const std::optional<QDateTime>& date);
// A number of seconds with a fractional part ("3600.0").
QString scheduleLogSeconds(double seconds);

} // namespace wisp
