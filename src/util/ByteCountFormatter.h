#pragma once

#include <QString>

namespace wisp {

// Byte counts as the desktop's file-size texts: decimal units (1 KB = 1000
// bytes), "Zero KB", "1 byte", "999 bytes", whole kilobytes, one decimal for
// megabytes and two for gigabytes and above, trailing zeros dropped.
QString formatByteCount(qint64 bytes);

// The same texts limited to kilobytes, megabytes and gigabytes: a count
// below 1 KB is shown as whole kilobytes (at least 1 KB unless zero), and
// counts of 1000 GB and more stay in gigabytes ("5,000 GB").
QString formatByteCountKBToGB(qint64 bytes);

} // namespace wisp
