// label: projects_view
#include "ui/common/BackUpNow.h"

#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "triggers/DescriptionInputManager.h"
#include "util/Clock.h"

#include "fakes/FakeBackupStarter.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives the "back up now" action from the press to its recorded result. A trigger either opens
// the description prompt first or goes straight to the starter, and the fake starter keeps each
// call with its completion callback, so a test decides when and how a backup ends. While a project
// is prompting or queued, further presses on it are refused; a cancel or a completion releases it.
// A success then stamps the project's last backup date.
BackupConfiguration asking(bool alwaysAsk, const QString& defaultDescription)
{
    BackupConfiguration config;
    config.alwaysAskForDescription = alwaysAsk;
    config.defaultDescription = defaultDescription;
    return config;
}

class BackUpNowTest : public ::testing::Test {
protected:
    // The in-flight state is shared by separate BackUpNow objects, so it outlives them and would
    // otherwise leak into the next test.
    void TearDown() override { BackUpNow::resetForTesting(); }

    ViewTestEnvironment views;
    FakeBackupStarter starter;
    // Optional so that a test can drop the fixed time and run on the real clock.
    std::optional<ScopedTestClock> clock{std::in_place, QDateTime(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc())};
};

TEST_F(BackUpNowTest, AsksForADescriptionOnlyWhenTheProjectSaysSo)
{
    const struct {
        const char* label;
        // No configuration at all means the project is asked, with an empty default.
        std::optional<BackupConfiguration> config;
        bool prompts;
        QString shownDefault;
        std::optional<QString> typed;       // what the user leaves in the field
        // An empty string and no value differ: the first says the user was asked and cleared the
        // field, the second that nobody was asked. In the "never asks" case the default "nightly"
        // is therefore not passed on from here.
        std::optional<QString> description; // what the engine gets
    } cases[] = {
        {"no stored configuration", std::nullopt, true, "", QString("fix"), QString("fix")},
        {"never asks", asking(false, "nightly"), false, "", std::nullopt, std::nullopt},
        {"asks, text cleared", asking(true, "nightly"), true, "nightly", QString(""), QString("")},
        {"asks, default kept", asking(true, "nightly"), true, "nightly", QString("nightly"), QString("nightly")},
    };
    for (const auto& c : cases) {
        const ProjectPtr project = views.addProject({.name = "Shop", .version = " v2 ", .configuration = c.config});
        BackUpNow action(views.env, BackUpNow::Caller::Row, &starter);
        // One starter serves all cases, so old calls are dropped to make calls[0] belong to this
        // one.
        starter.calls.clear();
        ASSERT_TRUE(action.trigger(project)) << c.label;
        processPendingEvents(); // the prompt opens in a later turn
        EXPECT_EQ(views.prompt().isPresented(), c.prompts) << c.label;
        if (c.prompts) {
            EXPECT_TRUE(starter.calls.isEmpty()) << c.label; // nothing before the answer
            EXPECT_EQ(views.prompt().projectName(), "Shop");
            EXPECT_EQ(views.prompt().projectVersion(), " v2 "); // as stored
            EXPECT_EQ(views.prompt().descriptionText(), c.shownDefault) << c.label;
            // Dereferencing is fine only under c.prompts, because the case that does not prompt
            // has no typed text.
            views.prompt().setDescriptionText(*c.typed);
            views.prompt().confirm();
        }
        ASSERT_EQ(starter.calls.size(), 1) << c.label;
        EXPECT_EQ(starter.calls[0].description, c.description) << c.label;
        // Completes the run while its action still exists, so no backup is left pending when the
        // next case clears the list.
        starter.calls[0].done(true);
    }
}

// Damaged data is not treated like absent data: a project without a configuration prompts, whereas
// this one goes to the starter at once and with no description.
TEST_F(BackUpNowTest, AnUnreadableConfigurationAsksNothingAndLeavesTheRefusalToTheEngine)
{
    const ProjectPtr project = views.addProject({.name = "Shop"});
    // The JSON object is never closed, so it cannot be parsed.
    project->backupConfigData = QByteArray("{\"namingPattern\": 3");
    BackUpNow action(views.env, BackUpNow::Caller::Row, &starter);
    ASSERT_TRUE(action.trigger(project));
    processPendingEvents();
    EXPECT_FALSE(views.prompt().isPresented());
    ASSERT_EQ(starter.calls.size(), 1);
    EXPECT_EQ(starter.calls[0].description, std::nullopt);
}

TEST_F(BackUpNowTest, ACancelledPromptBacksNothingUpAndTheNextPressAsksAgain)
{
    const ProjectPtr project = views.addProject({.name = "Shop", .configuration = asking(true, "")});
    BackUpNow action(views.env, BackUpNow::Caller::Card, &starter);
    ASSERT_TRUE(action.trigger(project));
    processPendingEvents();
    views.prompt().cancel();
    EXPECT_TRUE(starter.calls.isEmpty());
    EXPECT_FALSE(project->lastBackupDate.has_value());
    EXPECT_FALSE(BackUpNow::isInFlight(*project));
    // Returns true only if the cancel released the project; a leftover in-flight mark would refuse
    // this press.
    EXPECT_TRUE(action.trigger(project));
}

TEST_F(BackUpNowTest, ASecondPressWhilePromptingOrQueuedIsIgnored)
{
    const ProjectPtr asks = views.addProject({.name = "Asks", .configuration = asking(true, "")});
    const ProjectPtr quiet = views.addProject({.name = "Quiet", .configuration = asking(false, "")});
    BackUpNow card(views.env, BackUpNow::Caller::Card, &starter);
    BackUpNow row(views.env, BackUpNow::Caller::Row, &starter);

    ASSERT_TRUE(card.trigger(asks));
    EXPECT_FALSE(row.trigger(asks)); // prompting: the card and the row share the state
    // The prompt opens in a later event loop turn, so it has to be let in before it can be
    // confirmed.
    processPendingEvents();
    views.prompt().confirm();
    EXPECT_FALSE(card.trigger(asks)); // queued in the engine
    ASSERT_TRUE(row.trigger(quiet));  // another project is not held up
    EXPECT_FALSE(row.trigger(quiet));
    // One call for each project: the three refused presses added none.
    ASSERT_EQ(starter.calls.size(), 2);

    // Index 0 is the asking project, since its prompt was confirmed before the quiet one was
    // triggered. A failure must release it just as a success does.
    starter.calls[0].done(false);
    EXPECT_TRUE(card.trigger(asks)); // finished: pressing works again
}

TEST_F(BackUpNowTest, ASuccessStampsTheProjectAndOnlyTheCardCountsTodaysBackup)
{
    // Two days back, so that an untouched date cannot be mistaken for a fresh stamp.
    const QDateTime before = clock->now().addDays(-2);
    for (BackUpNow::Caller caller : {BackUpNow::Caller::Card, BackUpNow::Caller::Row}) {
        const ProjectPtr project =
            views.addProject({.name = "Shop", .configuration = asking(false, ""), .lastBackupDate = before});
        // There may be no activity entry for today yet, which counts as zero.
        const int countBefore = views.data().todayActivity() ? views.data().todayActivity()->backupsPerformed : 0;
        BackUpNow action(views.env, caller, &starter);
        QSignalSpy finished(&action, &BackUpNow::finished);
        starter.calls.clear();
        ASSERT_TRUE(action.trigger(project));
        ASSERT_EQ(starter.calls.size(), 1);
        starter.calls[0].done(false); // a failure writes nothing
        EXPECT_EQ(project->lastBackupDate, before);
        ASSERT_TRUE(action.trigger(project));
        // Moves time between press and completion, so the next check passes only if the stamp is
        // taken when the backup ends, not when it was started.
        clock->advance(5);
        starter.calls[1].done(true);
        EXPECT_EQ(project->lastBackupDate, clock->now());
        ASSERT_EQ(finished.size(), 2);
        // Row 1 is the second emission, after the failed run's, and argument 1 is the success
        // flag.
        EXPECT_EQ(finished[1][1].toBool(), true);

        // Saved: the store holds it after a reload.
        QSignalSpy published(&views.data(), &DataManager::projectsChanged);
        views.data().loadProjects();
        ASSERT_TRUE(published.wait(budgetMs(5000)));
        // Matched by id because both passes add a project named "Shop".
        for (const ProjectPtr& p : views.data().projects())
            if (p->id == project->id) {
                EXPECT_EQ(p->lastBackupDate, clock->now());
            }
        processPendingEvents();
        const int countAfter = views.data().todayActivity() ? views.data().todayActivity()->backupsPerformed : 0;
        // Compared as a difference because both passes share one store, where the card's backup
        // may already be counted when the row's turn comes.
        EXPECT_EQ(countAfter - countBefore, caller == BackUpNow::Caller::Card ? 1 : 0);
    }
}

TEST_F(BackUpNowTest, TheEngineNamesTheArchiveWithTheDefaultDescriptionWhenNotAsked)
{
    clock.reset(); // a real archive on the real clock
    BackupConfiguration config = asking(false, "nightly");
    config.destinationPath = views.backupDirectory();
    const ProjectPtr project = views.addProject({.name = "Shop", .configuration = config});
    // With no starter passed, the action uses the real engine, hence the real destination folder
    // and the long wait.
    BackUpNow action(views.env, BackUpNow::Caller::Row); // the engine itself
    QSignalSpy finished(&action, &BackUpNow::finished);
    ASSERT_TRUE(action.trigger(project));
    ASSERT_TRUE(finished.wait(budgetMs(60000)));
    EXPECT_TRUE(finished[0][1].toBool());
    ASSERT_FALSE(views.backups().backupHistory().isEmpty());
    EXPECT_TRUE(QFileInfo(views.backups().backupHistory().first().backupPath).fileName().endsWith("_nightly.zip"));
    EXPECT_TRUE(project->lastBackupDate.has_value());
}

// The spinner is decided by comparing names, so a project without a name must not match an empty
// current name. The enabled state takes no project at all: a running batch disables the button
// whichever project it belongs to.
TEST(BackUpNowButton, SpinsOnlyOnTheProjectTheBatchIsBusyWith)
{
    Project named;
    named.name = "Shop";
    Project unnamed;
    EXPECT_TRUE(BackUpNow::showsSpinner(true, "Shop", named));
    EXPECT_FALSE(BackUpNow::showsSpinner(false, "Shop", named));
    EXPECT_FALSE(BackUpNow::showsSpinner(true, "Other", named));
    EXPECT_FALSE(BackUpNow::showsSpinner(true, "", unnamed));
    EXPECT_FALSE(BackUpNow::buttonEnabled(true));
    EXPECT_TRUE(BackUpNow::buttonEnabled(false));
}

} // namespace
