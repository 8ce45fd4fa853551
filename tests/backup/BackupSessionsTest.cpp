// label: backup
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "store/DataManager.h"
#include "store/ProjectBatchBackup.h"
#include "support/BackupTestSupport.h"
#include "support/InstalledLayerHooks.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"
#include "util/Clock.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Batch backups recorded as one session.
class BackupSessionsTest : public ::testing::Test, protected StoreWorld {
protected:
    // ASSERT_TRUE leaves SetUp early when the store did not open, and GoogleTest then skips the
    // test body, so the tests may use the store without checking it again. The shared
    // BackupManager is reset with this fixture's own notification and permission objects.
    void SetUp() override
    {
        ASSERT_TRUE(store) << "the store file could not be opened";
        BackupManager::Dependencies deps;
        deps.backupDirectory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup"));
        deps.notifications = &notifications;
        deps.permissions = permissions.get();
        BackupManager::resetForTesting(deps);
        processPendingEvents(); // the first loads publish
    }

    // data is inherited, so without this reset it would be destroyed after hooks and
    // notifications, which belong to this class and go first.
    void TearDown() override { data.reset(); }

    // The project is only inserted in the view context; the tests call data->saveContext()
    // afterwards to put it in the store.
    ProjectPtr stored(const QString& name, const QString& path)
    {
        ProjectPtr p = store->viewContext().insertProject();
        p->id = QUuid::createUuid();
        p->name = name;
        p->path = path;
        p->isActive = true;
        p->createdDate = Clock::now();
        return p;
    }

    QString folderWith(const QString& name)
    {
        const QString folder = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QLatin1Char('/') + name;
        makeTree(folder, {"main.c"});
        return folder;
    }

    // Returns what the completion reported, or nullopt when a minute passes without it, which
    // fails a comparison with true and with false alike. The completion shares ownership of the
    // result, so one that arrives after the timeout still writes to live memory.
    std::optional<bool> run(const QList<ProjectPtr>& projects)
    {
        auto result = std::make_shared<std::optional<bool>>();
        data->runBackupSession(projects, QStringLiteral("Schedule"), [result](bool ok) { *result = ok; });
        waitUntil([&] { return result->has_value(); }, 60000);
        processPendingEvents(); // the reloaded lists were posted before the completion ran
        return *result;
    }

    InstalledLayerHooks hooks;
    FakeNotificationCenter notifications;
};

TEST_F(BackupSessionsTest, OnlyProjectsBackedUpGetTheirDateAndCount)
{
    // The missing folder sits between two real ones, so the test also shows that one failure
    // neither stops the project after it nor turns the session's result to false: of three
    // projects, two count.
    const ProjectPtr a = stored("A", folderWith("A"));
    const ProjectPtr gone = stored("Gone", "/nonexistent/Gone");
    const ProjectPtr b = stored("B", folderWith("B"));
    data->saveContext();

    EXPECT_EQ(run({a, gone, b}), true);
    EXPECT_TRUE(a->lastBackupDate.has_value());
    EXPECT_TRUE(b->lastBackupDate.has_value());
    EXPECT_FALSE(gone->lastBackupDate.has_value());

    ASSERT_EQ(data->recentBackupSessions().size(), 1);
    const BackupSessionPtr session = data->recentBackupSessions().first();
    EXPECT_EQ(session->projectsBackedUp, 2);
    EXPECT_TRUE(session->isCompleted);
    ASSERT_TRUE(session->endTime.has_value());
    // The duration is in seconds with a fraction: a session that lasts 1500 ms must store 1.5.
    EXPECT_DOUBLE_EQ(session->duration, double(session->startTime->msecsTo(*session->endTime)) / 1000.0);
    EXPECT_TRUE(data->todayLastActiveAt().has_value());

    // Stored, not only in memory.
    const auto fetched = store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending);
    for (const ProjectPtr& p : fetched)
        EXPECT_EQ(p->lastBackupDate.has_value(), p->name != QStringLiteral("Gone")) << p->name->toStdString();
}

TEST_F(BackupSessionsTest, AllFailedOrEmptyRunsChangeNothingButTheSession)
{
    const ProjectPtr gone = stored("Gone", "/nonexistent/Gone");
    data->saveContext();
    const auto before = data->todayLastActiveAt();

    EXPECT_EQ(run({gone}), false);
    // An empty list also ends with false and still leaves a session, so together with the failed
    // run two are expected below.
    EXPECT_EQ(run({}), false);
    EXPECT_FALSE(gone->lastBackupDate.has_value());
    EXPECT_EQ(data->todayLastActiveAt(), before);
    ASSERT_EQ(data->recentBackupSessions().size(), 2);
    for (const BackupSessionPtr& s : data->recentBackupSessions()) {
        EXPECT_TRUE(s->isCompleted);
        EXPECT_EQ(s->projectsBackedUp, 0);
    }
}

TEST_F(BackupSessionsTest, TheTenNewestSessionsArePublished)
{
    // The eleven runs start at 9:00, 9:01 and so on to 9:10. The list holds the ten newest, newest
    // first, so 9:10 leads, 9:01 comes last and the 9:00 session is no longer in it.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(9, 0), Qt::UTC));
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(run({}), false);
        clock.advance(60);
    }
    const QList<BackupSessionPtr> sessions = data->recentBackupSessions();
    ASSERT_EQ(sessions.size(), 10);
    EXPECT_EQ(*sessions.first()->startTime, QDateTime(QDate(2025, 3, 7), QTime(9, 10), Qt::UTC));
    EXPECT_EQ(*sessions.last()->startTime, QDateTime(QDate(2025, 3, 7), QTime(9, 1), Qt::UTC));
}

TEST_F(BackupSessionsTest, WithoutTheEngineNothingRunsAndNoSessionIsRecorded)
{
    const ProjectPtr a = stored("A", folderWith("A"));
    data->saveContext();
    // An empty hook stands for a program without a backup engine. The run must still call its
    // completion, with false.
    ProjectBatchBackup::install({});

    testing::internal::CaptureStdout();
    std::optional<bool> result;
    data->runBackupSession({a}, std::nullopt, [&result](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No backup engine to run the backup session"),
              std::string::npos);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(a->lastBackupDate.has_value());
    EXPECT_TRUE(data->recentBackupSessions().isEmpty());
    // Asks the store itself, since an empty published list alone would not show that no session
    // was saved.
    EXPECT_TRUE(store->viewContext().fetchBackupSessions(10).isEmpty());
    data->runBackupSession({a}, std::nullopt); // no completion: nothing to call
}

} // namespace
