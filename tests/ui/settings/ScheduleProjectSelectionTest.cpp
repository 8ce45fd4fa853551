// label: schedule_view
// The projects scheduled runs take: cells by name in store order, stored names
// no project carries, ticks and the list written back; and the menus' options.
#include "ui/settings/ScheduleOptions.h"
#include "ui/settings/ScheduleProjectSelection.h"

#include "support/ScheduleTestSupport.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Each project gets its own id, so two with the same name are still two projects, which the
// duplicate "Alpha" below needs.
ProjectPtr project(const QString& name, bool active = true, const std::optional<QString>& version = std::nullopt)
{
    ProjectPtr p = makeProject(name);
    p->id = QUuid::createUuid();
    p->isActive = active;
    p->version = version;
    return p;
}

// Turns each cell into one line with its parts in a fixed order, such as "Gone [ ] missing", so a
// single comparison covers content and order and a failure prints readable lists.
QStringList describe(const QList<ScheduleProjectCell>& cells)
{
    QStringList lines;
    for (const ScheduleProjectCell& c : cells)
        lines << c.name + (c.ticked ? " [x]" : " [ ]") + (c.missing ? " missing" : "") + (c.active ? " active" : "")
                     + (c.version ? " " + *c.version : QString());
    return lines;
}

} // namespace

TEST(ScheduleProjectSelection, ReadsStoredNamesIntoCellsWithMissingOnesLast)
{
    // A project without a name can't be stored by name, so it gets no cell: the four projects
    // below yield three.
    ProjectPtr unnamed = project("x");
    unnamed->name.reset();
    ScheduleProjectSelection selection;
    // Gamma's version " v2.1 " loses its spaces and its leading v and shows as "2.1". Gamma is not
    // among the stored names and stays unticked. "Renamed" matches no project and follows after
    // the real ones, once, although it is stored twice.
    selection.read({project("Gamma", true, " v2.1 "), project("Alpha", false), unnamed, project("Alpha")},
                   {"Renamed", "Alpha", "Renamed", "Alpha"});
    EXPECT_EQ(describe(selection.cells()), (QStringList{
                                               "Gamma [ ] active 2.1",
                                               "Alpha [x]",            // inactive: no dot, still tickable
                                               "Alpha [x] active",     // one name, one tick
                                               "Renamed [x] missing",
                                           }));
    EXPECT_EQ(selection.selected(), (QStringList{"Renamed", "Alpha"})); // duplicates collapse, order kept
}

TEST(ScheduleProjectSelection, NewTicksGoLastAndAnUntickedMissingNameLeavesTheList)
{
    ScheduleProjectSelection selection;
    selection.read({project("Alpha"), project("Beta"), project("Gamma")}, {"Gamma", "Gone"});
    // The result tells whether the list changed, so ticking the same name again gives false and
    // adds no second entry.
    EXPECT_TRUE(selection.setTicked("Alpha", true));
    EXPECT_FALSE(selection.setTicked("Alpha", true));
    // Alpha comes first among the projects but last here: the list keeps the order of ticking, not
    // the order of the store.
    EXPECT_EQ(selection.selected(), (QStringList{"Gamma", "Gone", "Alpha"}));
    EXPECT_TRUE(selection.setTicked("Gone", false));
    // Unticking closes the gap and leaves the order of the others alone.
    EXPECT_EQ(selection.selected(), (QStringList{"Gamma", "Alpha"}));
    // The missing cell stays while the card is shown, so a slip can be undone.
    EXPECT_EQ(describe(selection.cells()).last(), "Gone [ ] missing");
    EXPECT_TRUE(selection.setTicked("Gamma", false));
    EXPECT_TRUE(selection.setTicked("Alpha", false));
    EXPECT_TRUE(selection.selected().isEmpty()); // nothing ticked: nothing scheduled
}

TEST(ScheduleProjectSelection, NoProjectsGiveNoCellsButKeepStoredNames)
{
    ScheduleProjectSelection selection;
    selection.read({}, {});
    EXPECT_TRUE(selection.cells().isEmpty());
    // Reading again on the same object replaces the earlier result. With no project at all, the
    // stored name still becomes a ticked cell, so it stays visible and can be removed.
    selection.read({}, {"Old"});
    EXPECT_EQ(describe(selection.cells()), QStringList{"Old [x] missing"});
}

TEST(ScheduleOptions, MenusOfferTheirValuesInOrderWithLabels)
{
    const QList<ScheduleOption> intervals = ScheduleOptions::intervals();
    // The sizes are asserted first because first(), last() and the indexes below need entries to
    // exist.
    ASSERT_EQ(intervals.size(), 11);
    EXPECT_EQ(intervals.first().label, "Every minute");
    // An option holds its value as a plain number, which has to convert back to the interval it
    // stands for.
    EXPECT_EQ(TimeInterval(intervals.last().value), TimeInterval::weekly);

    const QList<ScheduleOption> hours = ScheduleOptions::hours();
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours[0].label, "0:00");
    EXPECT_EQ(hours[9].label, "9:00");
    EXPECT_EQ(hours[23].label, "23:00");
    // With true the list gains a 25th entry, 24, for a window that runs to the end of the day.
    // Without it the last choice is 23.
    const QList<ScheduleOption> endHours = ScheduleOptions::hours(true);
    ASSERT_EQ(endHours.size(), 25);
    EXPECT_EQ(endHours.last().value, 24);
    EXPECT_EQ(endHours.last().label, "24:00");

    const QList<ScheduleOption> days = ScheduleOptions::days();
    ASSERT_EQ(days.size(), 7);
    // Monday is 1 and Sunday 7, as in QDate::dayOfWeek(). The stored work days use the same
    // numbers, so the values can go in unchanged.
    EXPECT_EQ(days.first().value, 1);
    EXPECT_EQ(days.first().label, "Monday");
    EXPECT_EQ(days.last().value, 7);
    EXPECT_EQ(days.last().label, "Sunday");
}
