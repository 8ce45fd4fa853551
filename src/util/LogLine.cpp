/*
 * Appends the newline before encoding to UTF-8, so text and line end go out together.
 */
#include "util/LogLine.h"

#include <cstdio>

namespace wisp {

void logLine(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace wisp
