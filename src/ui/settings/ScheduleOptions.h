#pragma once

#include <QList>
#include <QString>

namespace wisp {

// One entry of a schedule menu: the stored value and its label.
struct ScheduleOption {
    int value = 0;
    QString label;
};

// The entries of the schedule's menus, labelled in the interface language
// at every call.
class ScheduleOptions {
public:
    // The eleven intervals in their order; the value is the interval's enum value.
    static QList<ScheduleOption> intervals();
    // The hours 0 to 23 ("9:00"); `withEndOfDay` adds 24 ("24:00"), the end of
    // a work day that runs to midnight.
    static QList<ScheduleOption> hours(bool withEndOfDay = false);
    // Monday = 1 to Sunday = 7.
    static QList<ScheduleOption> days();

    static QString hourLabel(int hour);
    static QString dayKey(int day); // "schedule_monday" ... "schedule_sunday"; empty when out of range
};

} // namespace wisp
