// label: restore_view
#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "ui/timeline/RollbackModel.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks how the rollback model turns a backup history and a list of registered names into picker
// options, a filtered snapshot list and a selection. Records are placed by minutes after one fixed
// instant, so an expected row such as "Beta@2" gives both project and time. Catalogue runs a real
// manager over a fake environment and passes the manager's snapshots and project names to the
// model; the tests then set choices and read the model back. The encryption test needs no model,
// as it calls a static function with a snapshot and a history.
const QDateTime t0(QDate(2026, 3, 14), QTime(9, 0), QTimeZone::utc());

// The minutes go into both the archive name and the timestamp, so records of one project differ in
// both as long as their minutes differ: record("Alpha", 3) is stamped 09:03 and lies at
// /b/Alpha_2026-03-14_3_x.zip.
BackupRecord record(const QString& project, int minutes, std::optional<BackupConfiguration> config = std::nullopt)
{
    return successRecord(project, "/p/" + project,
                         QStringLiteral("/b/%1_2026-03-14_%2_x.zip").arg(project).arg(minutes), t0.addSecs(60 * minutes),
                         config);
}

// The model fed from a manager over the given history and registry.
struct Catalogue {
    // Both fakes stand before the manager that is built from them, so they are destroyed after it.
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    std::unique_ptr<RollbackManager> manager;
    RollbackModel model;

    Catalogue(QList<BackupRecord> history, const QStringList& registered)
    {
        env.history = std::move(history);
        // The project path follows the same "/p/" pattern as the source path in record(), so a
        // registered name and its records agree on the folder.
        for (const QString& name : registered)
            env.projectList.append(makeProject(name, "/p/" + name));
        manager = std::make_unique<RollbackManager>(rollbackDependencies(env, notifications));
        reload();
    }
    void reload()
    {
        // Snapshots are loaded before they are read. The model gets its data only here, so a test
        // that wants it to see a new load has to call reload() again.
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

// Dividing the seconds since t0 by 60 gives back the minutes passed to record(): a snapshot at
// 09:40 is 2400 seconds on, hence "Beta@40".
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
        // What the choice must be once validateChoice() has run; it equals the chosen value when
        // that is still on offer.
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
        // The first entry stands for all projects and the rest come sorted by name, so "Beta",
        // "Alpha" in the registry still lists Alpha first.
        EXPECT_EQ(labels(options), c.options);
        // Every snapshot counts under all projects, offered names or not.
        EXPECT_EQ(options[0].count, c.history.size());
        ASSERT_EQ(options[0].choice, ProjectChoice::all());

        model.setChoice(c.chosen);
        // The result tells whether validation changed the choice: true for "Gone" with just Alpha
        // registered, which falls back to all projects, and false for "Beta" while it is
        // registered.
        EXPECT_EQ(model.validateChoice(), !(c.chosen == c.afterValidation));
        EXPECT_EQ(model.choice(), c.afterValidation);
    }
}

TEST(RollbackModel, AProjectNamedLikeTheAllProjectsTextShowsOnlyItsOwnSnapshots)
{
    Catalogue catalogue({record("All Projects", 1), record("Beta", 2)}, {"All Projects", "Beta"});
    RollbackModel& model = catalogue.model;
    // Choices are taken from the options by position, because both labels begin with the same
    // text. Index 1 is the project, index 0 the entry for all projects.
    model.setChoice(model.options()[1].choice);
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), QStringList{"All Projects@1"});
    model.setChoice(model.options()[0].choice);
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), (QStringList{"Beta@2", "All Projects@1"}));
}

TEST(RollbackModel, SnapshotsNewestFirstInterleavedAcrossProjects)
{
    // The minutes 10, 40, 30, 20, 50 are neither rising nor falling, so the expected order can't
    // come from keeping or reversing the history.
    Catalogue catalogue({record("Alpha", 10), record("Beta", 40), record("Alpha", 30), record("Beta", 20),
                         record("Alpha", 50)},
                        {"Alpha", "Beta"});
    RollbackModel& model = catalogue.model;
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()),
              (QStringList{"Alpha@50", "Beta@40", "Alpha@30", "Beta@20", "Alpha@10"}));
    model.setChoice(ProjectChoice::project("Alpha"));
    EXPECT_EQ(projectsAndMinutes(model.displayedSnapshots()), (QStringList{"Alpha@50", "Alpha@30", "Alpha@10"}));
    // setChoice() takes a name that no snapshot has; without validation the filter simply finds
    // nothing.
    model.setChoice(ProjectChoice::project("Nobody"));
    EXPECT_TRUE(model.displayedSnapshots().isEmpty());
}

TEST(RollbackModel, TheSelectionSurvivesAChoiceAndAReloadButNoRowMatchesItAfterAReload)
{
    Catalogue catalogue({record("Alpha", 1), record("Beta", 2)}, {"Alpha", "Beta"});
    RollbackModel& model = catalogue.model;
    // Newest first puts Beta's minute 2 ahead of Alpha's minute 1.
    const ProjectSnapshot beta = model.displayedSnapshots().first();
    model.select(beta);
    EXPECT_TRUE(model.isSelected(model.displayedSnapshots().first()));
    EXPECT_FALSE(model.isSelected(model.displayedSnapshots().last()));

    // The choice now hides the selected snapshot and the reload replaces the catalogue, yet the
    // selection must still be held.
    model.setChoice(ProjectChoice::project("Alpha"));
    catalogue.reload();
    ASSERT_TRUE(model.selectedSnapshot());
    EXPECT_EQ(model.selectedSnapshot()->backupPath, beta.backupPath);
    model.setChoice(ProjectChoice::all());
    // The reloaded Beta snapshot has the same backup path as the selected one, so a match can't
    // rest on the path alone.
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
    // A password is stored although protection is off; usePassword decides, not the presence of a
    // password.
    open.password = "left over";

    const BackupRecord lockedRecord = record("A", 1, locked);
    // The twins are copies with the same archive path and differ in configuration alone, so their
    // order in the history is what settles the answer.
    BackupRecord openTwin = lockedRecord;
    openTwin.config = open;
    BackupRecord bareTwin = lockedRecord;
    bareTwin.config.reset();
    // One snapshot, made from the protected record, serves all cases. The expected false results
    // therefore have to come from the history passed in.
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

} // namespace
