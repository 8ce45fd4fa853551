#pragma once

#include <QDateTime>

namespace wisp {

// Dates as seconds (with fraction) since 2001-01-01T00:00:00Z: the date form
// of the settings JSON and of "restore_history.json". Millisecond precision.
double referenceDateSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace wisp
