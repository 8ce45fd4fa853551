// label: scale_view
// The top-projects cards of today's session show a project's new last-backup
// age as soon as its backup ends, not at the card's next 30 s tick.
#include "ui/common/RelativeTime.h"
#include "ui/dashboard/TodayProjectMiniCard.h"
#include "ui/dashboard/TodaysSessionView.h"

#include "DashboardFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimeZone>

using namespace wisp;
using namespace wisp::test;

namespace {

class MiniCardAge : public DashboardFixture {
protected:
    // The card of the one project, the view showing it, and that project
    // last backed up two hours ago, its folder changed a minute ago.
    void show(bool asksForDescription)
    {
        startManagers();
        project = stored("Shop", folderWith("Shop"), asksForDescription);
        project->lastBackupDate = Clock::now().addSecs(-2 * 3600);
        store->viewContext().save();
        QSignalSpy published(data.get(), &DataManager::projectsChanged);
        data->loadProjects();
        ASSERT_TRUE(published.wait(budgetMs(5000)));
        project = data->projects().first();
        data->updateProjectActivityCache({{*project->path, Clock::now().addSecs(-60)}}, Clock::now());
        view = std::make_unique<TodaysSessionView>(environment(), nullptr, &starter);
        view->show();
        ASSERT_EQ(view->findChildren<TodayProjectMiniCard*>().size(), 1);
        lastBackup = view->findChild<TodayProjectMiniCard*>()->findChild<QLabel*>("miniCardLastBackup");
        ASSERT_EQ(lastBackup->text(), RelativeTime::pastText(project->lastBackupDate, Clock::now()));
        // Time passes before the user backs up; the card's own clock has not ticked since.
        clock.advance(20);
    }

    void pressBackUp()
    {
        view->findChild<TodayProjectMiniCard*>()->findChild<QAbstractButton*>("miniCardBackupButton")->click();
    }

    ScopedTestClock clock{QDateTime(QDate(2025, 3, 7), QTime(11, 40), QTimeZone::utc())};
    FakeBackupStarter starter;
    ProjectPtr project;
    std::unique_ptr<TodaysSessionView> view;
    QLabel* lastBackup = nullptr;
};

TEST_F(MiniCardAge, ABackupSessionShowsItsAgeWhenItEnds)
{
    show(false);
    pressBackUp(); // a session through the engine's batch
    const QString justNow = RelativeTime::pastText(Clock::now(), Clock::now());
    ASSERT_TRUE(waitUntil([&] { return project->lastBackupDate == Clock::now(); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return lastBackup->text() == justNow; }))
        << lastBackup->text().toStdString();
}

TEST_F(MiniCardAge, ABackupWithADescriptionShowsItsAgeWhenItEnds)
{
    show(true);
    pressBackUp();
    ASSERT_TRUE(waitUntil([&] { return prompt.isPresented(); }));
    prompt.setDescriptionText("release");
    prompt.confirm();
    ASSERT_EQ(starter.names(), QStringList({"Shop=release"}));
    starter.finish(true);
    EXPECT_TRUE(waitUntil([&] { return lastBackup->text() == RelativeTime::pastText(Clock::now(), Clock::now()); }))
        << lastBackup->text().toStdString();
}

} // namespace
