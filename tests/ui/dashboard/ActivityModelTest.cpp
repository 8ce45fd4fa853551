// label: activity_view
#include "ui/dashboard/ActivityModel.h"

#include "backup/BackupConfiguration.h"
#include "util/Clock.h"

#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks how backup and restore records become one activity list, and how the model filters,
// counts and matches them. Small helpers build the records, the tests pass them to the merge
// function, the ActivityRecord factories or an ActivityModel, and the results are flattened to
// strings such as "App:B" so that order and kind are compared together. The model takes its
// histories and projects through setters and gives filtered results on request. Time filters
// depend on the current time and zone, so the filter table runs under a pinned clock.
const QTimeZone kBerlin("Europe/Berlin");

// A failed backup ignores the archive argument: its path is empty, its size is 0 and it carries an
// error message. Passing a path together with success = false therefore leaves nothing of that
// path for a search to find.
BackupRecord backup(const QString& project, const QDateTime& at, const QString& archive, bool success = true,
                    std::optional<BackupConfiguration> config = std::nullopt)
{
    BackupRecord r;
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/home/me/" + project;
    r.backupPath = success ? archive : QString();
    r.timestamp = at;
    r.fileSize = success ? 2048 : 0;
    r.success = success;
    if (!success)
        r.errorMessage = "Backup operation failed";
    r.config = std::move(config);
    return r;
}

// Unlike a failed backup, a failed restore keeps its archive path, because the archive is the
// restore's input and not its result. The source path is the project folder in both helpers, which
// is what the reveal and retry checks rely on.
RestoreRecord restore(const QString& project, const QDateTime& at, const QString& archive, bool success = true,
                      std::optional<QString> description = std::nullopt)
{
    RestoreRecord r;
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/home/me/" + project;
    r.restoredFromPath = archive;
    r.timestamp = at;
    r.success = success;
    r.description = std::move(description);
    return r;
}

// An empty description is stored as a set but empty text, which lets a test tell it apart from a
// record that has no configuration at all.
BackupConfiguration configWith(const QString& defaultDescription, bool password)
{
    BackupConfiguration c;
    c.defaultDescription = defaultDescription;
    c.usePassword = password;
    return c;
}

// Names are left untrimmed, so "MyApp :B" and "MyApp:B" stay different entries in the filter
// results.
QStringList names(const QList<ActivityRecord>& records)
{
    QStringList out;
    for (const ActivityRecord& r : records)
        out << r.projectName + (r.isBackup() ? ":B" : ":R");
    return out;
}

} // namespace

TEST(ActivityRecord, MergesNewestFirstWithBackupsBeforeRestoresOnATie)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    const QList<BackupRecord> backups = {backup("B1", t, "/b/B1_x.zip"), backup("B2", t.addSecs(-60), "/b/B2_x.zip"),
                                         backup("B3", t, "/b/B3_x.zip")};
    const QList<RestoreRecord> restores = {restore("R1", t.addSecs(30), "/b/R1.zip"), restore("R2", t, "/b/R2.zip")};
    // R1 is 30 seconds newer than t and B2 is 60 seconds older. B1, B3 and R2 share t, so the
    // backups come first and keep their input order, B1 before B3. A sort that is not stable could
    // swap those two.
    EXPECT_EQ(names(mergeActivityHistories(backups, restores)),
              (QStringList{"R1:R", "B1:B", "B3:B", "R2:R", "B2:B"}));
    EXPECT_TRUE(mergeActivityHistories({}, {}).isEmpty());

    // Every build is a new list with new ids.
    const auto first = mergeActivityHistories(backups, restores);
    const auto second = mergeActivityHistories(backups, restores);
    // An id kept from one build cannot be used to find the same activity in the next one.
    EXPECT_NE(first[0].id, second[0].id);
}

TEST(ActivityRecord, DescriptionAndVersionPrecedence)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    // The archive names follow the pattern project, optional " v" and version, date, time,
    // optional description. "My App v1.2_2024-05-01_1430_fix login.zip" gives version "1.2" and
    // description "fix login". In "get x.zip file.zip" both ".zip" parts go, which leaves "get x
    // file".
    const struct {
        const char* what;
        ActivityRecord record;
        // No value means that there is no text to show. An empty default or an empty stored
        // restore text counts as missing and is not passed on as an empty string.
        std::optional<QString> description;
        std::optional<QString> version;
    } cases[] = {
        {"backup name wins over the default",
         ActivityRecord::fromBackup(backup("My App", t, "/b/My App v1.2_2024-05-01_1430_fix login.zip", true,
                                           configWith("nightly", false))),
         "fix login", "1.2"},
        {"backup default when the name has none",
         ActivityRecord::fromBackup(backup("Site", t, "/b/Site_2024-05-01_1430.zip", true, configWith("nightly", false))),
         "nightly", std::nullopt},
        {"empty default is none",
         ActivityRecord::fromBackup(backup("Site", t, "/b/Site_2024-05-01_1430.zip", true, configWith("", false))),
         std::nullopt, std::nullopt},
        {"every .zip is removed from the description",
         ActivityRecord::fromBackup(backup("A", t, "/b/A_2024-01-01_1200_get x.zip file.zip")), "get x file",
         std::nullopt},
        {"a trailing \" v\" is no version", ActivityRecord::fromBackup(backup("A v", t, "/b/A v_2024-01-01_1200.zip")),
         std::nullopt, std::nullopt},
        {"restore's own text wins",
         ActivityRecord::fromRestore(restore("A", t, "/b/A v2_2024-01-01_1200_from name.zip", true, "stored")),
         "stored", "2"},
        {"restore falls back to the name",
         ActivityRecord::fromRestore(restore("A", t, "/b/A_2024-01-01_1200_from name.zip", true, "")), "from name",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.description, c.description) << c.what;
        EXPECT_EQ(c.record.version, c.version) << c.what;
    }
}

TEST(ActivityRecord, FieldsOfFailedBackupsAndRestores)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    const ActivityRecord failed =
        ActivityRecord::fromBackup(backup("App", t, QString(), false, configWith("", true)));
    // A failed backup has a size of 0, while a restore has no size at all, as checked below.
    // Callers must keep the two apart.
    EXPECT_EQ(failed.fileSize, 0);
    EXPECT_EQ(failed.fileName, "");
    EXPECT_EQ(failed.errorMessage, "Backup operation failed");
    // Encryption is read from the record's configuration, so a failed backup can be marked as
    // encrypted without having an archive.
    EXPECT_TRUE(failed.isEncrypted);
    // The flag in a reveal target is true for an archive and false for a folder. With no archive
    // written, the project folder is the target.
    EXPECT_EQ(failed.revealTarget(), (ActivityRecord::RevealTarget{"/home/me/App", false}));

    const ActivityRecord plain = ActivityRecord::fromBackup(backup("App", t, "/b/App_2025-03-07_1200.zip"));
    EXPECT_FALSE(plain.isEncrypted);
    EXPECT_EQ(plain.fileName, "App_2025-03-07_1200.zip");
    EXPECT_EQ(plain.revealTarget(), (ActivityRecord::RevealTarget{"/b/App_2025-03-07_1200.zip", true}));
    // Having a configuration is not enough: its password setting decides.
    EXPECT_FALSE(ActivityRecord::fromBackup(backup("App", t, "/b/a.zip", true, configWith("", false))).isEncrypted);

    const ActivityRecord restored = ActivityRecord::fromRestore(restore("App", t, "/b/App_2025-03-07_1200.zip"));
    EXPECT_EQ(restored.fileSize, std::nullopt);
    EXPECT_FALSE(restored.isEncrypted);
    EXPECT_EQ(restored.targetPath, "/b/App_2025-03-07_1200.zip");
    // The target path of a restore is the archive it came from, yet revealing it leads to the
    // folder that was restored into.
    EXPECT_EQ(restored.revealTarget(), (ActivityRecord::RevealTarget{"/home/me/App", false}));
}

TEST(ActivityModel, FiltersAsATable)
{
    // Five past midnight in Berlin is 23:05 UTC on the day before. If the day began at UTC
    // midnight, the record from ten minutes ago, 23:55 local time, would wrongly count as today.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 12), QTime(0, 5), kBerlin), kBerlin);
    const QDateTime now = clock.now();
    ActivityModel model;
    // The Site archives end in .tar so that a search for "zip" can leave them out. The failed
    // "MyApp " record also stays out of that search, because the helper drops its archive path.
    model.setBackupHistory({
        backup("MyApp", now.addSecs(-60), "/backups/MyApp_2025-03-12_0004.zip"),             // today
        backup("MyApp ", now.addSecs(-600), "/backups/MyApp _2025-03-11_2355.zip", false),  // yesterday, failed
        backup("Site", now.addDays(-6), "/srv/Site_2025-03-06_0005.tar"),                   // in the week
        backup("Site", now.addDays(-20), "/srv/Site_2025-02-20_0005.tar"),                  // in the month
        backup("Old", now.addDays(-40), "/srv/Old_2025-01-31.zip"),                          // older
    });
    model.setRestoreHistory({restore("Site", now.addSecs(-120), "/srv/Site_2025-03-06_0005.tar", false)});

    // A project without a value means every project, while the other filters are plain strings, so
    // the table can also hold values that no menu offers.
    struct Case {
        QString search;
        std::optional<QString> project;
        QString type, time, status;
        QStringList expected;
    };
    const QString all = ActivityModel::AllTypes, allTime = ActivityModel::AllTime, allStatus = ActivityModel::AllStatus;
    // Unknown values do not all behave alike: type "backup" and time "Yesterday" let every record
    // through, while status "anything" acts like Failed. "This Month" still takes the record from
    // 20 February, so it reaches back from now and does not start on 1 March; the record 40 days
    // old falls outside. In the last case the week drops the Site backup from 20 days ago and the
    // type drops the Site restore.
    const Case cases[] = {
        {"", std::nullopt, all, allTime, allStatus, {"MyApp:B", "Site:R", "MyApp :B", "Site:B", "Site:B", "Old:B"}},
        // search: case-insensitive, not trimmed, through the archive path and the project folder
        {"MYAPP", std::nullopt, all, allTime, allStatus, {"MyApp:B", "MyApp :B"}},
        {"myapp ", std::nullopt, all, allTime, allStatus, {"MyApp :B"}},
        {"zip", std::nullopt, all, allTime, allStatus, {"MyApp:B", "Old:B"}},
        {"/home/me/old", std::nullopt, all, allTime, allStatus, {"Old:B"}},
        {"nothing", std::nullopt, all, allTime, allStatus, {}},
        // project: exact
        {"", "MyApp", all, allTime, allStatus, {"MyApp:B"}},
        {"", "myapp", all, allTime, allStatus, {}},
        // type
        {"", std::nullopt, "Backup", allTime, allStatus, {"MyApp:B", "MyApp :B", "Site:B", "Site:B", "Old:B"}},
        {"", std::nullopt, "Restore", allTime, allStatus, {"Site:R"}},
        {"", std::nullopt, "backup", allTime, allStatus, {"MyApp:B", "Site:R", "MyApp :B", "Site:B", "Site:B", "Old:B"}},
        // time at 00:05 in Berlin: today is since midnight; the week the last seven days
        {"", std::nullopt, all, "Today", allStatus, {"MyApp:B", "Site:R"}},
        {"", std::nullopt, all, "This Week", allStatus, {"MyApp:B", "Site:R", "MyApp :B", "Site:B"}},
        {"", std::nullopt, all, "This Month", allStatus, {"MyApp:B", "Site:R", "MyApp :B", "Site:B", "Site:B"}},
        {"", std::nullopt, all, "Yesterday", allStatus, {"MyApp:B", "Site:R", "MyApp :B", "Site:B", "Site:B", "Old:B"}},
        // status
        {"", std::nullopt, all, allTime, "Success", {"MyApp:B", "Site:B", "Site:B", "Old:B"}},
        {"", std::nullopt, all, allTime, "Failed", {"Site:R", "MyApp :B"}},
        {"", std::nullopt, all, allTime, "anything", {"Site:R", "MyApp :B"}},
        // all at once
        {"site", "Site", "Backup", "This Week", "Success", {"Site:B"}},
    };
    // One model serves all cases, so each pass sets all five filters; leaving one out would carry
    // the previous case's value over.
    for (const Case& c : cases) {
        model.setSearchText(c.search);
        model.setProjectFilter(c.project);
        model.setTypeFilter(c.type);
        model.setTimeFilter(c.time);
        model.setStatusFilter(c.status);
        EXPECT_EQ(names(model.filteredActivities()), c.expected)
            << c.search.toStdString() << " | " << c.project.value_or("-").toStdString() << " | "
            << c.type.toStdString() << " | " << c.time.toStdString() << " | " << c.status.toStdString();
    }
}

TEST(ActivityModel, ProjectNamesAndTheirValidation)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    ActivityModel model;
    EXPECT_TRUE(model.projectNames().isEmpty());

    model.setBackupHistory({backup("beta", t, "/b/beta.zip"), backup(" Zed", t, "/b/z.zip")});
    model.setRestoreHistory({restore("Alpha", t, "/b/a.zip"), restore("beta", t, "/b/beta.zip")});
    // No project has a name: the histories' names, untrimmed.
    model.setProjects({makeProject("", "/p/none"), std::make_shared<Project>()});
    // The order goes by character code: the space in " Zed" comes before "A", and capitals come
    // before small letters. "beta" is in both histories but is listed once.
    EXPECT_EQ(model.projectNames(), (QStringList{" Zed", "Alpha", "beta"}));

    // Registered names win: trimmed, distinct, capitals first.
    model.setProjects({makeProject("zeta", "/p/z"), makeProject("  Beta\t", "/p/b"), makeProject("Beta", "/p/b2"),
                       makeProject("Ärger", "/p/a"), makeProject("Gamma\n", "/p/g")});
    // Trimming happens before duplicates are removed, so "  Beta\t" and "Beta" become one entry.
    // "Ärger" comes last because the code of its first letter is above that of "z"; a locale-aware
    // sort would give another order.
    EXPECT_EQ(model.projectNames(), (QStringList{"Beta", "Gamma", "zeta", "Ärger"}));

    // A registered project without history stays chosen.
    model.setProjectFilter("Gamma");
    // The return value tells whether the filter was reset, so false means that the choice still
    // stands.
    EXPECT_FALSE(model.validateProjectFilter());
    EXPECT_EQ(model.projectFilter(), "Gamma");
    EXPECT_TRUE(model.filteredActivities().isEmpty());

    // Removed from the projects: reset to every project.
    model.setProjects({makeProject("zeta", "/p/z")});
    // Changing the projects does not clear the choice by itself. The caller has to validate
    // afterwards, and true tells it that its own display of the choice must change too.
    EXPECT_TRUE(model.validateProjectFilter());
    EXPECT_EQ(model.projectFilter(), std::nullopt);

    // With no named project, a history name stays until its records go.
    model.setProjects({});
    model.setProjectFilter("Alpha");
    EXPECT_FALSE(model.validateProjectFilter());
    // "Alpha" is found in the restore history alone, so emptying that history takes the name out
    // of the list while "beta" stays.
    model.setRestoreHistory({});
    EXPECT_TRUE(model.validateProjectFilter());
    EXPECT_EQ(model.projectFilter(), std::nullopt);
}

TEST(ActivityModel, AProjectNamedLikeTheAllProjectsTextCanBeChosenAlone)
{
    // The all-projects choice is its own value, not a text a name can equal.
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    ActivityModel model;
    model.setProjects({makeProject("All Projects", "/p/all"), makeProject("Other", "/p/other")});
    model.setBackupHistory({backup("All Projects", t, "/b/1.zip"), backup("Other", t, "/b/2.zip")});
    model.setProjectFilter("All Projects");
    EXPECT_FALSE(model.validateProjectFilter());
    EXPECT_EQ(names(model.filteredActivities()), (QStringList{"All Projects:B"}));
    model.setProjectFilter(std::nullopt);
    EXPECT_EQ(model.filteredActivities().size(), 2);
}

TEST(ActivityModel, CountersIgnoreTheFilters)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    ActivityModel model;
    EXPECT_EQ(model.totalActivities(), 0);
    EXPECT_EQ(model.successfulActivities(), 0);
    model.setBackupHistory({backup("A", t, "/b/a.zip"), backup("A", t, "", false)});
    model.setRestoreHistory({restore("A", t, "/b/a.zip"), restore("A", t, "/b/a.zip", false)});
    model.setSearchText("no such thing");
    model.setStatusFilter(ActivityModel::Failed);
    // Each history holds one success and one failure, which makes four activities and two
    // successes, although the search text set above matches none of them.
    EXPECT_EQ(model.totalActivities(), 4);
    EXPECT_EQ(model.successfulActivities(), 2);
}

TEST(ActivityModel, RetryNeedsTheRegisteredProjectWithTheRecordsFolderAndName)
{
    const QDateTime t(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    const ProjectPtr app = makeProject("App", "/home/me/App");
    const ProjectPtr renamed = makeProject("App 2", "/home/me/App");
    const ProjectPtr moved = makeProject("App", "/elsewhere/App");
    ActivityModel model;
    // Each of the first two projects matches in one respect: renamed has the folder, moved has the
    // name. The full match comes last, so a lookup that stopped at the first partial match would
    // return the wrong project.
    model.setProjects({renamed, moved, app});
    const ActivityRecord failed = ActivityRecord::fromBackup(backup("App", t, "", false));
    EXPECT_EQ(model.retryProject(failed), app);
    // Only a failed backup can be retried. A successful backup and a failed restore give null even
    // though their project is registered.
    EXPECT_EQ(model.retryProject(ActivityRecord::fromBackup(backup("App", t, "/b/a.zip"))), nullptr);
    EXPECT_EQ(model.retryProject(ActivityRecord::fromRestore(restore("App", t, "/b/a.zip", false))), nullptr);
    model.setProjects({renamed, moved});
    EXPECT_EQ(model.retryProject(failed), nullptr);
}
