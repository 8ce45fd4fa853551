#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace wisp {

// Dates and times as the desktop shows them: a medium date ("Dec 12, 2026")
// and a short time ("9:41 AM"), in the locale's own forms, in the clock's time
// zone (Clock::timeZone()).
class DateTextFormatter {
public:
    static QString mediumDate(const QDateTime& when, const QLocale& locale = QLocale::system());
    static QString shortTime(const QDateTime& when, const QLocale& locale = QLocale::system());
    static QString mediumDateShortTime(const QDateTime& when, const QLocale& locale = QLocale::system());
    // The locale's short date and short time ("12/12/26, 9:41 AM").
    static QString shortDateShortTime(const QDateTime& when, const QLocale& locale = QLocale::system());
};

} // namespace wisp
