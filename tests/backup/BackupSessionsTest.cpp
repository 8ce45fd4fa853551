// label: backup
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/RegistryFakes.h"
#include "platform/linux/FileSystemAccessRecords.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/ProjectBatchBackup.h"
#include "store/UserDefaults.h"
#include "support/BackupTestSupport.h"
#include "support/InstalledLayerHooks.h"
#include "support/TestEnvironment.h"
#include "util/Clock.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Batch backups recorded as one session.
class BackupSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        store = PersistenceController::open(TestEnvironment::makeTempDir("store") + "/Wisp_Backup.sqlite", &error);
        ASSERT_TRUE(store) << error.toStdString();
        defaults = std::make_unique<UserDefaults>(TestEnvironment::makeTempDir("settings") + "/settings.json");
        records = std::make_unique<FileSystemAccessRecords>();
        permissions = std::make_unique<PermissionManager>(
            PermissionManager::Dependencies{defaults.get(), records.get(), &chooser, &revealer});
        BackupManager::Dependencies deps;
        deps.backupDirectory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup"));
        deps.notifications = &notifications;
        deps.permissions = permissions.get();
        BackupManager::resetForTesting(deps);
        manager = std::make_unique<DataManager>(*store, DataManager::Dependencies{&hotKeys, permissions.get()});
        processPendingEvents(); // the first loads publish
    }

    void TearDown() override { manager.reset(); }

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

    std::optional<bool> run(const QList<ProjectPtr>& projects)
    {
        auto result = std::make_shared<std::optional<bool>>();
        manager->runBackupSession(projects, QStringLiteral("Schedule"), [result](bool ok) { *result = ok; });
        waitUntil([&] { return result->has_value(); }, 60000);
        processPendingEvents(); // the reloaded lists were posted before the completion ran
        return *result;
    }

    InstalledLayerHooks hooks;
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FileSystemAccessRecords> records;
    std::unique_ptr<PermissionManager> permissions;
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    RecordingHotKeyRegistrar hotKeys;
    FakeNotificationCenter notifications;
    std::unique_ptr<DataManager> manager;
};

TEST_F(BackupSessionsTest, OnlyProjectsBackedUpGetTheirDateAndCount)
{
    const ProjectPtr a = stored("A", folderWith("A"));
    const ProjectPtr gone = stored("Gone", "/nonexistent/Gone");
    const ProjectPtr b = stored("B", folderWith("B"));
    manager->saveContext();

    EXPECT_EQ(run({a, gone, b}), true);
    EXPECT_TRUE(a->lastBackupDate.has_value());
    EXPECT_TRUE(b->lastBackupDate.has_value());
    EXPECT_FALSE(gone->lastBackupDate.has_value());

    ASSERT_EQ(manager->recentBackupSessions().size(), 1);
    const BackupSessionPtr session = manager->recentBackupSessions().first();
    EXPECT_EQ(session->projectsBackedUp, 2);
    EXPECT_TRUE(session->isCompleted);
    ASSERT_TRUE(session->endTime.has_value());
    EXPECT_DOUBLE_EQ(session->duration, double(session->startTime->msecsTo(*session->endTime)) / 1000.0);
    EXPECT_TRUE(manager->todayLastActiveAt().has_value());

    // Stored, not only in memory.
    const auto fetched = store->viewContext().fetchProjects(ManagedObjectContext::Order::Ascending);
    for (const ProjectPtr& p : fetched)
        EXPECT_EQ(p->lastBackupDate.has_value(), p->name != QStringLiteral("Gone")) << p->name->toStdString();
}

TEST_F(BackupSessionsTest, AllFailedOrEmptyRunsChangeNothingButTheSession)
{
    const ProjectPtr gone = stored("Gone", "/nonexistent/Gone");
    manager->saveContext();
    const auto before = manager->todayLastActiveAt();

    EXPECT_EQ(run({gone}), false);
    EXPECT_EQ(run({}), false);
    EXPECT_FALSE(gone->lastBackupDate.has_value());
    EXPECT_EQ(manager->todayLastActiveAt(), before);
    ASSERT_EQ(manager->recentBackupSessions().size(), 2);
    for (const BackupSessionPtr& s : manager->recentBackupSessions()) {
        EXPECT_TRUE(s->isCompleted);
        EXPECT_EQ(s->projectsBackedUp, 0);
    }
}

TEST_F(BackupSessionsTest, TheTenNewestSessionsArePublished)
{
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 7), QTime(9, 0), Qt::UTC));
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(run({}), false);
        clock.advance(60);
    }
    const QList<BackupSessionPtr> sessions = manager->recentBackupSessions();
    ASSERT_EQ(sessions.size(), 10);
    EXPECT_EQ(*sessions.first()->startTime, QDateTime(QDate(2025, 3, 7), QTime(9, 10), Qt::UTC));
    EXPECT_EQ(*sessions.last()->startTime, QDateTime(QDate(2025, 3, 7), QTime(9, 1), Qt::UTC));
}

TEST_F(BackupSessionsTest, WithoutTheEngineNothingRunsAndNoSessionIsRecorded)
{
    const ProjectPtr a = stored("A", folderWith("A"));
    manager->saveContext();
    ProjectBatchBackup::install({});

    testing::internal::CaptureStdout();
    std::optional<bool> result;
    manager->runBackupSession({a}, std::nullopt, [&result](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No backup engine to run the backup session"),
              std::string::npos);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(a->lastBackupDate.has_value());
    EXPECT_TRUE(manager->recentBackupSessions().isEmpty());
    EXPECT_TRUE(store->viewContext().fetchBackupSessions(10).isEmpty());
    manager->runBackupSession({a}, std::nullopt); // no completion: nothing to call
}

} // namespace
