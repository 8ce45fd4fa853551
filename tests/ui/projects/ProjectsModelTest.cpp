// label: projects_view
#include "ui/projects/ProjectsModel.h"

#include "store/LanguageManager.h"
#include "util/Clock.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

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
    const auto shortDate = [](const QDateTime& at) {
        return QLocale::system().toString(at.toTimeZone(QTimeZone("Europe/Berlin")), QLocale::ShortFormat);
    };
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
    EXPECT_NE(localized("projects_never_backed_up"), "projects_never_backed_up");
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
