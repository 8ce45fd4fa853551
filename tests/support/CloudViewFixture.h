#pragma once

#include "app/ModalWindowController.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/OAuthManager.h"
#include "cloud/SyncHistoryFile.h"
#include "util/Clock.h"
#include "cloud/iCloudProvider.h"
#include "store/UserDefaults.h"
#include "ui/common/ViewEnvironment.h"

#include "fakes/ScriptedCloudProvider.h"
#include "support/FakeViewServices.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace wisp::test {

// The shared cloud sync engine for view tests: scripted providers, a backup
// history the test sets, and its own sync history file; `env` holds it and
// fake desktop services (`services`). Put back to a fresh engine, no
// secondary window and no iCloud Drive folder at the end.
class CloudViewFixture {
public:
    explicit CloudViewFixture(bool scriptedProviders = true)
    {
        historyPath = TestEnvironment::makeTempDir("cloud-history") + "/sync_history.json";
        if (scriptedProviders)
            deps.makeProvider = test::scriptedProviders(script);
        deps.backupHistory = [b = backups] { return *b; };
        deps.syncHistoryPath = historyPath;
        UserDefaults::standard().remove(QString::fromLatin1(CloudSyncConfiguration::settingsKey));
        ICloudDriveFolder::setPath({});
        CloudSyncManager::resetForTesting(deps);
        env = services.environment();
        env.cloudSyncManager = &manager();
    }
    ~CloudViewFixture()
    {
        ModalWindowController::resetForTesting();
        // The closed window is only scheduled for deletion: it goes now, so its
        // view no longer follows the settings once this test's manager is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ICloudDriveFolder::setPath({});
        UserDefaults::standard().remove(QString::fromLatin1(CloudSyncConfiguration::settingsKey));
        CloudSyncManager::resetForTesting({.syncHistoryPath = historyPath});
    }

    CloudSyncManager& manager() const { return CloudSyncManager::shared(); }

    // Starts the engine again over a history file holding `records` (newest
    // first); its settings stay.
    void restartWithHistory(const QList<CloudSyncRecord>& records)
    {
        SyncHistoryFile(historyPath).save(records);
        CloudSyncManager::resetForTesting(deps);
        env.cloudSyncManager = &manager();
    }

    // A record of an upload `minutesAgo` before now.
    static CloudSyncRecord record(const QString& project, const QString& localPath, CloudProvider provider,
                                  bool success, int minutesAgo, const QString& cloudPath = {},
                                  std::optional<QString> error = std::nullopt, qint64 size = 24'500'000)
    {
        CloudSyncRecord r;
        r.id = QUuid::createUuid();
        r.backupRecordId = QUuid::createUuid();
        r.projectName = project;
        r.localPath = localPath;
        r.cloudPath = cloudPath;
        const QDateTime now = Clock::now().toUTC();
        r.syncTimestamp = now.addSecs(-60 * minutesAgo).addMSecs(-now.time().msec());
        r.fileSize = size;
        r.success = success;
        r.errorMessage = error;
        r.provider = provider;
        return r;
    }

    // Sync on with `provider`; a web drive signed in when `signedIn`.
    void enable(CloudProvider provider, bool signedIn = false)
    {
        CloudSyncConfiguration c = manager().configuration();
        c.isEnabled = true;
        c.autoSync = false;
        c.provider = provider;
        manager().setConfiguration(c);
        manager().saveConfiguration();
        if (signedIn && provider != CloudProvider::iCloud)
            manager().storeCredentials(provider, "access", "refresh", std::nullopt);
    }

    // A usable iCloud Drive folder.
    QString useICloudFolder()
    {
        const QString folder = TestEnvironment::makeTempDir("icloud");
        ICloudDriveFolder::setPath(folder);
        return folder;
    }

    // An archive on disk in the backup history the engine reads.
    CloudSyncArchive addBackup(const QString& project, const QString& file, qint64 size = 1'234'567)
    {
        if (archives.isEmpty())
            archives = TestEnvironment::makeTempDir("archives");
        CloudSyncArchive a;
        a.backupRecordId = QUuid::createUuid();
        a.projectName = project;
        a.backupPath = archives + "/" + file;
        a.fileSize = size;
        writeFile(a.backupPath, "zip");
        backups->prepend(a);
        return a;
    }

    // The secondary window's hosted view of type T, if one is open, guarded:
    // the product closes some of these windows itself.
    template <typename T>
    QPointer<T> openWindow() const
    {
        QWidget* window = ModalWindowController::shared().window();
        return window ? window->findChild<T*>() : nullptr;
    }

    CloudSyncManager::Dependencies deps;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<QList<CloudSyncArchive>> backups = std::make_shared<QList<CloudSyncArchive>>();
    QString historyPath;
    QString archives;
    FakeViewServices services;
    ViewEnvironment env;
};

} // namespace wisp::test
