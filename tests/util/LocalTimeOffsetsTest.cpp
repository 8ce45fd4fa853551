// label: engine
#include "util/LocalTimeOffsets.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace wisp;

namespace {

// The C library's local time zone set to `zone` while the object lives.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

std::string text(const LocalDateFields& f)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return buffer;
}

LocalDateFields fromC(time_t t)
{
    struct tm local {};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

time_t utc(int year, int month, int day, int hour, int minute)
{
    return time_t(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch());
}

} // namespace

// Dates on either side of a daylight-saving switch come out as the C library
// gives them: in a zone switching on the hour (Berlin) and in one switching on
// the half hour by half an hour (Lord Howe Island), minute by minute through
// the switch, asked in an order that fills the memo before the switch hour.
TEST(LocalTimeOffsets, DatesOnEitherSideOfADaylightSavingSwitch)
{
    struct Case {
        const char* zone;
        time_t around; // a switch
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"Europe/Berlin", utc(2021, 3, 28, 1, 0), "2021-03-28 01:59:00", "2021-03-28 03:00:00"},
        {"Europe/Berlin", utc(2021, 10, 31, 1, 0), "2021-10-31 02:59:00", "2021-10-31 02:00:00"},
        {"Australia/Lord_Howe", utc(2021, 10, 2, 15, 30), "2021-10-03 01:59:00", "2021-10-03 02:30:00"},
        {"Australia/Lord_Howe", utc(2021, 4, 3, 15, 0), "2021-04-04 01:59:00", "2021-04-04 01:30:00"},
    };
    for (const Case& c : cases) {
        const ZoneScope zone(c.zone);
        LocalTimeOffsets offsets;
        LocalDateFields fields;
        ASSERT_TRUE(offsets.localFields(c.around - 60, fields));
        EXPECT_EQ(text(fields), c.before) << c.zone;
        ASSERT_TRUE(offsets.localFields(c.around, fields));
        EXPECT_EQ(text(fields), c.after) << c.zone;
        for (time_t t = c.around - 3 * 3600; t <= c.around + 3 * 3600; t += 59) {
            ASSERT_TRUE(offsets.localFields(t, fields));
            EXPECT_EQ(text(fields), text(fromC(t))) << c.zone << " at " << t;
        }
    }
}

// Across the years an archive's dates can take (1980 to 2107), the
// arithmetic agrees with the C library's own UTC conversion.
TEST(LocalTimeOffsets, CalendarArithmeticMatchesTheCLibrary)
{
    const ZoneScope zone("UTC");
    LocalTimeOffsets offsets;
    for (qint64 t = utc(1980, 1, 1, 0, 0); t < qint64(utc(2107, 12, 31, 23, 0)); t += 86400 * 7 + 3607) {
        LocalDateFields fields;
        ASSERT_TRUE(offsets.localFields(time_t(t), fields));
        EXPECT_EQ(text(fields), text(fromC(time_t(t)))) << t;
    }
    EXPECT_EQ(text(LocalTimeOffsets::utcFields(-1)), "1969-12-31 23:59:59");
    EXPECT_EQ(text(LocalTimeOffsets::utcFields(951782400)), "2000-02-29 00:00:00");
}
