#pragma once

#include <QString>

namespace wisp {

// Writes one diagnostic line of the cloud area to standard output (whole
// lines, safe from any thread).
void cloudLog(const QString& line);

} // namespace wisp
