// label: restore_view
#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "ui/timeline/RestoreConfirmationModel.h"
#include "ui/timeline/RollbackModel.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

const QDateTime t0(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());

BackupRecord record(const QString& project, int minutes, std::optional<BackupConfiguration> config = std::nullopt)
{
    return successRecord(project, "/p/" + project,
                         QStringLiteral("/b/%1_2026-03-14_%2_x.zip").arg(project).arg(minutes), t0.addSecs(60 * minutes),
                         config);
}

// The model fed from a manager over the given history and registry.
struct Catalogue {
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    std::unique_ptr<RollbackManager> manager;
    RollbackModel model;

    Catalogue(QList<BackupRecord> history, const QStringList& registered)
    {
        env.history = std::move(history);
        for (const QString& name : registered)
            env.projectList.append(makeProject(name, "/p/" + name));
        manager = std::make_unique<RollbackManager>(rollbackDependencies(env, notifications));
        reload();
    }
    void reload()
    {
        manager->loadSnapshots();
        model.setCatalogue(manager->projectSnapshots(), manager->getAvailableProjects());
    }
};

QStringList labels(const QList<ProjectOption>& options)
{
    QStringList result;
    for (const ProjectOption& option : options)
        result << option.label;
    return result;
}

QStringList projectsAndMinutes(const QList<ProjectSnapshot>& snapshots)
{
    QStringList result;
    for (const ProjectSnapshot& s : snapshots)
        result << QStringLiteral("%1@%2").arg(s.projectName).arg(t0.secsTo(s.timestamp) / 60);
    return result;
}

TEST(RollbackModel, PickerOptionsCountsAndTheChoiceThatStays)
{
    const struct {
        const char* label;
        QList<BackupRecord> history;
        QStringList registered;
        ProjectChoice chosen;
        QStringList options;
        ProjectChoice afterValidation;
    } cases[] = {
        {"nothing at all", {}, {}, ProjectChoice::all(), {"All Projects (0 backups)"}, ProjectChoice::all()},
        {"two projects",
         {record("Alpha", 1), record("Beta", 2), record("Alpha", 3)},
         {"Beta", "Alpha"},
         ProjectChoice::project("Beta"),
         {"All Projects (3 backups)", "Alpha (2 backups)", "Beta (1 backup)"},
         ProjectChoice::project("Beta")},
        {"a registered project without backups",
         {record("Alpha", 1)},
         {"Alpha", "Fresh"},
         ProjectChoice::project("Fresh"),
         {"All Projects (1 backup)", "Alpha (1 backup)", "Fresh (0 backups)"},
         ProjectChoice::project("Fresh")},
        // Removed from the registry: its snapshots stay under all projects.
        {"a removed project",
         {record("Alpha", 1), record("Gone", 2)},
         {"Alpha"},
         ProjectChoice::project("Gone"),
         {"All Projects (2 backups)", "Alpha (1 backup)"},
         ProjectChoice::all()},
        // With nothing registered the picker offers the snapshots' names.
        {"a removed project, nothing registered",
         {record("Alpha", 1), record("Gone", 2)},
         {},
         ProjectChoice::project("Gone"),
         {"All Projects (2 backups)", "Alpha (1 backup)", "Gone (1 backup)"},
         ProjectChoice::project("Gone")},
        {"a project named like the all-projects text",
         {record("All Projects", 1), record("Beta", 2)},
         {"All Projects", "Beta"},
         ProjectChoice::project("All Projects"),
         {"All Projects (2 backups)", "All Projects (1 backup)", "Beta (1 backup)"},
         ProjectChoice::project("All Projects")},
        {"an unnamed choice", {record("Alpha", 1)}, {"Alpha"}, ProjectChoice::project(""),
         {"All Projects (1 backup)", "Alpha (1 backup)"}, ProjectChoice::all()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Catalogue catalogue(c.history, c.registered);
        RollbackModel& model = catalogue.model;
        const QList<ProjectOption> options = model.options();
        EXPECT_EQ(labels(options), c.options);
        // Every snapshot counts under all projects, offered names or not.
        EXPECT_EQ(options[0].count, c.history.size());
        ASSERT_EQ(options[0].choice, ProjectChoice::all());

        model.setChoice(c.chosen);
        EXPECT_EQ(model.validateChoice(), !(c.chosen == c.afterValidation));
        EXPECT_EQ(model.choice(), c.afterValidation);
    }
}

TEST(RollbackModel, AProjectNamedLikeTheAllProjectsTextShowsOnlyItsOwnSnapshots)
{
    Catalogue catalogue({record("All Projects", 1), record("Beta", 2)}, {"All Projects", "Beta"});
    RollbackModel& model = catalogue.model;
    model.setChoice(model.options()[1].choice);
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), QStringList{"All Projects@1"});
    model.setChoice(model.options()[0].choice);
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), (QStringList{"Beta@2", "All Projects@1"}));
}

TEST(RollbackModel, SnapshotsNewestFirstInterleavedAcrossProjects)
{
    Catalogue catalogue({record("Alpha", 10), record("Beta", 40), record("Alpha", 30), record("Beta", 20),
                         record("Alpha", 50)},
                        {"Alpha", "Beta"});
    RollbackModel& model = catalogue.model;
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()),
              (QStringList{"Alpha@50", "Beta@40", "Alpha@30", "Beta@20", "Alpha@10"}));
    model.setChoice(ProjectChoice::project("Alpha"));
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), (QStringList{"Alpha@50", "Alpha@30", "Alpha@10"}));
    model.setChoice(ProjectChoice::project("Nobody"));
    EXPECT_TRUE(model.displayedSnapshots().isEmpty());
}

TEST(RollbackModel, TheSelectionSurvivesAChoiceAndAReloadButNoRowMatchesItAfterAReload)
{
    Catalogue catalogue({record("Alpha", 1), record("Beta", 2)}, {"Alpha", "Beta"});
    RollbackModel& model = catalogue.model;
    const ProjectSnapshot beta = model.displayedSnapshots().first();
    model.select(beta);
    EXPECT_TRUE(model.isSelected(model.displayedSnapshots().first()));
    EXPECT_FALSE(model.isSelected(model.displayedSnapshots().last()));

    model.setChoice(ProjectChoice::project("Alpha"));
    catalogue.reload();
    ASSERT_TRUE(model.selectedSnapshot());
    EXPECT_EQ(model.selectedSnapshot()->backupPath, beta.backupPath);
    model.setChoice(ProjectChoice::all());
    for (const ProjectSnapshot& s : model.displayedSnapshots())
        EXPECT_FALSE(model.isSelected(s));
}

TEST(RollbackModel, EncryptionFollowsTheFirstRecordOfTheArchive)
{
    BackupConfiguration locked;
    locked.usePassword = true;
    locked.password = "pw";
    BackupConfiguration open;
    open.usePassword = false;
    open.password = "left over";

    const BackupRecord lockedRecord = record("A", 1, locked);
    BackupRecord openTwin = lockedRecord;
    openTwin.config = open;
    BackupRecord bareTwin = lockedRecord;
    bareTwin.config.reset();
    const ProjectSnapshot snapshot = ProjectSnapshot::fromRecord(lockedRecord);

    const struct {
        const char* label;
        QList<BackupRecord> history;
        bool encrypted;
    } cases[] = {
        {"protected", {record("B", 2, locked), lockedRecord}, true},
        {"the first of two decides: open", {openTwin, lockedRecord}, false},
        {"the first of two decides: protected", {lockedRecord, openTwin}, true},
        {"no configuration stored", {bareTwin, lockedRecord}, false},
        {"protection off", {openTwin}, false},
        {"no record", {record("B", 2, locked)}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RollbackModel::isSnapshotEncrypted(snapshot, c.history), c.encrypted) << c.label;
}

// ---- the confirmation window

ProjectSnapshot snapshotWith(std::optional<QString> description)
{
    ProjectSnapshot s = ProjectSnapshot::fromRecord(record("Alpha", 1));
    s.fileSize = 2'500'000;
    s.description = std::move(description);
    return s;
}

TEST(RestoreConfirmationModel, StatesDecideStatusButtonsAndCancel)
{
    using State = RestoreConfirmationModel::State;
    RestoreConfirmationModel model(snapshotWith("x"), /*encrypted=*/false);
    const std::optional<QString> managerStatus = QStringLiteral("Extracting backup…");

    struct Row {
        State state;
        QString statusWithManager, statusWithout;
        float progress;
        QString button;
        Tint tint;
        bool enabled, cancel, statusBlock;
    };
    const auto row = [&]() {
        return Row{model.state(),          model.statusText(managerStatus), model.statusText(std::nullopt),
                   model.progress(0.4f),   model.mainButtonTitle(),         model.mainButtonTint(),
                   model.mainButtonEnabled(), model.showsCancel(),           model.showsStatusBlock()};
    };
    const auto expectRow = [](const Row& r, const Row& e) {
        EXPECT_EQ(r.state, e.state);
        EXPECT_EQ(r.statusWithManager, e.statusWithManager);
        EXPECT_EQ(r.statusWithout, e.statusWithout);
        EXPECT_FLOAT_EQ(r.progress, e.progress);
        EXPECT_EQ(r.button, e.button);
        EXPECT_EQ(r.tint, e.tint);
        EXPECT_EQ(r.enabled, e.enabled);
        EXPECT_EQ(r.cancel, e.cancel);
        EXPECT_EQ(r.statusBlock, e.statusBlock);
    };

    expectRow(row(), {State::Ready, "", "", 0.0f, "Restore", Tint::Orange, true, true, false});
    model.restoreStarted();
    expectRow(row(), {State::Restoring, "Extracting backup…", "Starting restore…", 0.4f, "Restore", Tint::Orange,
                      false, false, true});
    model.restoreFinished(false);
    expectRow(row(), {State::Failed, "Restore failed", "Restore failed", 1.0f, "Retry", Tint::Red, true, false, true});
    EXPECT_FALSE(model.mainButtonCloses());
    model.restoreStarted(); // retry: the earlier outcome is gone
    expectRow(row(), {State::Restoring, "Extracting backup…", "Starting restore…", 0.4f, "Restore", Tint::Orange,
                      false, false, true});
    model.restoreFinished(true);
    expectRow(row(), {State::Succeeded, "Restore completed", "Restore completed", 1.0f, "Close", Tint::Green, true,
                      false, true});
    EXPECT_TRUE(model.mainButtonCloses());
}

TEST(RestoreConfirmationModel, AnEncryptedSnapshotNeedsAPasswordOnlyForTheFirstAttempt)
{
    RestoreConfirmationModel model(snapshotWith(std::nullopt), /*encrypted=*/true);
    EXPECT_TRUE(model.createBackup());
    EXPECT_FALSE(model.mainButtonEnabled());
    EXPECT_EQ(model.passwordToPass(), std::nullopt);
    model.setPassword("s");
    EXPECT_TRUE(model.mainButtonEnabled());
    EXPECT_EQ(model.passwordToPass(), QString("s"));
    model.restoreStarted();
    model.restoreFinished(false);
    model.setPassword("");
    EXPECT_TRUE(model.mainButtonEnabled()); // a retry may count on the stored password
    EXPECT_EQ(model.passwordToPass(), std::nullopt);
}

TEST(RestoreConfirmationModel, DetailsHaveADescriptionLineOnlyWhenThereIsOne)
{
    Clock::setTimeZoneForTesting(QTimeZone::utc());
    const QStringList three = RestoreConfirmationModel(snapshotWith(std::nullopt), false).detailLines();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], "Project: Alpha");
    EXPECT_TRUE(three[1].startsWith("Backed up: ")) << three[1].toStdString();
    EXPECT_EQ(three[2], "Size: 2.5 MB");
    const QStringList four = RestoreConfirmationModel(snapshotWith(""), false).detailLines();
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[3], "Description: ");
    Clock::resetForTesting();
}

} // namespace
