/*
 * Runs the SQLite-backed store against real files in temporary folders. The usual path is to open
 * a store, change objects through its view context, save, and then open the same file again to see
 * what reached the disk. Files that cannot be used as a store must be refused with an error and
 * keep their exact bytes, which the tests check by comparing content before and after. The
 * remaining tests cover the shared store, which ends the process when it cannot open, and the
 * permissions and journal mode of the files.
 */
#include "store/PersistenceController.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace wisp;

// The inner scope destroys the first store, so the second half reads what was written to the file
// and not objects left in memory.
TEST(Persistence, SavesAndFetchesTheThreeRecordKinds)
{
    const QString path = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    {
        QString error;
        auto store = PersistenceController::open(path, &error);
        ASSERT_TRUE(store) << error.toStdString();
        auto& ctx = store->viewContext();
        for (int i = 0; i < 3; ++i) {
            auto p = ctx.insertProject();
            // Names, paths and creation dates all rise with i, so P2 is expected first in
            // descending order and at index 2 in ascending order.
            p->id = QUuid::createUuid();
            p->name = QStringLiteral("P%1").arg(i);
            p->path = QStringLiteral("/src/p%1").arg(i);
            p->isActive = true;
            p->createdDate = t0.addSecs(i);
        }
        auto s = ctx.insertBackupSession();
        s->startTime = t0;
        auto a = ctx.insertCodingActivity();
        a->date = t0;
        a->activeTime = 12.5;
        // The largest signed 16-bit value has to survive the round trip unchanged.
        a->projectsActive = 32767;
        ASSERT_TRUE(ctx.save(&error)) << error.toStdString();
        EXPECT_FALSE(ctx.hasChanges());
        auto first = ctx.fetchProjects(ManagedObjectContext::Order::Descending).first();
        EXPECT_EQ(first->name, QStringLiteral("P2"));
        // A plain assignment to a fetched object is enough to mark the context as changed; no
        // separate call announces the edit.
        first->version = QStringLiteral("2.0");
        EXPECT_TRUE(ctx.hasChanges());
        ASSERT_TRUE(ctx.save());
    }
    QString error;
    auto store = PersistenceController::open(path, &error);
    ASSERT_TRUE(store);
    auto& ctx = store->viewContext();
    const auto projects = ctx.fetchProjects(ManagedObjectContext::Order::Ascending);
    ASSERT_EQ(projects.size(), 3);
    EXPECT_EQ(projects.at(2)->version, QStringLiteral("2.0"));
    // Fields that were never set come back without a value, not as an empty string or a default
    // date.
    EXPECT_FALSE(projects.at(0)->version.has_value());
    EXPECT_FALSE(projects.at(0)->lastBackupDate.has_value());
    EXPECT_EQ(ctx.countProjects("P1", "/src/p1"), 1);
    // Name and path must match in the same project: P1 and /src/p2 both exist, but in different
    // ones.
    EXPECT_EQ(ctx.countProjects("P1", "/src/p2"), 0);
    const auto sessions = ctx.fetchBackupSessions(10);
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_FALSE(sessions.first()->isCompleted);
    EXPECT_FALSE(sessions.first()->endTime.has_value());
    auto activity = ctx.fetchCodingActivity(t0);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->projectsActive, 32767);
    // The lookup needs the matching date; one second later finds nothing.
    EXPECT_FALSE(ctx.fetchCodingActivity(t0.addSecs(1)));

    // Fetching again hands out the same objects; deletes take effect on save.
    EXPECT_EQ(ctx.fetchProjects(ManagedObjectContext::Order::Ascending).at(0), projects.at(0));
    ctx.deleteObject(projects.at(0));
    // The pending delete already hides the project from fetches, taking the count from 3 to 2.
    // Rolling back before a save brings it back.
    EXPECT_EQ(ctx.fetchProjects(ManagedObjectContext::Order::Ascending).size(), 2);
    ctx.rollback();
    EXPECT_EQ(ctx.fetchProjects(ManagedObjectContext::Order::Ascending).size(), 3);
}

TEST(Persistence, AFileThatIsNotAStoreIsLeftUntouched)
{
    const QString path = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    QByteArray junk;
    // Keeps the low byte of i * 7, giving 0, 7, 14 and so on; i = 37 gives 259, which is stored as
    // 3. The result does not begin with the header of an SQLite file.
    for (int i = 0; i < 4096; ++i)
        junk.append(char(i * 7));
    test::writeFile(path, junk);
    QString error;
    EXPECT_FALSE(PersistenceController::open(path, &error));
    EXPECT_TRUE(error.startsWith("Unresolved error ")) << error.toStdString();
    EXPECT_EQ(test::readFile(path), junk);
    // A leftover rollback journal would show that a write to the file had been started.
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

TEST(Persistence, ADatabaseOfAnotherLayoutIsLeftUntouched)
{
    // A real SQLite file whose Project table lacks columns this version reads
    // (and that has no other table of ours): refused before anything is written.
    const QString path = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    {
        // The connection and the query live in their own scope because removeDatabase must not be
        // called while objects still use the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE Project (uuid TEXT, name TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO Project VALUES ('x', 'kept')"));
        // Releases the statement before closing, so the file is complete when its bytes are read
        // for the comparison.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    const QByteArray before = test::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    QString error;
    EXPECT_FALSE(PersistenceController::open(path, &error));
    EXPECT_TRUE(error.startsWith("Unresolved error ")) << error.toStdString();
    // The table has uuid and name only, and the error has to name a missing column, so a mismatch
    // can be told from a damaged file.
    EXPECT_NE(error.indexOf("no column path"), -1) << error.toStdString();
    EXPECT_EQ(test::readFile(path), before);

    // An empty file is a new store: its tables are made.
    const QString fresh = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    // SQLite treats a file of zero bytes as an empty database, so it has no foreign layout to
    // protect.
    test::writeFile(fresh, {});
    auto store = PersistenceController::open(fresh, &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_TRUE(store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending).isEmpty());
}

TEST(PersistenceDeathTest, TheSharedStoreEndsTheProcessWhenItCannotOpen)
{
    // In this style the child process starts the test program again and runs this test up to the
    // death check, so the lines before that check run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = PersistenceController::defaultStorePath();
    test::writeFile(path, QByteArray(2048, 'x'));
    // The call runs in the child alone, so no shared store is created in the parent. The text is
    // matched against the child's error output.
    EXPECT_EXIT(PersistenceController::shared(), testing::ExitedWithCode(1), "Unresolved error ");
    EXPECT_EQ(test::readFile(path), QByteArray(2048, 'x'));
}

// The store holds every project's archive password: it, its journal files and
// the data folder are the user's alone, also when an older version left them
// readable; it runs in write-ahead-log mode so a commit does not wait for a full sync.
TEST(Persistence, TheStoreIsOwnerOnlyAndLogsAhead)
{
    // Keeps the nine owner, group and other bits. Qt also reports the current user's rights in
    // separate flags, which would spoil an exact comparison.
    const auto modeOf = [](const QString& path) {
        return int(QFileInfo(path).permissions()
                   & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                      | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    };
    const int ownerFile = int(QFile::ReadOwner | QFile::WriteOwner);
    const int ownerFolder = int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString error;

    const QString fresh = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    {
        auto store = PersistenceController::open(fresh, &error);
        ASSERT_TRUE(store) << error.toStdString();
        store->viewContext().insertProject()->name = QStringLiteral("P");
        ASSERT_TRUE(store->viewContext().save());
        EXPECT_EQ(modeOf(fresh), ownerFile);
        // Has to be checked while the store is open, because SQLite normally deletes the log file
        // when the last connection closes.
        EXPECT_EQ(modeOf(fresh + "-wal"), ownerFile);
        // The mode is kept in the file: another connection sees it.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "journal-mode");
            other.setDatabaseName(fresh);
            ASSERT_TRUE(other.open());
            QSqlQuery q(other);
            ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
        }
        // Runs after the scope above has destroyed the query and the connection that use this
        // name.
        QSqlDatabase::removeDatabase("journal-mode");
    }

    // An older store readable by everybody is tightened when it is opened.
    const QString old = test::TestEnvironment::makeTempDir() + "/Wisp_Backup.sqlite";
    {
        auto store = PersistenceController::open(old, &error);
        ASSERT_TRUE(store) << error.toStdString();
    }
    // Mode 0644: the owner can read and write, everybody else can read.
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Makes sure the loosening took effect; on a file system that ignores it, the check after
    // reopening would prove nothing.
    ASSERT_NE(modeOf(old), ownerFile);
    // The returned store is a temporary that is closed at the end of this line, so the mode is
    // read from a closed store.
    EXPECT_TRUE(PersistenceController::open(old, &error));
    EXPECT_EQ(modeOf(old), ownerFile);

    const QString data = QFileInfo(PersistenceController::defaultStorePath()).absolutePath();
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                    | QFile::ExeOther);
    // Asking for the default path again is what tightens the folder: it was loosened to 0705 just
    // before and no store is opened in between.
    EXPECT_EQ(modeOf(QFileInfo(PersistenceController::defaultStorePath()).absolutePath()), ownerFolder);
}
