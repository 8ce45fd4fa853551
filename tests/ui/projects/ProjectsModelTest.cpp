// label: projects_view
#include "ui/projects/ProjectsModel.h"

#include "store/LanguageManager.h"
#include "util/Clock.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Checks what the projects list shows: the text for the last backup, the total and active counts,
// and the symbol, tint and texts of each row. The projects are plain in-memory objects, and `now`
// is passed in, so results do not depend on when the test runs.
ProjectPtr project(bool active, std::optional<QDateTime> lastBackup = std::nullopt)
{
    auto p = std::make_shared<Project>();
    p->isActive = active;
    p->lastBackupDate = lastBackup;
    return p;
}

} // namespace

TEST(ProjectsModel, LastBackupText)
{
    Clock::setTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const QDateTime now(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    const auto shortDate = [](const QDateTime& at) { return DateTextFormatter::shortDateShortTime(at); };
    // "Just now" covers less than a full second: 999 ms ago still counts, one second ago gives the
    // date. A time 400 ms ahead counts as well.
    const struct { std::optional<QDateTime> last; QString expected; } cases[] = {
        {std::nullopt, localized("projects_never_backed_up")},
        {now, localized("time_just_now")},
        {now.addMSecs(-999), localized("time_just_now")},
        {now.addMSecs(400), localized("time_just_now")}, // a clock set back a little
        {now.addSecs(-1), shortDate(now.addSecs(-1))},
        {now.addSecs(-7200), shortDate(now.addSecs(-7200))},
        {now.addDays(-40), shortDate(now.addDays(-40))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastBackupText(*project(true, c.last), now), c.expected);
    // Rules out a missing translation, where both sides of the first row would equal the key and
    // pass.
    EXPECT_NE(localized("projects_never_backed_up"), "projects_never_backed_up");
    // The Berlin zone is process-wide and must not reach later tests.
    Clock::resetForTesting();
}

TEST(ProjectsModel, CountsEveryAndActiveProjects)
{
    ProjectsModel model;
    EXPECT_TRUE(model.isEmpty());
    model.setProjects({project(true), project(false), project(true), project(false)});
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(model.totalCount(), 4);
    EXPECT_EQ(model.activeCount(), 2);
}

TEST(ProjectsModel, RowsCarryStatusAndTheLastBackupLine)
{
    const QDateTime now(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    ProjectsModel model;
    model.setProjects({project(true, now), project(false)});
    // Rows come out in the order of setProjects(). The second project has neither name nor backup
    // date, so its name shows the placeholder text.
    const QList<ProjectRowContent> rows = model.rows(now);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].statusSymbol, "checkmark.circle.fill");
    EXPECT_EQ(rows[0].statusTint, Tint::Green);
    EXPECT_EQ(rows[0].statusText, localized("projects_active_status"));
    EXPECT_EQ(rows[0].lastBackup, format(localized("Last Backup: %@"), localized("time_just_now")));
    EXPECT_EQ(rows[1].statusSymbol, "pause.circle.fill");
    EXPECT_EQ(rows[1].statusTint, Tint::Red);
    EXPECT_EQ(rows[1].statusText, localized("projects_inactive_status"));
    EXPECT_EQ(rows[1].texts.name, localized("project_unknown"));
}
