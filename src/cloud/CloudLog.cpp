#include "cloud/CloudLog.h"

#include <cstdio>

namespace wisp {

void cloudLog(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // One stdio call per line: lines from the worker and the GUI thread never mix.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace wisp
