#pragma once

#include <QString>

namespace wisp {

// Writes one diagnostic line to standard output and flushes it: a single stdio
// call per line, so lines from different threads never mix.
void logLine(const QString& line);

} // namespace wisp
