// label: dashboard_view
#include "ui/dashboard/RecentActivitiesModel.h"

#include "support/TestEnvironment.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

const QDateTime kTen(QDate(2025, 3, 7), QTime(10, 0), QTimeZone::utc());

// An empty archive name makes a failed record: no path, size 0 and an error message. Any other
// name gives a success of 2048 bytes under /backups.
BackupRecord backup(const QString& archive, const QDateTime& at, std::optional<BackupConfiguration> config = {})
{
    BackupRecord r;
    r.id = QUuid::createUuid();
    r.projectName = "Shop";
    r.sourcePath = "/home/me/Shop";
    r.backupPath = archive.isEmpty() ? QString() : "/backups/" + archive;
    r.timestamp = at;
    r.success = !archive.isEmpty();
    r.fileSize = archive.isEmpty() ? 0 : 2048;
    if (!r.success)
        r.errorMessage = "disk full";
    r.config = std::move(config);
    return r;
}

RestoreRecord restore(const QString& archive, const QDateTime& at, std::optional<QString> description = {})
{
    RestoreRecord r;
    r.id = QUuid::createUuid();
    r.projectName = "Shop";
    r.sourcePath = "/home/me/Shop";
    r.restoredFromPath = "/backups/" + archive;
    r.timestamp = at;
    r.success = true;
    r.description = std::move(description);
    return r;
}

// Flattens a list to one string per activity, "R:" for a restore and "B:" for any other type, so a
// single comparison checks order, kind and name.
QStringList fileNames(const QList<RecentActivity>& list)
{
    QStringList out;
    for (const RecentActivity& a : list)
        out.append((a.type == RecentActivity::Type::restore ? "R:" : "B:") + a.fileName);
    return out;
}

} // namespace

TEST(RecentActivitiesModel, FiveOfEachNewestFirstWithBackupsFirstOnATie)
{
    RecentActivitiesModel model;
    QList<BackupRecord> backups;
    // Seven backups, 10:06 down to 10:00; b1 and b0 are the two beyond the limit of five.
    for (int minute = 6; minute >= 0; --minute) // newest first, as the history keeps them
        backups.append(backup(QString("b%1.zip").arg(minute), kTen.addSecs(60 * minute)));
    model.setBackupHistory(backups);
    EXPECT_EQ(fileNames(model.shownActivities()),
              QStringList({"B:b6.zip", "B:b5.zip", "B:b4.zip", "B:b3.zip", "B:b2.zip"}));

    // Dropping the first two leaves b4 to b0. The restore at 10:00 plus 120 s ties with b2 at
    // 10:02 and comes after it.
    model.setBackupHistory(backups.mid(2)); // 10:04 down to 10:00
    model.setRestoreHistory({restore("r.zip", kTen.addSecs(120))});
    // The limit applies to each kind separately, so five backups and one restore make six here.
    // shownActivities() then cuts the merged list to five, and b0 goes.
    EXPECT_EQ(fileNames(model.activities()),
              QStringList({"B:b4.zip", "B:b3.zip", "B:b2.zip", "R:r.zip", "B:b1.zip", "B:b0.zip"}));
    EXPECT_EQ(fileNames(model.shownActivities()),
              QStringList({"B:b4.zip", "B:b3.zip", "B:b2.zip", "R:r.zip", "B:b1.zip"}));

    // Setting an empty history replaces the old one; nothing of the earlier lists may remain.
    model.setBackupHistory({});
    model.setRestoreHistory({});
    EXPECT_TRUE(model.activities().isEmpty());
}

TEST(RecentActivitiesModel, NamesVersionsAndDescriptions)
{
    BackupConfiguration nightly;
    nightly.defaultDescription = "nightly";
    BackupConfiguration locked;
    locked.usePassword = true;

    // Version and description are read from the archive name: "Shop v2.1_2024-05-01_0930_Before
    // refactor.zip" gives "2.1" from behind the " v" and "Before refactor" from behind the time.
    // Underscores in the description stay, as in "fix_login".
    const struct {
        const char* what;
        RecentActivity activity;
        // {} means no value, which is not equal to an empty string: "Tool v_..." must give no
        // version at all, not "".
        std::optional<QString> version, description;
        bool encrypted;
    } cases[] = {
        {"name carries both", RecentActivitiesModel::fromBackup(backup("Shop v2.1_2024-05-01_0930_Before refactor.zip", kTen)),
         "2.1", "Before refactor", false},
        {"the name wins over the default",
         RecentActivitiesModel::fromBackup(backup("A_2024-05-01_0930_fix_login.zip", kTen, nightly)), {}, "fix_login",
         false},
        {"default description", RecentActivitiesModel::fromBackup(backup("A_2024-05-01_0930.zip", kTen, nightly)), {},
         "nightly", false},
        {"no configuration", RecentActivitiesModel::fromBackup(backup("A_2024-05-01_0930.zip", kTen)), {}, {}, false},
        {"password", RecentActivitiesModel::fromBackup(backup("A_2024-05-01_0930.zip", kTen, locked)), {}, {}, true},
        {"empty version", RecentActivitiesModel::fromBackup(backup("Tool v_2024-05-01_0930_x.zip", kTen)), {}, "x",
         false},
        {"the record's description wins for a restore",
         RecentActivitiesModel::fromRestore(restore("A_2024-05-01_0930_other.zip", kTen, "before refactor")), {},
         "before refactor", false},
        {"a restore falls back on the name",
         RecentActivitiesModel::fromRestore(restore("A v3_2024-05-01_0930_other.zip", kTen, "")), "3", "other",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.activity.version, c.version) << c.what;
        EXPECT_EQ(c.activity.description, c.description) << c.what;
        EXPECT_EQ(c.activity.isEncrypted, c.encrypted) << c.what;
    }

    // Without an archive there is no name to read, so the description comes from the
    // configuration's default.
    const RecentActivity failed = RecentActivitiesModel::fromBackup(backup("", kTen, nightly));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.fileName, "");
    EXPECT_EQ(failed.targetPath, "");
    EXPECT_EQ(failed.fileSize, 0);
    EXPECT_EQ(failed.description, "nightly");
    EXPECT_FALSE(RecentActivitiesModel::hasArchive(failed)) << "its menu is off";
    EXPECT_EQ(RecentActivitiesModel::archiveFolder(failed), "");

    const RecentActivity restored = RecentActivitiesModel::fromRestore(restore("A.zip", kTen));
    // A restore has no size at all, whereas the failed backup above has a known size of 0.
    EXPECT_EQ(restored.fileSize, std::nullopt);
    // 32 hex digits and 4 hyphens; QUuid's default text would have 38 characters because of its
    // braces.
    EXPECT_EQ(restored.id.size(), 36);
    EXPECT_EQ(restored.id, restored.id.toUpper());
    EXPECT_EQ(restored.targetPath, "/backups/A.zip") << "a restore's menu works on the archive restored from";
    EXPECT_EQ(RecentActivitiesModel::archiveFolder(restored), "/backups");
}

TEST(RecentActivitiesModel, ClickTargetsAreLookedUpInTheCurrentHistories)
{
    // The activities passed to clickTarget() are made from the records and not taken from the
    // model, so a match has to be found through what the activity carries.
    const BackupRecord made = backup("A_2024-05-01_0930.zip", kTen);
    const BackupRecord failed = backup("", kTen);
    const RestoreRecord restored = restore("A_2024-05-01_0930.zip", kTen);
    RecentActivitiesModel model;
    model.setBackupHistory({made, failed});
    model.setRestoreHistory({restored});

    EXPECT_EQ(model.clickTarget(RecentActivitiesModel::fromBackup(made)), "/backups/A_2024-05-01_0930.zip");
    EXPECT_EQ(model.clickTarget(RecentActivitiesModel::fromRestore(restored)), "/home/me/Shop")
        << "a restore shows the folder it wrote into";
    EXPECT_EQ(model.clickTarget(RecentActivitiesModel::fromBackup(failed)), std::nullopt);
    // Everything but the type still matches a known backup, which shows that the type alone rules
    // out a target.
    RecentActivity other = RecentActivitiesModel::fromBackup(made);
    for (auto type : {RecentActivity::Type::project, RecentActivity::Type::system}) {
        other.type = type;
        EXPECT_EQ(model.clickTarget(other), std::nullopt);
    }

    // An activity built earlier can outlive its record, as a row still on screen does; the lookup
    // then gives no target instead of the old path.
    model.setBackupHistory({failed}); // the backup was deleted meanwhile
    EXPECT_EQ(model.clickTarget(RecentActivitiesModel::fromBackup(made)), std::nullopt);
}
