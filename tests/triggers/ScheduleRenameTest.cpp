// label: schedule_view
// A renamed project stays scheduled: the store announces the rename and the
// scheduler replaces the name in its stored selection.
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include "support/StoreWorld.h"

#include "store/UserDefaults.h"
#include "triggers/ScheduledProjectSelection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

// Checks a rename at two levels: first renamedPriorityProjects alone, as a table of stored lists
// and expected results, then the whole path from DataManager through its projectRenamed signal to
// the manager's configuration and the stored copy. The rule in both is that the new name takes the
// old one's place, or goes right behind it while another project still carries the old name. Names
// do not appear twice in the result.
TEST(ScheduleRename, RenamedNameTakesTheOldOnesPlace)
{
    const struct {
        const char* name;
        QStringList stored;
        bool stillCarried;
        // An empty optional means that the stored list needs no change, which is not the same as
        // an empty list.
        std::optional<QStringList> result;
    } cases[] = {
        {"in place", {"A", "Old", "B"}, false, QStringList{"A", "New", "B"}},
        {"old still carried by another project", {"A", "Old", "B"}, true, QStringList{"A", "Old", "New", "B"}},
        {"not scheduled: nothing", {"A", "B"}, false, std::nullopt},
        {"new name already there", {"New", "Old"}, false, QStringList{"New"}},
        {"new already there, old still carried", {"Old", "New"}, true, std::nullopt},
        {"stored twice", {"Old", "A", "Old"}, false, QStringList{"New", "A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renamedPriorityProjects(c.stored, "Old", "New", c.stillCarried), c.result) << c.name;
}

TEST(ScheduleRename, ScheduleFollowsARenameInTheStore)
{
    StoreWorld world;
    ASSERT_TRUE(world.data);
    DataManager& data = *world.data;
    world.addProject("Alpha");
    world.addProject("Twin");
    // Two projects share this name on purpose: renaming one of them later must leave "Twin" in the
    // selection for the other.
    world.addProject("Twin");

    ScheduleConfiguration config;
    config.priorityProjects = {"Beta", "Alpha", "Twin"};
    storeScheduleConfiguration(config);
    ScheduleFakes fakes;
    auto schedule = fakes.makeManager();
    // Has to come before the first updateProject, because a rename announced earlier would not
    // reach the scheduler.
    schedule->followProjectRenames(data);
    QSignalSpy renamed(&data, &DataManager::projectRenamed);

    data.updateProject(world.project("Alpha"), QStringLiteral("Alpha 2"), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt);
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.first(), (QVariantList{"Alpha", "Alpha 2"}));
    EXPECT_EQ(schedule->scheduleConfig().priorityProjects, (QStringList{"Beta", "Alpha 2", "Twin"}));
    // Stored at once: a restart keeps it.
    EXPECT_EQ(ScheduleConfiguration::fromJsonData(*UserDefaults::standard().data("ScheduleConfiguration"))->priorityProjects,
              (QStringList{"Beta", "Alpha 2", "Twin"}));

    // One of two projects named alike: the other still carries the old name.
    data.updateProject(world.project("Twin"), QStringLiteral("Triplet"), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt);
    EXPECT_EQ(schedule->scheduleConfig().priorityProjects, (QStringList{"Beta", "Alpha 2", "Twin", "Triplet"}));

    // Saving a project under its own name, or without a name, is no rename.
    data.updateProject(world.project("Triplet"), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    data.updateProject(world.project("Alpha 2"), QStringLiteral("Alpha 2"), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt);
    // Still the two real renames, Alpha and one Twin; neither of the last two saves sent the
    // signal.
    EXPECT_EQ(renamed.size(), 2);
    // The defaults outlive this test, so the stored selection is taken out again for the tests
    // that follow.
    UserDefaults::standard().remove("ScheduleConfiguration");
}
