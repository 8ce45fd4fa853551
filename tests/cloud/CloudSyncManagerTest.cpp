// label: cloud
#include "app/LayerHooks.h"
#include "backup/BackupManager.h"
#include "backup/CloudSyncHandOff.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/SyncHistoryFile.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/BackgroundFileWriter.h"
#include "util/SafeFormatter.h"

#include "fakes/ScriptedCloudProvider.h"
#include "support/CloudSyncPrinters.h"
#include "support/ScheduleTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using test::TestEnvironment;
using test::Script;
using test::ScriptedProvider;
using test::waitUntil;

namespace {

// Deletes what deleteLater() queued (processEvents alone does not).
void flushDeletes()
{
    // A null receiver means that the pending deletions of all objects are carried out, not those
    // of a single one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QDateTime utc(int y, int mo, int d)
{
    return QDateTime(QDate(y, mo, d), QTime(0, 0), Qt::UTC);
}

// The names are relative to the config directory. QDir sorts them by name, so the results of two
// calls can be compared as lists.
QStringList asideFiles()
{
    return QDir(AppPaths::configDirectory()).entryList({"CloudSyncConfiguration.unreadable-*"}, QDir::Files);
}

// A first launch's cloud settings and sync history, also when the tests run
// in one process: what an earlier test stored in its folders is gone.
void forgetStoredSync()
{
    // A write still queued could bring a file back after it has been removed, so the writer has to
    // be idle first.
    BackgroundFileWriter::shared().waitForIdle();
    UserDefaults::standard().remove("CloudSyncConfiguration");
    for (const QString& aside : asideFiles())
        QFile::remove(AppPaths::configDirectory() + "/" + aside);
    // The star in the pattern below also takes in the copies moved aside, whose names start with
    // sync_history.json.unreadable-.
    const QDir wisp(AppPaths::documentsWispFolder());
    for (const QString& history : wisp.entryList({"sync_history.json*"}, QDir::Files))
        QFile::remove(wisp.filePath(history));
}

// Holds what one manager needs: scripted providers, a backup history the test can edit, and its
// own files. SetUp does not create the manager, since some tests first have to store settings or a
// history for it to load. A test calls build() itself, and calling it again imitates a restart
// with the same stored data.
class CloudSyncManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetStoredSync();
        historyPath = AppPaths::documentsWispFolder() + "/sync_history.json";
        archives = TestEnvironment::makeTempDir("archives");
    }

    // The new manager is constructed, and loads what is stored, before the assignment destroys the
    // old one. The backup history is read through this when the manager asks for it, so a test may
    // change history after build().
    void build()
    {
        CloudSyncManager::Dependencies deps;
        deps.makeProvider = test::scriptedProviders(script);
        deps.backupHistory = [this] { return history; };
        deps.syncHistoryPath = historyPath;
        manager = std::make_unique<CloudSyncManager>(deps);
    }

    // Sync on, the given drive selected, saved.
    void enable(CloudProvider provider = CloudProvider::dropbox, bool autoSync = false)
    {
        CloudSyncConfiguration c = manager->configuration();
        c.isEnabled = true;
        c.autoSync = autoSync;
        c.provider = provider;
        manager->setConfiguration(c);
        // The token is set in a second call, on a freshly read configuration, because a change of
        // provider replaces the current tokens with those parked for the new one, or with none.
        // iCloud needs no token.
        if (provider != CloudProvider::iCloud && c.accessToken.isEmpty()) {
            c = manager->configuration();
            c.accessToken = "signed-in";
            manager->setConfiguration(c);
        }
        ASSERT_TRUE(manager->saveConfiguration());
    }

    // exists = false gives a path with no file behind it, and success = false a backup that
    // failed; a sync of all backups must skip both. The size of 1234 is what the manager should
    // record, though the file itself holds nine bytes.
    CloudSyncArchive archive(const QString& project, const QString& file, bool exists = true, bool success = true)
    {
        CloudSyncArchive a;
        a.backupRecordId = QUuid::createUuid();
        a.projectName = project;
        a.backupPath = archives + "/" + file;
        a.fileSize = 1234;
        a.success = success;
        if (exists) {
            // EXPECT, since a fatal ASSERT can only be used in a function that returns void.
            EXPECT_TRUE(test::writeFile(a.backupPath, "zip bytes"));
        }
        return a;
    }

    // nullopt means that nothing is stored or that what is stored does not decode.
    std::optional<CloudSyncConfiguration> storedSettings() const
    {
        const auto data = UserDefaults::standard().data("CloudSyncConfiguration");
        return data ? CloudSyncConfiguration::fromJson(*data) : std::nullopt;
    }

    // Returns false also when no answer came in time, but then the EXPECT_TRUE has already failed
    // the test.
    bool syncOne(const CloudSyncArchive& a)
    {
        std::optional<bool> result;
        manager->syncBackup(a, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    // Returns -1 on a timeout, which no count can be; 0 is a normal result.
    int syncAll()
    {
        std::optional<int> count;
        manager->syncAllBackups([&](int n) { count = n; });
        EXPECT_TRUE(waitUntil([&] { return count.has_value(); }, 60'000)); // up to 50 uploads, paced
        return count.value_or(-1);
    }

    // Shared with the providers that the manager makes, so a test can set the next results, hold
    // uploads back and read what was asked for.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    QList<CloudSyncArchive> history;
    QString historyPath;
    QString archives;
    // Declared last so that it is destroyed first, while the history its callback reads still
    // exists.
    std::unique_ptr<CloudSyncManager> manager;
};

} // namespace

TEST_F(CloudSyncManagerTest, StartsFromDefaultsAndMigratesLegacySettingsOnLoad)
{
    build();
    EXPECT_EQ(manager->configuration(), CloudSyncConfiguration{});
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::notConfigured);
    EXPECT_FALSE(manager->cloudProvider());
    EXPECT_FALSE(manager->isAutoSyncTimerActive());

    // Written by an older version: tokens at the top level only, for a drive
    // other than the default one. Loading must not treat the load as a switch.
    CloudSyncConfiguration legacy;
    legacy.isEnabled = true;
    legacy.autoSync = false;
    legacy.provider = CloudProvider::oneDrive;
    legacy.accessToken = "o-a";
    legacy.refreshToken = "o-r";
    // A parked entry for a drive that is not selected has to survive the migration untouched.
    legacy.storedCredentials.insert("Dropbox", {"d-a", "d-r", std::nullopt});
    // Has to come before build(), because the manager loads its settings when it is constructed.
    UserDefaults::standard().set("CloudSyncConfiguration", legacy.toJson());
    build();
    EXPECT_EQ(manager->configuration().provider, CloudProvider::oneDrive);
    EXPECT_EQ(manager->configuration().accessToken, "o-a");
    EXPECT_EQ(manager->configuration().storedCredentialsFor(CloudProvider::oneDrive),
              (CloudProviderCredentials{"o-a", "o-r", std::nullopt}));
    EXPECT_EQ(manager->configuration().storedCredentialsFor(CloudProvider::dropbox),
              (CloudProviderCredentials{"d-a", "d-r", std::nullopt}));
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::configured);
    ASSERT_TRUE(manager->cloudProvider());
    // The provider made on load is set up for the stored drive and with its tokens, not for the
    // default drive.
    EXPECT_EQ(script->setups.last().kind, CloudProvider::oneDrive);
    EXPECT_EQ(script->setups.last().credentials.accessToken, "o-a");
}

TEST_F(CloudSyncManagerTest, UnreadableSettingsAreKeptAsideBeforeTheDefaultsAreSaved)
{
    // Tokens for two drives, but a required key is missing: strict decoding
    // refuses it, and the next save would overwrite it.
    QJsonObject o = QJsonDocument::fromJson(CloudSyncConfiguration{}.toJson()).object();
    o.remove("preserveFolderStructure");
    o["storedCredentials"] = QJsonObject{{"Dropbox", QJsonObject{{"accessToken", "d"}, {"refreshToken", "r"}}},
                                         {"OneDrive", QJsonObject{{"accessToken", "o"}, {"refreshToken", "p"}}}};
    // Kept as bytes, to show that the copy is exact and not written anew from what could be
    // decoded.
    const QByteArray original = QJsonDocument(o).toJson();
    UserDefaults::standard().set("CloudSyncConfiguration", original);

    build();
    EXPECT_EQ(manager->configuration(), CloudSyncConfiguration{});
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::notConfigured);
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = AppPaths::configDirectory() + "/" + aside.first();
    EXPECT_EQ(test::readFile(asidePath), original);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(asidePath).constData(), &st), 0);
    // Mode 0600 lets the owner alone read and write the copy, which holds tokens.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Started again before anything was saved: no second copy.
    build();
    // The same unreadable value is still stored, so each start would add another copy if the one
    // already there were not noticed.
    EXPECT_EQ(asideFiles(), aside);

    // Saving replaces the stored value with one that decodes; the copy aside must stay as it was.
    enable();
    EXPECT_TRUE(storedSettings().has_value());
    EXPECT_EQ(test::readFile(asidePath), original);

    // A value of the wrong type is kept aside too.
    UserDefaults::standard().set("CloudSyncConfiguration", QStringLiteral("{\"isEnabled\":true}"));
    build();
    // This bad value differs from the first, so it gets a copy of its own.
    EXPECT_EQ(asideFiles().size(), 2);
    EXPECT_EQ(manager->configuration(), CloudSyncConfiguration{});
}

TEST_F(CloudSyncManagerTest, SwitchingProvidersParksAndRestoresTokens)
{
    build();
    enable(CloudProvider::dropbox);
    // For the selected provider this sets the current tokens too, not just the parked entry.
    manager->storeCredentials(CloudProvider::dropbox, "d-a", "d-r", utc(2030, 1, 1));
    EXPECT_EQ(manager->configuration().accessToken, "d-a");
    EXPECT_EQ(script->setups.last().credentials.accessToken, "d-a"); // rebuilt with the new tokens

    CloudSyncConfiguration c = manager->configuration();
    c.provider = CloudProvider::googleDrive;
    manager->setConfiguration(c);
    // Google Drive has no parked entry, so the current tokens become empty. If Dropbox's stayed,
    // they would be taken for Google Drive's.
    EXPECT_TRUE(manager->configuration().accessToken.isEmpty());
    EXPECT_FALSE(manager->configuration().tokenExpiry.has_value());
    EXPECT_EQ(manager->configuration().storedCredentialsFor(CloudProvider::dropbox),
              (CloudProviderCredentials{"d-a", "d-r", utc(2030, 1, 1)}));
    ASSERT_TRUE(storedSettings().has_value()); // the switch saved
    EXPECT_EQ(storedSettings()->provider, CloudProvider::googleDrive);
    EXPECT_EQ(script->setups.last().kind, CloudProvider::googleDrive);
    EXPECT_FALSE(manager->isAuthenticated(CloudProvider::dropbox)); // tokens parked, not selected
    EXPECT_FALSE(manager->isAuthenticated());

    c = manager->configuration();
    c.provider = CloudProvider::dropbox;
    manager->setConfiguration(c);
    EXPECT_EQ(manager->configuration().accessToken, "d-a");
    EXPECT_EQ(manager->configuration().tokenExpiry, utc(2030, 1, 1));
    EXPECT_FALSE(manager->configuration().storedCredentials.contains("GoogleDrive")); // empty tokens: no entry
    EXPECT_TRUE(manager->isAuthenticated());
    // No explicit save follows the switch back, yet the stored settings match those in memory.
    EXPECT_EQ(*storedSettings(), manager->configuration());

    // Signing out (empty tokens) and saving removes the parked entry.
    c = manager->configuration();
    c.setCurrentCredentials({});
    manager->setConfiguration(c);
    manager->saveConfiguration();
    EXPECT_FALSE(manager->configuration().storedCredentials.contains("Dropbox"));
}

TEST_F(CloudSyncManagerTest, TokensOfOneProviderAreNeverStoredAsAnothers)
{
    build();
    enable(CloudProvider::dropbox);
    // The scripted provider keeps its sign-in answer back until the test takes it from heldAuth,
    // which leaves room to change the provider in between.
    script->holdAuth = true;
    AuthResult signedIn;
    signedIn.success = true;
    signedIn.accessToken = "late-dropbox";
    signedIn.refreshToken = "late-r";
    script->authResult = signedIn;
    std::optional<bool> result;
    manager->authenticate([&](bool ok) { result = ok; });
    // Copied while Dropbox is still the last provider set up; after the switch, last() would give
    // Google Drive's sink.
    const CloudCredentialsSink dropboxSink = script->setups.last().storeCredentials;

    // The user picks Google Drive and signs in there before Dropbox answers.
    CloudSyncConfiguration c = manager->configuration();
    c.provider = CloudProvider::googleDrive;
    manager->setConfiguration(c);
    manager->storeCredentials(CloudProvider::googleDrive, "g-a", "g-r", std::nullopt);

    ASSERT_EQ(script->heldAuth.size(), 1);
    // The late answer still counts as a success for the caller, but its tokens belong to Dropbox
    // and must be filed there.
    script->heldAuth.takeFirst()();
    ASSERT_EQ(result, true);
    // And the old Dropbox provider refreshes its token through its sink.
    dropboxSink(CloudProvider::dropbox, {"refreshed-dropbox", "late-r", std::nullopt});

    const CloudSyncConfiguration& now = manager->configuration();
    EXPECT_EQ(now.provider, CloudProvider::googleDrive);
    EXPECT_EQ(now.currentCredentials(), (CloudProviderCredentials{"g-a", "g-r", std::nullopt}));
    EXPECT_EQ(now.storedCredentialsFor(CloudProvider::googleDrive), now.currentCredentials());
    // The late sign-in came first and the refresh after it, so the refreshed token is the one left
    // in the Dropbox entry.
    EXPECT_EQ(now.storedCredentialsFor(CloudProvider::dropbox)->accessToken, "refreshed-dropbox");
    EXPECT_EQ(storedSettings()->accessToken, "g-a");

    // The file that holds the tokens is the owner's alone.
    BackgroundFileWriter::shared().waitForIdle();
    // Settings are written in the background; without the wait above, stat() might look at a file
    // that is not there yet.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(UserDefaults::standard().filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CloudSyncManagerTest, SignInOutcomes)
{
    build();
    std::optional<bool> result;
    manager->authenticate([&](bool ok) { result = ok; }); // sync off: no provider
    // No waiting here: without a provider the completion runs inside the call.
    EXPECT_EQ(result, false);

    enable(CloudProvider::oneDrive);
    script->authResult = AuthResult::failure("denied by user");
    // The earlier false has to go, or waitUntil would return at once and the check would pass on
    // the old answer.
    result.reset();
    manager->authenticate([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);
    EXPECT_EQ(manager->errorMessage(), "denied by user");
    // A refused sign-in sets the error text but leaves the status at configured.
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::configured);

    AuthResult ok;
    ok.success = true;
    ok.accessToken = "o-a";
    ok.refreshToken = "o-r";
    ok.tokenExpiry = utc(2031, 2, 3);
    script->authResult = ok;
    result.reset();
    manager->authenticate([&](bool r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    // A successful sign-in clears the text left by the refused one.
    EXPECT_FALSE(manager->errorMessage().has_value());
    EXPECT_EQ(manager->configuration().currentCredentials(), ok.credentials());
    EXPECT_EQ(storedSettings()->storedCredentialsFor(CloudProvider::oneDrive), ok.credentials());
    EXPECT_TRUE(manager->isAuthenticated());
}

TEST_F(CloudSyncManagerTest, ICloudChecks)
{
    build();
    enable(CloudProvider::iCloud);
    // Each call returns whether access works and, if it does not, the text to show; on success
    // there is no text.
    auto [noFolder, noFolderText] = manager->testICloudAccess();
    EXPECT_FALSE(noFolder);
    EXPECT_EQ(noFolderText, localized("icloud_drive_unavailable"));
    EXPECT_FALSE(manager->isAuthenticated());

    const QString root = TestEnvironment::makeTempDir("icloud");
    ICloudDriveFolder::setPath(root + "/missing");
    auto [missing, missingText] = manager->testICloudAccess();
    EXPECT_FALSE(missing);
    EXPECT_EQ(missingText, localized("icloud_drive_directory_not_found"));

    ICloudDriveFolder::setPath(root);
    // Showing the status creates nothing.
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_TRUE(manager->isAuthenticated(CloudProvider::iCloud));
    // A WispBackup folder would be here if asking for the status had made one.
    EXPECT_TRUE(QDir(root).isEmpty());

    // The explicit test makes the folder, and says so when it cannot.
    ASSERT_TRUE(test::writeFile(root + "/WispBackup", "a file in the way"));
    auto [blocked, blockedText] = manager->testICloudAccess();
    EXPECT_FALSE(blocked);
    EXPECT_EQ(blockedText, localized("icloud_drive_create_folder_failed"));
    // Once the file is gone the same folder can be made, so the file alone caused the failure
    // above.
    QFile::remove(root + "/WispBackup");
    auto [ok, okText] = manager->testICloudAccess();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(okText.has_value());
    EXPECT_TRUE(QFileInfo(root + "/WispBackup").isDir());

    CloudSyncConfiguration c = manager->configuration();
    c.isEnabled = false;
    manager->setConfiguration(c);
    // The folder is still usable, so turning sync off is what changes the answer to false.
    EXPECT_FALSE(manager->isAuthenticated(CloudProvider::iCloud));
}

TEST_F(CloudSyncManagerTest, TheQuietICloudCheckNamesTheFirstFailingStepAndCreatesNothing)
{
    build();
    enable(CloudProvider::iCloud);
    const QString root = TestEnvironment::makeTempDir("icloud-quiet");
    ASSERT_TRUE(QDir(root).mkdir("locked"));
    // Mode 0 gives a folder that exists but cannot be read. The last line of the test gives the
    // access back.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/locked").constData(), 0), 0);
    struct Case {
        QString folder;
        std::optional<QString> problem;
    };
    // The steps have an order: no path, a path with nothing there, then a folder that cannot be
    // read, each with its own text. nullopt means no problem.
    QList<Case> cases = {
        {"", localized("icloud_drive_unavailable")},
        {root + "/missing", localized("icloud_drive_directory_not_found")},
        {root, std::nullopt},
    };
    if (::geteuid() != 0) // permissions do not stop root
        cases.append({root + "/locked", localized("icloud_drive_directory_not_readable")});
    for (const Case& c : cases) {
        ICloudDriveFolder::setPath(c.folder);
        EXPECT_EQ(manager->iCloudAccessProblem(), c.problem) << c.folder.toStdString();
        // isAuthenticated() has to agree with the text: true exactly when there is no problem.
        EXPECT_EQ(manager->isAuthenticated(), !c.problem.has_value()) << c.folder.toStdString();
    }
    // No WispBackup folder was made in root, although one of the cases points straight at it.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"locked"});
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0700);
}

TEST_F(CloudSyncManagerTest, SyncAllWithoutASignInEndsAtOnceAndRecordsNothing)
{
    build();
    history = {archive("P", "a.zip"), archive("P", "b.zip")};
    const QString icloud = TestEnvironment::makeTempDir("icloud-gone");
    // iCloud has no token to miss, so its two rows fail on the folder instead.
    const struct {
        CloudProvider provider;
        QString iCloudFolder;
        QString message;
    } cases[] = {
        {CloudProvider::dropbox, "", format(localized("cloud_sync_not_signed_in"), QStringLiteral("Dropbox"))},
        {CloudProvider::iCloud, "", localized("icloud_drive_unavailable")},
        {CloudProvider::iCloud, icloud + "/gone", localized("icloud_drive_directory_not_found")},
    };
    for (const auto& c : cases) {
        CloudSyncConfiguration config = manager->configuration();
        config.isEnabled = true;
        config.autoSync = false;
        config.provider = c.provider;
        manager->setConfiguration(config);
        // Read again because the change of provider may have brought in parked tokens; clearing
        // them before it would not be enough.
        config = manager->configuration();
        config.accessToken.clear();
        manager->setConfiguration(config);
        ASSERT_TRUE(manager->saveConfiguration());
        ICloudDriveFolder::setPath(c.iCloudFolder);
        // Made after the settings are in place, so it counts signals from the sync alone.
        QSignalSpy syncing(manager.get(), &CloudSyncManager::isSyncingChanged);

        std::optional<int> count;
        manager->syncAllBackups([&](int n) { count = n; });
        EXPECT_EQ(count, 0) << "ends within the call";
        EXPECT_TRUE(syncing.isEmpty());
        EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::error);
        EXPECT_EQ(manager->errorMessage(), c.message);
        EXPECT_EQ(manager->syncMessage(), c.message);
    }
    // Checked after all three cases: a run that cannot start must not leave a failed record for
    // each archive, in memory or on disk.
    EXPECT_TRUE(script->uploads.isEmpty());
    EXPECT_TRUE(manager->syncHistory().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyPath));
}

TEST_F(CloudSyncManagerTest, OneUploadRecordsItsOutcomeAndStatus)
{
    build();
    enable(CloudProvider::googleDrive);
    // The spies start after enable(), whose own change of status would otherwise be counted.
    QSignalSpy statuses(manager.get(), &CloudSyncManager::syncStatusChanged);
    QSignalSpy syncing(manager.get(), &CloudSyncManager::isSyncingChanged);

    const CloudSyncArchive a = archive("Web App", "WebApp_1.zip");
    std::optional<bool> result;
    manager->syncBackup(a, [&](bool ok) { result = ok; });
    EXPECT_TRUE(manager->isSyncing()); // at once
    EXPECT_EQ(manager->currentSyncFile(), "WebApp_1.zip");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    EXPECT_FALSE(manager->isSyncing());
    EXPECT_EQ(manager->syncProgress(), 1.0f);
    // One upload gives two changes, to syncing and then to synced, with nothing in between.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0][0].value<CloudSyncStatus>(), CloudSyncStatus::syncing);
    EXPECT_EQ(statuses[1][0].value<CloudSyncStatus>(), CloudSyncStatus::synced);
    EXPECT_EQ(syncing.size(), 2);
    EXPECT_TRUE(manager->lastSyncDate().has_value());
    // For Google Drive the path starts with the sync folder, followed by the project and the file
    // name.
    EXPECT_EQ(script->uploads, QStringList{a.backupPath + " -> WispBackup/Web App/WebApp_1.zip (GoogleDrive)"});

    ASSERT_EQ(manager->syncHistory().size(), 1);
    // A reference into the live history. The uploads further down add to that list, so the failed
    // record is read through a new reference there.
    const CloudSyncRecord& r = manager->syncHistory().first();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.backupRecordId, a.backupRecordId);
    EXPECT_EQ(r.cloudPath, "WispBackup/Web App/WebApp_1.zip");
    EXPECT_EQ(r.fileSize, 1234);
    EXPECT_EQ(r.provider, CloudProvider::googleDrive);
    BackgroundFileWriter::shared().waitForIdle();
    const QJsonArray file = QJsonDocument::fromJson(test::readFile(historyPath)).array();
    ASSERT_EQ(file.size(), 1);
    EXPECT_TRUE(file[0].toObject()["syncTimestamp"].toString().endsWith("Z"));

    // One scripted result, for the next upload. The third upload below has none left and succeeds.
    script->results = {false};
    EXPECT_FALSE(syncOne(archive("Web App", "WebApp_2.zip")));
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::error);
    EXPECT_EQ(manager->errorMessage(), localized("cloud_sync_upload_failed"));
    // The history is newest first, so first() is now the failed upload. Its record has no cloud
    // path and a size of 0.
    const CloudSyncRecord& f = manager->syncHistory().first();
    EXPECT_FALSE(f.success);
    EXPECT_TRUE(f.cloudPath.isEmpty());
    EXPECT_EQ(f.fileSize, 0);
    EXPECT_EQ(f.errorMessage, localized("cloud_sync_upload_failed"));
    BackgroundFileWriter::shared().waitForIdle();
    EXPECT_EQ(SyncHistoryFile::decode(test::readFile(historyPath))->size(), 2);

    // The next successful upload clears the error.
    EXPECT_TRUE(syncOne(archive("Web App", "WebApp_3.zip")));
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::synced);
    EXPECT_FALSE(manager->errorMessage().has_value());
}

TEST_F(CloudSyncManagerTest, NothingHappensWhileSyncIsOff)
{
    build();
    history = {archive("P", "p.zip")};
    QSignalSpy statuses(manager.get(), &CloudSyncManager::syncStatusChanged);
    QSignalSpy syncing(manager.get(), &CloudSyncManager::isSyncingChanged);
    QSignalSpy progress(manager.get(), &CloudSyncManager::syncProgressChanged);
    testing::internal::CaptureStdout();
    std::optional<bool> one;
    manager->syncBackup(history.first(), [&](bool ok) { one = ok; });
    const std::string out = testing::internal::GetCapturedStdout();
    // No waiting: with sync off the completion runs before syncBackup() returns.
    EXPECT_EQ(one, false);
    EXPECT_NE(out.find("Cloud sync not configured or provider not available"), std::string::npos);
    EXPECT_EQ(syncAll(), 0);
    EXPECT_TRUE(script->uploads.isEmpty());
    EXPECT_TRUE(manager->syncHistory().isEmpty());
    // A sum of zero means that no signal came from either call, so a listener sees no change at
    // all.
    EXPECT_EQ(statuses.size() + syncing.size() + progress.size(), 0);
}

TEST_F(CloudSyncManagerTest, OneRunAtATimeAndAfterBackupUploadsQueueBehindIt)
{
    build();
    enable();
    // Uploads now stay open until releaseNext(), so the test decides when each one ends.
    script->hold = true;
    QSignalSpy syncing(manager.get(), &CloudSyncManager::isSyncingChanged);
    const CloudSyncArchive a = archive("P", "a.zip");
    const CloudSyncArchive b = archive("P", "b.zip");
    history = {a, b};

    std::optional<bool> aDone, bDone;
    manager->syncBackup(a, [&](bool ok) { aDone = ok; });
    ASSERT_EQ(script->held.size(), 1);

    std::optional<int> refused;
    // The two calls differ while a run is open: a sync of all is turned away with 0, a single
    // upload waits its turn.
    manager->syncAllBackups([&](int n) { refused = n; });
    EXPECT_EQ(refused, 0);                 // a second run is refused
    manager->syncBackup(b, [&](bool ok) { bDone = ok; });
    EXPECT_EQ(script->uploads.size(), 1); // b waits
    EXPECT_EQ(script->held.size(), 1);

    script->releaseNext();
    EXPECT_EQ(aDone, true);
    EXPECT_TRUE(manager->isSyncing()); // held across the queued upload
    // The second upload need not start inside releaseNext(), so the test waits until the provider
    // holds it.
    ASSERT_TRUE(waitUntil([&] { return script->held.size() == 1; }));
    EXPECT_EQ(script->uploads.size(), 2);
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::syncing);
    script->releaseNext();
    EXPECT_EQ(bDone, true);
    EXPECT_FALSE(manager->isSyncing());
    ASSERT_EQ(syncing.size(), 2); // true once, false once
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::synced);
    // The message counts two, since a and the queued b belong to one run.
    EXPECT_EQ(manager->syncMessage(), format(localized("cloud_sync_uploaded_count"), 2));
}

TEST_F(CloudSyncManagerTest, SyncAllSkipsWhatCannotOrNeedNotBeUploaded)
{
    build();
    enable(CloudProvider::dropbox);
    const CloudSyncArchive fresh = archive("P", "fresh.zip");
    const CloudSyncArchive failedBackup = archive("P", "failed.zip", true, false);
    const CloudSyncArchive missing = archive("P", "missing.zip", false);
    const CloudSyncArchive onDropbox = archive("P", "dropbox.zip");
    const CloudSyncArchive onDrive = archive("P", "drive.zip");
    history = {fresh, failedBackup, missing, onDropbox, onDrive};

    // Earlier uploads: one to the selected drive, one to another drive.
    EXPECT_TRUE(syncOne(onDropbox));
    CloudSyncConfiguration c = manager->configuration();
    // This parks Dropbox's token, and the change back restores it. The full sync below needs it,
    // because it does not start without a sign-in.
    c.provider = CloudProvider::googleDrive;
    manager->setConfiguration(c);
    EXPECT_TRUE(syncOne(onDrive));
    c = manager->configuration();
    c.provider = CloudProvider::dropbox;
    manager->setConfiguration(c);
    // Drops the two uploads of the preparation, so that the list holds only what the full sync
    // does.
    script->uploads.clear();

    // Of five archives three are skipped: failed.zip comes from a failed backup, missing.zip has
    // no file, and dropbox.zip is already on Dropbox. drive.zip goes up again because its earlier
    // record names another provider. That leaves fresh.zip and drive.zip, in the order of the
    // history.
    EXPECT_EQ(syncAll(), 2);
    EXPECT_EQ(script->uploads,
              (QStringList{fresh.backupPath + " -> P/fresh.zip (Dropbox)", onDrive.backupPath + " -> P/drive.zip (Dropbox)"}));
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::synced);
    EXPECT_EQ(manager->syncProgress(), 1.0f);

    // Everything is there now: a second run skips all.
    script->uploads.clear();
    EXPECT_EQ(syncAll(), 0);
    EXPECT_TRUE(script->uploads.isEmpty());
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::synced);
    // Skipping everything that is already uploaded ends as synced, with a message of its own
    // instead of a count of 0.
    EXPECT_EQ(manager->syncMessage(), localized("cloud_sync_nothing_new"));
    EXPECT_FALSE(manager->errorMessage().has_value());
}

TEST_F(CloudSyncManagerTest, SyncAllEndStates)
{
    build();
    enable();

    // Nothing to upload at all.
    EXPECT_EQ(syncAll(), 0);
    // An empty history is not an error, but no upload has been made either, so the status is
    // configured and not synced.
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::configured);
    EXPECT_EQ(manager->syncMessage(), localized("cloud_sync_nothing_to_upload"));
    EXPECT_FALSE(manager->errorMessage().has_value());
    EXPECT_FALSE(manager->isSyncing());

    // Some uploads fail: the status shows an error and the counts.
    history = {archive("P", "1.zip"), archive("P", "2.zip"), archive("P", "3.zip")};
    // The failure in the middle shows that the run goes on after it: two uploads succeed, and the
    // text is built from 1 failed of 3.
    script->results = {true, false, true};
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(syncAll(), 2);
    // Three uploads have two gaps between them.
    EXPECT_GE(elapsed.elapsed(), 2 * CloudSyncManager::pauseBetweenUploadsMs); // a pause between uploads
    EXPECT_EQ(manager->syncStatus(), CloudSyncStatus::error);
    const QString text = format(localized("cloud_sync_some_failed"), 1, 3);
    EXPECT_EQ(manager->errorMessage(), text);
    EXPECT_EQ(manager->syncMessage(), text);
    // The two differ only if the numbers were really put into the text.
    EXPECT_NE(text, localized("cloud_sync_some_failed"));
    EXPECT_EQ(manager->syncHistory().size(), 3);

    // Only the newest 50 backups are looked at.
    history.clear();
    // The names run from m0 to m54 in list order, so the first fifty end at m49 and m50 is the
    // first one left out.
    for (int i = 0; i < 55; ++i)
        history.append(archive("Many", QString("m%1.zip").arg(i)));
    script->uploads.clear();
    EXPECT_EQ(syncAll(), 50);
    EXPECT_FALSE(script->uploads.join("\n").contains("m50.zip"));
    // Three records from the run before, the failed one included, and fifty from this one.
    EXPECT_EQ(manager->syncHistory().size(), 53);
}

TEST_F(CloudSyncManagerTest, SavingStopsOrReArmsTheAutoSyncTimer)
{
    build();
    history = {archive("P", "first.zip")};
    CloudSyncConfiguration c = manager->configuration();
    c.isEnabled = true;
    c.provider = CloudProvider::oneDrive;
    c.autoSync = true;
    // The interval is in seconds, so this is a tick every 50 ms.
    c.syncInterval = 0.05;
    manager->setConfiguration(c);
    manager->saveConfiguration();
    EXPECT_TRUE(manager->isAutoSyncTimerActive());
    // Not signed in: the ticks leave the drive (and the history) alone.
    {
        test::StdoutCapture out;
        // Three skipped ticks show that the timer keeps running without a sign-in instead of
        // stopping at the first.
        ASSERT_TRUE(test::waitUntil([&] {
            return out.lines().filter(QRegularExpression(QStringLiteral("^Auto sync skipped: "))).size() >= 3;
        }));
    }
    EXPECT_TRUE(script->uploads.isEmpty());
    EXPECT_TRUE(manager->syncHistory().isEmpty());
    // With a token in place the next tick is no longer skipped and uploads first.zip.
    manager->storeCredentials(CloudProvider::oneDrive, "o-a", "o-r", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return script->uploads.size() == 1; }));

    // Read again after the sign-in. c is set back several times below, and the older copy would
    // put empty tokens in place of the new ones.
    c = manager->configuration();
    c.autoSync = false;
    manager->setConfiguration(c);
    manager->saveConfiguration();
    EXPECT_FALSE(manager->isAutoSyncTimerActive());
    history.prepend(archive("P", "second.zip"));
    // At 50 ms a tick, a timer still running would fire about six times in this wait.
    test::spinEventLoop(300); // a stopped timer: nothing to wait for, no upload may come
    EXPECT_EQ(script->uploads.size(), 1);

    c.autoSync = true;
    manager->setConfiguration(c);
    manager->saveConfiguration();
    EXPECT_TRUE(manager->isAutoSyncTimerActive());
    // One more upload, not two: first.zip is already recorded for this drive, so second.zip is the
    // only one left to take.
    ASSERT_TRUE(waitUntil([&] { return script->uploads.size() == 2; }));
    EXPECT_TRUE(script->uploads.last().contains("second.zip"));

    // Switching sync off stops it too.
    c.isEnabled = false;
    manager->setConfiguration(c);
    manager->saveConfiguration();
    EXPECT_FALSE(manager->isAutoSyncTimerActive());
    EXPECT_FALSE(manager->cloudProvider());
}

TEST_F(CloudSyncManagerTest, AnUploadInFlightKeepsItsProviderWhenTheSettingsChange)
{
    build();
    enable(CloudProvider::dropbox);
    script->hold = true;
    const CloudSyncArchive a = archive("P", "a.zip");
    std::optional<bool> result;
    manager->syncBackup(a, [&](bool ok) { result = ok; });
    // A weak pointer watches the old provider without keeping it alive, so the test itself does
    // not hide an early release.
    std::weak_ptr<CloudProviderProtocol> inFlight = manager->cloudProvider();

    CloudSyncConfiguration c = manager->configuration();
    c.provider = CloudProvider::oneDrive; // rebuilds the provider
    manager->setConfiguration(c);
    EXPECT_NE(manager->cloudProvider(), inFlight.lock());
    // Pending events and deferred deletions are both run first. A provider that had already been
    // let go would be destroyed here, and the next check would notice.
    test::processPendingEvents();
    flushDeletes();
    EXPECT_FALSE(inFlight.expired());
    // The two are the one with the open upload and the one made for OneDrive.
    EXPECT_EQ(script->alive, 2);

    script->releaseNext();
    EXPECT_EQ(result, true);
    // Recorded for the drive that took the upload, not the one selected now.
    EXPECT_EQ(manager->syncHistory().first().provider, CloudProvider::dropbox);
    // The Dropbox form of the path. Worked out from the OneDrive settings it would begin with the
    // sync folder, as in WispBackup/P/a.zip.
    EXPECT_EQ(manager->syncHistory().first().cloudPath, "P/a.zip");
    EXPECT_TRUE(inFlight.expired());
    // What was left to deleteLater() goes here, and after that the OneDrive provider is the one
    // still alive.
    flushDeletes();
    EXPECT_EQ(script->alive, 1);
}

TEST_F(CloudSyncManagerTest, HistoryIsCappedAndUnreadableFilesAreMovedAside)
{
    // A missing file: empty list, no complaint.
    testing::internal::CaptureStdout();
    build();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Failed to load sync history"), std::string::npos);
    EXPECT_TRUE(manager->syncHistory().isEmpty());

    QList<CloudSyncRecord> full;
    for (int i = 0; i < 100; ++i) {
        CloudSyncRecord r;
        r.id = QUuid::createUuid();
        r.backupRecordId = QUuid::createUuid();
        r.projectName = QString("P%1").arg(i);
        r.localPath = "/x.zip";
        r.cloudPath = "x.zip";
        // Each record is one second older than the one before, so the list is newest first, the
        // order the manager keeps.
        r.syncTimestamp = utc(2024, 1, 1).addSecs(-i);
        r.success = true;
        r.provider = CloudProvider::iCloud;
        full.append(r);
    }
    ASSERT_TRUE(SyncHistoryFile(historyPath).save(full));
    build();
    enable();
    ASSERT_EQ(manager->syncHistory(), full);
    EXPECT_TRUE(syncOne(archive("New", "new.zip")));
    // The history holds at most 100 records. The new one goes to the front and makes 101, so the
    // oldest, P99, is dropped and P98 becomes the last.
    ASSERT_EQ(manager->syncHistory().size(), 100);
    EXPECT_EQ(manager->syncHistory().first().projectName, "New");
    EXPECT_EQ(manager->syncHistory().last().projectName, "P98");
    // The next step needs this too: a save still queued could overwrite the corrupt file that is
    // written there.
    BackgroundFileWriter::shared().waitForIdle();
    EXPECT_EQ(*SyncHistoryFile::decode(test::readFile(historyPath)), manager->syncHistory());

    // A corrupt file: empty list, one line, the file kept under another name.
    ASSERT_TRUE(test::writeFile(historyPath, "[{\"id\": 1"));
    testing::internal::CaptureStdout();
    build();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load sync history: "), std::string::npos);
    EXPECT_TRUE(manager->syncHistory().isEmpty());
    // The end of the copy's name varies, so it is looked up by pattern.
    const QStringList aside = QDir(QFileInfo(historyPath).absolutePath())
                                  .entryList({"sync_history.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(QFileInfo(historyPath).absolutePath() + "/" + aside.first()), "[{\"id\": 1");

    manager->clearSyncHistory();
    BackgroundFileWriter::shared().waitForIdle();
    // Clearing writes an empty array; it does not delete the file.
    ASSERT_TRUE(QFileInfo::exists(historyPath));
    EXPECT_EQ(QJsonDocument::fromJson(test::readFile(historyPath)).array().size(), 0);
}

TEST(CloudSyncHandOffTest, TheBackupEngineReachesTheSharedManager)
{
    // This test does not use the fixture, so it has to clear the stored data itself.
    forgetStoredSync();
    auto script = std::make_shared<Script>();
    CloudSyncManager::Dependencies deps;
    deps.makeProvider = test::scriptedProviders(script);
    CloudSyncManager::resetForTesting(deps); // the backup history stays the engine's
    BackupManager::resetForTesting();

    LayerHooks::installCloudHandOff(); // as the shell does at start-up
    CloudSyncHandOff& handOff = CloudSyncHandOff::current();
    EXPECT_FALSE(handOff.isEnabled());
    CloudSyncConfiguration c = CloudSyncManager::shared().configuration();
    c.isEnabled = true;
    c.autoSync = false;
    c.provider = CloudProvider::oneDrive;
    CloudSyncManager::shared().setConfiguration(c);
    c = CloudSyncManager::shared().configuration();
    c.accessToken = "signed-in";
    CloudSyncManager::shared().setConfiguration(c);
    CloudSyncManager::shared().saveConfiguration();
    // The answer was false before the settings changed. The hand-off follows the manager's present
    // settings and does not keep what it saw when it was installed.
    EXPECT_TRUE(handOff.isEnabled());
    EXPECT_TRUE(handOff.syncOnBackup());

    const QString dir = TestEnvironment::makeTempDir("backups");
    ASSERT_TRUE(test::writeFile(dir + "/Older.zip", "old"));
    ASSERT_TRUE(test::writeFile(dir + "/Newer.zip", "new"));
    BackupManager& engine = BackupManager::shared();
    const BackupRecord older = engine.addBackupRecord("Older", "/src/older", dir + "/Older.zip", 3, std::nullopt);
    // A record without an archive between the two good ones; it must not reach the drive.
    engine.addFailedBackupRecord("Broken", "/src/broken", "disk full", std::nullopt);
    const BackupRecord newer = engine.addBackupRecord("Newer", "/src/newer", dir + "/Newer.zip", 3, std::nullopt);

    handOff.syncBackup(newer);
    // handOff.syncBackup() has no completion to wait for. isSyncing() turns true as soon as an
    // upload is accepted, so waiting for false cannot end before the upload has begun.
    ASSERT_TRUE(waitUntil([&] { return !CloudSyncManager::shared().isSyncing(); }));
    ASSERT_EQ(CloudSyncManager::shared().syncHistory().size(), 1);
    EXPECT_EQ(CloudSyncManager::shared().syncHistory().first().backupRecordId, newer.id);
    // The size given to addBackupRecord() comes through the hand-off unchanged.
    EXPECT_EQ(CloudSyncManager::shared().syncHistory().first().fileSize, 3);

    // Sync-all reads the engine's history: only the older archive is left.
    std::optional<int> count;
    CloudSyncManager::shared().syncAllBackups([&](int n) { count = n; });
    ASSERT_TRUE(waitUntil([&] { return count.has_value(); }));
    EXPECT_EQ(count, 1);
    // Newer.zip went up through the hand-off and Older.zip in this run. The failed record and the
    // archive already uploaded add nothing.
    EXPECT_EQ(script->uploads.size(), 2);
    EXPECT_TRUE(script->uploads.last().startsWith(older.backupPath));
    EXPECT_TRUE(script->uploads.last().endsWith("WispBackup/Older/Older.zip (OneDrive)"));
}

TEST(CloudPath, RemotePathsFollowTheSettingsAndStayInsideTheSyncFolder)
{
    struct Case {
        CloudProvider provider;
        const char* syncFolder;
        bool preserve;
        const char* project;
        const char* backupPath;
        const char* expected;
    };
    // The project level is left out when it repeats the sync folder's name apart from case,
    // spaces, hyphens and underscores: web_app and Web App count as equal, which gives
    // web_app/archive.zip. Dropbox rows do not start with the sync folder, yet the comparison
    // still applies there, as WebApp shows. A slash inside a project name becomes an underscore,
    // so ../../etc turns into the single folder .._.._etc, while a level that is exactly ..
    // becomes _.
    const Case cases[] = {
        {CloudProvider::googleDrive, "Backups", true, "Web App", "/b/archive.zip", "Backups/Web App/archive.zip"},
        {CloudProvider::googleDrive, "web_app", true, "Web App", "/b/archive.zip", "web_app/archive.zip"},
        {CloudProvider::iCloud, "My-Project", true, "my project", "/b/a.zip", "My-Project/a.zip"},
        {CloudProvider::dropbox, "Backups", true, "Web App", "/b/archive.zip", "Web App/archive.zip"},
        {CloudProvider::dropbox, "Backups", false, "Web App", "/b/archive.zip", "archive.zip"},
        {CloudProvider::dropbox, "WebApp", true, "Web App", "/b/archive.zip", "archive.zip"},
        {CloudProvider::oneDrive, "Backups", false, "Web App", "/b/archive.zip", "Backups/archive.zip"},
        // Nested sync folders are kept; empty and "." levels vanish.
        {CloudProvider::iCloud, "/Backups//Wisp/./", true, "P", "/b/a.zip", "Backups/Wisp/P/a.zip"},
        {CloudProvider::iCloud, "", true, "P", "/b/a.zip", "P/a.zip"},
        // Nothing climbs out: ".." and separators in names are neutralised.
        {CloudProvider::iCloud, "../..", true, "P", "/b/a.zip", "_/_/P/a.zip"},
        {CloudProvider::iCloud, "Backups", true, "../../etc", "/b/a.zip", "Backups/.._.._etc/a.zip"},
        {CloudProvider::iCloud, "Backups", true, "..", "/b/a.zip", "Backups/_/a.zip"},
        {CloudProvider::iCloud, "Backups", true, "client\\app", "/b/a.zip", "Backups/client_app/a.zip"},
        {CloudProvider::iCloud, "Backups", true, "   ", "/b/a.zip", "Backups/a.zip"},
        {CloudProvider::iCloud, "Backups", true, "P", "/b/..", "Backups/P/_"},
    };
    for (const Case& c : cases) {
        CloudSyncConfiguration config;
        config.provider = c.provider;
        config.syncFolder = c.syncFolder;
        config.preserveFolderStructure = c.preserve;
        // cloudPath() works from the settings and two strings alone, so no manager has to be
        // built.
        EXPECT_EQ(CloudSyncManager::cloudPath(config, c.project, c.backupPath), c.expected)
            << c.syncFolder << " | " << c.project;
    }
}
