#pragma once

#include <QString>

namespace wisp {

// Byte counts as the desktop's file-size texts: decimal units (1 KB = 1000
// bytes), "Zero KB", "1 byte", "999 bytes", whole kilobytes, one decimal for
// megabytes and two for gigabytes and above, trailing zeros dropped.
QString formatByteCount(qint64 bytes);

} // namespace wisp
