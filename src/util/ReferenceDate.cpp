/*
 * Converts dates to and from seconds around one fixed UTC instant, through whole milliseconds.
 */
#include "util/ReferenceDate.h"

#include <cmath>

namespace wisp {

namespace {
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}
} // namespace

double referenceDateSeconds(const QDateTime& date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounding keeps a product just under a whole millisecond from being cut down.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

} // namespace wisp
