/*
 * Builds the real managers a dashboard widget needs on temporary folders, with fakes only at the
 * edges. SetUp() makes the two folders, and a test then calls startManagers(), which writes the
 * wanted histories to disk before it creates the managers that read them. Only after that can
 * environment() hand out a complete set of pointers to views. The fixture keeps ownership of what
 * it lends, so a view must not outlive the test. TearDown() drops the managers again, before the
 * fakes they point at are destroyed.
 */
#pragma once

// Real managers on temporary folders for the dashboard's widget tests: the
// store fixture, the backup engine, the restore history, a schedule on fake
// timers and a revealer that records what it was asked to show.
#include "backup/BackupHistoryFile.h"
#include "backup/BackupManager.h"
#include "cloud/CloudSyncManager.h"
#include "fakes/FakeBackupStarter.h"
#include "fakes/FakeNotificationCenter.h"
#include "restore/RestoreHistoryFile.h"
#include "restore/RollbackManager.h"
#include "triggers/DescriptionInputManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/ViewEnvironment.h"
#include "util/Clock.h"

#include "support/InstalledLayerHooks.h"
#include "support/ScheduleTestSupport.h"
#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace wisp::test {

class DashboardFixture : public ::testing::Test, protected StoreWorld {
protected:
    DashboardFixture() : StoreWorld(/*withRegistry=*/false) {}

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown(), which
        // copes because resetting an empty pointer does nothing.
        ASSERT_TRUE(store) << "the store file could not be opened";
        backupDirectory = TestEnvironment::makeTempDir("WispBackup");
        restoreDirectory = TestEnvironment::makeTempDir("restores");
    }

    void TearDown() override
    {
        BackUpNow::resetForTesting();
        DescriptionInputManager::resetForTesting();
        rollback.reset();
        data.reset();
        schedule.reset();
    }

    // Builds the managers over the given histories.
    void startManagers(const QList<BackupRecord>& backups = {}, const QList<RestoreRecord>& restores = {})
    {
        // An empty list writes no file at all, so the manager starts as on a first run. A failed
        // write returns from this method only; the calling test goes on without managers.
        if (!backups.isEmpty()) {
            ASSERT_TRUE(writeFile(backupDirectory + "/backup_history.json", BackupHistoryFile::encode(backups)));
        }
        if (!restores.isEmpty()) {
            ASSERT_TRUE(writeFile(restoreDirectory + "/restore_history.json", RestoreHistoryFile::encode(restores)));
        }
        BackupManager::Dependencies deps;
        deps.backupDirectory = backupDirectory;
        deps.notifications = &notifications;
        deps.permissions = permissions.get();
        BackupManager::resetForTesting(deps);
        // The base was constructed without its registry so that it can start here, once the backup
        // manager has its test dependencies.
        startRegistry();
        RollbackManager::Dependencies rollbackDeps;
        rollbackDeps.historyFolder = restoreDirectory;
        rollbackDeps.notifications = &notifications;
        rollback = std::make_unique<RollbackManager>(rollbackDeps);
        schedule = scheduleFakes.makeManager();
        processPendingEvents(); // the first loads publish
    }

    // Call it after startManagers(): until then the rollback and schedule pointers are null.
    ViewEnvironment environment()
    {
        ViewEnvironment env;
        env.appState = nullptr;
        env.dataManager = data.get();
        env.backupManager = &BackupManager::shared();
        env.rollbackManager = rollback.get();
        env.scheduleManager = schedule.get();
        env.descriptionInputManager = &prompt;
        env.cloudSyncManager = &CloudSyncManager::shared();
        env.folderChooser = &chooser;
        env.fileRevealer = &revealer;
        env.notificationCenter = &notifications;
        return env;
    }

    // A project in the store (saved), with "always ask" as given.
    ProjectPtr stored(const QString& name, const QString& path, bool alwaysAsk, bool active = true)
    {
        // Saving does not make the project appear in DataManager's list; a test that needs it
        // there calls loadProjects() and waits for projectsChanged.
        ProjectPtr p = store->viewContext().insertProject();
        p->id = QUuid::createUuid();
        p->name = name;
        p->path = path;
        p->isActive = active;
        p->createdDate = Clock::now();
        BackupConfiguration config;
        config.alwaysAskForDescription = alwaysAsk;
        setBackupConfiguration(*p, config);
        store->viewContext().save();
        return p;
    }

    // A project folder with one file, changed just now.
    static QString folderWith(const QString& name)
    {
        const QString folder = TestEnvironment::makeTempDir("projects") + "/" + name;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(writeFile(folder + "/main.c", "int main() { return 0; }\n"));
        return folder;
    }

    InstalledLayerHooks hooks;
    FakeNotificationCenter notifications;
    ScheduleFakes scheduleFakes;
    DescriptionInputManager prompt;
    QString backupDirectory;
    QString restoreDirectory;
    // Declared after the notification centre whose address it is given, so it is destroyed first
    // even without TearDown().
    std::unique_ptr<RollbackManager> rollback;
    std::unique_ptr<ScheduleManager> schedule;
};

} // namespace wisp::test
