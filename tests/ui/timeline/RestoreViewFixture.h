#pragma once

// A small, fixed catalogue for the Restore tab's tests and pictures: a real
// BackupManager over a history file and a RollbackManager over it.
#include "backup/BackupHistoryFile.h"
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/common/ViewEnvironment.h"

#include <QTimeZone>

namespace wisp::test {

// The clock the fixed data set is seen from.
inline QDateTime restoreViewNow()
{
    return QDateTime(QDate(2026, 3, 16), QTime(12, 0), QTimeZone::utc());
}

inline BackupRecord snapshotRecord(const QString& project, const QString& fileName, qint64 hoursAgo, qint64 size,
                                   bool encrypted = false)
{
    BackupConfiguration config;
    config.usePassword = encrypted;
    config.password = encrypted ? QStringLiteral("right") : QString();
    BackupRecord r = successRecord(project, "/home/u/" + project, "/home/u/Documents/WispBackup/" + fileName,
                                   restoreViewNow().addSecs(-3600 * hoursAgo), config);
    r.fileSize = size;
    return r;
}

// Two projects, four snapshots that interleave: versions, descriptions, one
// protected archive, one failed backup that is no snapshot.
inline QList<BackupRecord> twoProjectsHistory()
{
    BackupRecord failed = snapshotRecord("Beta", "", 1, 0);
    failed.success = false;
    failed.errorMessage = "Backup operation failed";
    return {
        failed,
        snapshotRecord("Alpha", "Alpha v1.3_2026-03-16_0900_release build.zip", 3, 48'200'000),
        snapshotRecord("Beta", "Beta_2026-03-15_1800.zip", 18, 640),
        snapshotRecord("Alpha", "Alpha v1.2_2026-03-14_1000_first fix.zip", 50, 2'400'000, true),
        snapshotRecord("Beta", "Beta_2026-03-13_0800_nightly.zip", 76, 1'250'000'000),
    };
}

struct RestoreViewFixture {
    FakeNotificationCenter notifications;
    FakeRestoreEnvironment env;
    std::unique_ptr<BackupManager> backups;
    std::unique_ptr<RollbackManager> rollback;
    ViewEnvironment viewEnv;

    RestoreViewFixture(const QList<BackupRecord>& history, const QStringList& registered)
    {
        writeFile(env.directory + "/" + BackupHistoryFile::FileName, BackupHistoryFile::encode(history));
        BackupManager::Dependencies deps;
        deps.backupDirectory = env.directory;
        deps.notifications = &notifications;
        backups = std::make_unique<BackupManager>(deps);
        env.engine = backups.get();
        for (const QString& name : registered)
            env.projectList.append(makeProject(name, "/home/u/" + name));
        rollback = std::make_unique<RollbackManager>(rollbackDependencies(env, notifications));
        viewEnv.backupManager = backups.get();
        viewEnv.rollbackManager = rollback.get();
    }
};

} // namespace wisp::test
