// label: dashboard_view
#include "ui/common/TintButton.h"
#include "ui/dashboard/RiskyBackupChain.h"
#include "ui/dashboard/SessionGoalRing.h"
#include "ui/dashboard/SessionRiskBanner.h"
#include "ui/dashboard/TodayProjectMiniCard.h"
#include "ui/dashboard/TodaysSessionView.h"

#include "app/AppState.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

#include "DashboardFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QThreadPool>

using namespace wisp;
using namespace wisp::test;

namespace {

// Exercises the session card and the chain that backs up projects at risk one by one. A fake
// starter notes each requested backup and leaves it running until the test calls finish, so the
// state in between can be checked. Prompts and folder reads arrive later through the event loop,
// and the tests wait for them before going on. Managers are started before projects are stored,
// and loadProjects runs before a view that has to list them. Results show in the projects' backup
// dates, today's count and the recorded sessions.
class TodaysSession : public DashboardFixture {
protected:
    // No activity recorded today counts as zero backups.
    int backupsToday() const { return data->todayActivity() ? data->todayActivity()->backupsPerformed : 0; }

    // Waits for the prompt of `name` to be on screen.
    bool promptFor(const QString& name)
    {
        return waitUntil([&] { return prompt.isPresented() && prompt.projectName() == name; });
    }

    // Handed by address to chains and views. As a fixture member it outlives the views that are
    // local to a test.
    FakeBackupStarter starter;
};

} // namespace

TEST_F(TodaysSession, ChainBacksUpOneAfterAnotherPromptingWhereAsked)
{
    startManagers();
    // The last argument says whether the project asks for a description first: A and C do, B does
    // not.
    const ProjectPtr a = stored("A", folderWith("A"), true);
    const ProjectPtr b = stored("B", folderWith("B"), false);
    const ProjectPtr c = stored("C", folderWith("C"), true);

    RiskyBackupChain* chain = RiskyBackupChain::start({a, b, c}, environment(), &starter);
    ASSERT_NE(chain, nullptr);
    QSignalSpy finished(chain, &RiskyBackupChain::finished);
    EXPECT_EQ(RiskyBackupChain::start({a}, environment(), &starter), nullptr) << "one chain at a time";

    ASSERT_TRUE(promptFor("A"));
    prompt.setDescriptionText("fix");
    prompt.confirm();
    // The starter writes a call as "name=description", and as the bare name when no description
    // was passed. A prompt confirmed with no text gives "A=".
    EXPECT_EQ(starter.names(), QStringList({"A=fix"}));
    processPendingEvents(); // a prompt for B would be a queued call
    EXPECT_FALSE(prompt.isPresented()) << "B waits for A's backup";
    EXPECT_EQ(starter.names().size(), 1);

    starter.finish(true);
    // Read without processing events: the end of A's backup starts B within the same call.
    EXPECT_EQ(starter.names(), QStringList({"A=fix", "B"})) << "no prompt, no description";
    starter.finish(false); // a failure does not stop the chain
    ASSERT_TRUE(promptFor("C"));
    prompt.confirm();
    starter.finish(true);

    // The signal may already have come during finish(true). QSignalSpy::wait reports only a new
    // emission, so the count has to be looked at first.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(budgetMs(2000)));
    EXPECT_EQ(RiskyBackupChain::running(), nullptr);
    EXPECT_TRUE(a->lastBackupDate.has_value());
    EXPECT_FALSE(b->lastBackupDate.has_value()) << "a failed backup keeps the old date";
    EXPECT_TRUE(c->lastBackupDate.has_value());
    // A and C count; the failed B does not.
    EXPECT_EQ(backupsToday(), 2);
    EXPECT_TRUE(data->recentBackupSessions().isEmpty()) << "the chain opens no session";
}

TEST_F(TodaysSession, ACancelledPromptSkipsItsProject)
{
    startManagers();
    const ProjectPtr a = stored("A", folderWith("A"), true);
    const ProjectPtr b = stored("B", folderWith("B"), true);
    const ProjectPtr c = stored("C", folderWith("C"), false);
    ASSERT_NE(RiskyBackupChain::start({a, b, c}, environment(), &starter), nullptr);

    ASSERT_TRUE(promptFor("A"));
    prompt.confirm();
    starter.finish(true);
    ASSERT_TRUE(promptFor("B"));
    prompt.cancel();
    // Cancelling moves on at once. B never reaches the starter, and C needs no prompt.
    EXPECT_EQ(starter.names(), QStringList({"A=", "C"}));
    starter.finish(true);
    EXPECT_EQ(RiskyBackupChain::running(), nullptr);
    EXPECT_FALSE(b->lastBackupDate.has_value());
}

TEST_F(TodaysSession, BannerButtonIsOffWhileItsChainRunsAndTheBannerGoesAfterwards)
{
    startManagers();
    stored("A", folderWith("A"), false);
    stored("B", folderWith("B"), false);
    data->loadProjects();
    TodaysSessionView view(environment(), nullptr, &starter);
    view.show();
    SessionRiskBanner* banner = view.riskBanner();
    // The risk is known only once a folder read has been delivered, so the banner does not show
    // right away.
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->messageLabel()->text(), format(localized("dashboard_risky_projects"), qint64(2)));

    QTest::mouseClick(banner->backUpButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->backUpButton()->isEnabled());
    QTest::mouseClick(banner->backUpButton(), Qt::LeftButton);
    EXPECT_EQ(starter.names(), QStringList({"B"})) << "newest first; a second press starts nothing";
    starter.finish(true);
    // The end of B's backup has started A's, so the chain is still running and the button stays
    // off.
    EXPECT_FALSE(banner->backUpButton()->isEnabled());
    starter.finish(true);
    // Makes the view look at the projects again. Their backup dates are now later than the folder
    // changes, so neither is at risk.
    view.tick();
    EXPECT_TRUE(waitUntil([&] { return !banner->isVisible(); })) << "both are backed up";
    EXPECT_TRUE(banner->backUpButton()->isEnabled());
}

TEST_F(TodaysSession, DismissHidesTheBannerUntilTheSetChanges)
{
    startManagers();
    stored("A", folderWith("A"), false);
    data->loadProjects();
    TodaysSessionView view(environment(), nullptr, &starter);
    view.show();
    SessionRiskBanner* banner = view.riskBanner();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    view.tick();
    // The tick's folder read is over and its result delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(budgetMs(5000)));
    processPendingEvents();
    EXPECT_FALSE(banner->isVisible()) << "the same set stays dismissed";

    stored("B", folderWith("B"), false);
    data->loadProjects();
    // Ticks on each poll, because a tick starts a folder read whose result is delivered later.
    EXPECT_TRUE(waitUntil([&] {
        view.tick();
        return banner->isVisible();
    })) << "B joined";
}

TEST_F(TodaysSession, MiniCardBackUpWithoutPromptRunsASessionAndWithPromptCountsTheBackup)
{
    startManagers();
    const ProjectPtr quiet = stored("Quiet", folderWith("Quiet"), false);
    const ProjectPtr asking = stored("Asking", folderWith("Asking"), true);
    data->loadProjects();
    TodaysSessionView view(environment(), nullptr, &starter);

    view.backUpNow(quiet);
    // This route makes a real backup of the folder, not a faked one, hence the generous limit.
    ASSERT_TRUE(waitUntil([&] { return !data->recentBackupSessions().isEmpty(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return quiet->lastBackupDate.has_value(); }, 60000));
    EXPECT_TRUE(starter.calls.isEmpty()) << "the session backs up through the engine's batch";
    EXPECT_EQ(BackupManager::shared().backupHistory().size(), 1);
    // The session route leaves today's count at 0; the prompted backup below raises it to 1.
    EXPECT_EQ(backupsToday(), 0);

    view.backUpNow(asking);
    ASSERT_TRUE(promptFor("Asking"));
    view.backUpNow(asking); // pressed again while it waits: ignored
    prompt.setDescriptionText("release");
    prompt.confirm();
    // A single entry shows that the second press was dropped and not queued.
    EXPECT_EQ(starter.names(), QStringList({"Asking=release"}));
    starter.finish(true);
    EXPECT_EQ(backupsToday(), 1);
    EXPECT_EQ(data->recentBackupSessions().size(), 1) << "no second session";
    EXPECT_TRUE(asking->lastBackupDate.has_value());
}

// Assistive technology lists a dashboard's buttons by name: each card's say whose they are, also when the
// reveal button is narrowed to its symbol.
TEST_F(TodaysSession, MiniCardButtonsNameTheirProject)
{
    startManagers();
    QStringList names;
    // The 150 wide card is the narrow case; its names must follow the same pattern as those of the
    // 400 wide one.
    for (const auto& [project, width] : {std::pair{"Shop", 400}, std::pair{"Blog", 150}}) {
        TodayProjectMiniCard card(stored(project, folderWith(project), false), std::nullopt, false);
        card.resize(width, 120);
        card.show();
        for (const char* button : {"miniCardBackupButton", "miniCardRevealButton"})
            names << card.findChild<QAbstractButton*>(button)->accessibleName();
    }
    const QString backUp = localized("project_backup");
    const QString reveal = localized("button_show_in_finder");
    EXPECT_EQ(names, QStringList({backUp + ": Shop", reveal + ": Shop", backUp + ": Blog", reveal + ": Blog"}));
}

TEST_F(TodaysSession, ShowInFolderRevealsTheNewestArchiveElseTheFolder)
{
    const QString older = backupDirectory + "/Shop_2025-03-06_0900.zip";
    const QString newer = backupDirectory + "/Shop_2025-03-07_0900.zip";
    ASSERT_TRUE(writeFile(older, "zip"));
    ASSERT_TRUE(writeFile(newer, "zip"));
    auto record = [](const QString& path, int day) {
        BackupRecord r;
        r.id = QUuid::createUuid();
        r.projectName = "Shop";
        r.backupPath = path;
        r.timestamp = QDateTime(QDate(2025, 3, day), QTime(9, 0), QTimeZone::utc());
        r.success = !path.isEmpty();
        return r;
    };
    // The failure of day 8 is the newest record but has no archive, so the choice falls to day 7
    // over day 6.
    startManagers({record("", 8), record(newer, 7), record(older, 6)});
    const ProjectPtr shop = stored("Shop", folderWith("Shop"), false);
    const QString neverFolder = folderWith("Never");
    const ProjectPtr never = stored("Never", neverFolder, false);
    TodaysSessionView view(environment(), nullptr, &starter);

    view.showInFolder(shop);
    ASSERT_TRUE(waitUntil([&] { return revealer.revealed.size() == 1; }));
    EXPECT_EQ(revealer.revealed.first(), newer) << "the failure's empty path is passed over";
    view.showInFolder(never);
    // Waits for either kind of reaction, so that a wrong one fails in the next check and not by
    // running out of time. "Never" has no backup record, so its folder is opened.
    ASSERT_TRUE(waitUntil([&] { return revealer.revealed.size() + revealer.openedFolders.size() == 2; }));
    EXPECT_EQ(revealer.openedFolders, QStringList({neverFolder}));
}

TEST_F(TodaysSession, RingAndGoalFollowTodaysActivityAndTheSetting)
{
    startManagers();
    // This is 14399 seconds against a goal of 14400. The progress of 99.99 percent must show as
    // 99, since rounding up would claim a goal not yet reached.
    data->recordTodayActivity(0, 0, 3 * 3600 + 59 * 60 + 59);
    UserDefaults::standard().set("todayGoalSeconds", 4 * 3600.0);
    TodaysSessionView view(environment(), nullptr, &starter);
    view.show();
    SessionGoalRing* ring = view.findChild<SessionGoalRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->durationLabel()->text(), format(localized("time_h_m_format"), qint64(3), qint64(59)));
    EXPECT_EQ(ring->goalLabel()->text(),
              format(localized("dashboard_goal_progress"), format(localized("time_h_m_format"), qint64(4), qint64(0)),
                     qint64(99)));

    UserDefaults::standard().set("todayGoalSeconds", 0.5); // under a second: a full ring
    // Read straight after the setting changes: the ring follows it without a tick. 14399 against a
    // divisor of one second is capped at 1.
    EXPECT_DOUBLE_EQ(ring->progress(), 1.0);
    // Adds to the day's total and does not replace it: 14399 + 60 is 14459 seconds, or 4 h 0 min.
    data->recordTodayActivity(0, 0, 60);
    EXPECT_TRUE(waitUntil([&] {
        return ring->durationLabel()->text() == format(localized("time_h_m_format"), qint64(4), qint64(0));
    }));
    // The settings are shared by the whole process, so the goal is removed to keep it out of later
    // tests.
    UserDefaults::standard().remove("todayGoalSeconds");
}

TEST_F(TodaysSession, ActivityButtonOpensTheActivityTab)
{
    startManagers();
    AppState state;
    ViewEnvironment env = environment();
    // Set before the view is built from this environment. The state is declared ahead of the view
    // and so outlives it.
    env.appState = &state;
    TodaysSessionView view(env, nullptr, &starter);
    view.show();
    auto* button = view.findChild<QPushButton*>("sessionActivityButton");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->accessibleName().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(state.selectedTab(), AppState::Tab::Activity);
}
