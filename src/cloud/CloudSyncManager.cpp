/*
 * Uploads backup archives to the selected cloud drive one at a time, and looks after the settings,
 * sign-in, timer and history this needs. Archives enter through syncBackup or syncAllBackups, wait
 * in m_pending and pass through startRun, uploadNext and finishRun, with the completion of one
 * upload leading to the next. Settings enter through setConfiguration and take effect in
 * saveConfiguration, which rebuilds the provider and the timer; a change of drive parks the old
 * tokens and saves by itself. The run counters, the queue and the settings are shared without a
 * lock, so calls and completions belong on the manager's thread.
 */
#include "cloud/CloudSyncManager.h"

#include "backup/BackupManager.h"
#include "backup/CloudSyncHandOff.h"

#include "util/LogLine.h"
#include "cloud/CloudProviderFactory.h"
#include "cloud/SyncHistoryFile.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/AtomicFileWriter.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

#include <unistd.h>

namespace wisp {

namespace {

CloudSyncManager* g_shared = nullptr;

QString settingsKey()
{
    return QString::fromLatin1(CloudSyncConfiguration::settingsKey);
}

// Lower-cased, without spaces, underscores and hyphens: "My-Project" and
// "my project" name the same folder.
QString normalisedName(const QString& name)
{
    QString s = name.toLower();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('_'));
    s.remove(QLatin1Char('-'));
    return s;
}

// One path component that cannot climb out of or split the folder it is put in.
QString safeComponent(const QString& name)
{
    // "a/b\c" becomes "a_b_c" and ".." becomes "_". Null characters go before the test for dots,
    // so they cannot hide a "..". An empty name stays empty, which callers have to handle.
    QString s = name;
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    s.remove(QChar(0));
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s = QStringLiteral("_");
    return s;
}

// The sync folder may name nested folders ("Backups/Wisp"); empty and "."
// levels vanish and ".." cannot climb.
QString safeFolderPath(const QString& folder)
{
    // "Backups/./../Wisp" gives "Backups/_/Wisp": the "." level is dropped and ".." turns into a
    // plain name. Blank levels go too, so a leading or doubled slash leaves no trace.
    QStringList kept;
    const QStringList levels = folder.split(QLatin1Char('/'));
    for (const QString& level : levels) {
        if (level.trimmed().isEmpty() || level == QLatin1String("."))
            continue;
        kept.append(safeComponent(level));
    }
    return kept.join(QLatin1Char('/'));
}

QString lastPathComponent(const QString& path)
{
    // Empty for a path that ends in a slash.
    return QFileInfo(path).fileName();
}

// Now, to the second: the history file keeps whole seconds.
QDateTime recordTime()
{
    // 12:00:05.730 becomes 12:00:05.000, so a record in memory equals the same record read back
    // from the file.
    const QDateTime now = Clock::now().toUTC();
    return now.addMSecs(-now.time().msec());
}

// One upload attempt of `archive` as the history keeps it, stamped now: where
// it went, or that it failed.
CloudSyncRecord uploadRecord(const CloudSyncArchive& archive, CloudProvider provider, bool uploaded,
                             const QString& cloudPath)
{
    CloudSyncRecord r;
    // The record has an id of its own, while backupRecordId ties it to the archive. A retry
    // therefore adds a second record instead of replacing the first.
    r.id = QUuid::createUuid();
    r.backupRecordId = archive.backupRecordId;
    r.projectName = archive.projectName;
    r.localPath = archive.backupPath;
    r.syncTimestamp = recordTime();
    r.success = uploaded;
    if (uploaded) {
        r.cloudPath = cloudPath;
        r.fileSize = archive.fileSize;
    } else {
        r.errorMessage = localized(QStringLiteral("cloud_sync_upload_failed"));
    }
    r.provider = provider;
    return r;
}

bool canList(const QString& folder)
{
    // Listing a folder needs the read permission, and reaching the files in it needs the execute
    // permission as well.
    return ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0;
}

// The backup engine's view of cloud sync: the shared manager, made on first use.
class ManagerHandOff final : public CloudSyncHandOff {
public:
    // Nothing is cached here: the settings are read at the time of the call, so a change applies
    // from the next question on.
    bool isEnabled() const override { return CloudSyncManager::shared().configuration().isEnabled; }
    bool syncOnBackup() const override { return CloudSyncManager::shared().configuration().syncOnBackup; }
    void syncBackup(const BackupRecord& record) override { CloudSyncManager::shared().syncBackup(record); }
};

QList<CloudSyncArchive> backupEngineHistory()
{
    // Keeps the engine's order, which decides what syncAllBackups() looks at when it cuts the list
    // to its limit.
    QList<CloudSyncArchive> list;
    for (const BackupRecord& r : BackupManager::shared().backupHistory())
        list.append(CloudSyncArchive::from(r));
    return list;
}

} // namespace

CloudSyncArchive CloudSyncArchive::from(const BackupRecord& record)
{
    // `success` is the outcome of the backup, not of an upload. syncAllBackups() filters on it;
    // syncBackup() does not.
    CloudSyncArchive a;
    a.backupRecordId = record.id;
    a.projectName = record.projectName;
    a.backupPath = record.backupPath;
    a.fileSize = record.fileSize;
    a.success = record.success;
    return a;
}

void CloudSyncManager::registerBackupHandOff()
{
    // Static, because the factory hands out its address and callers may use it for the rest of the
    // program. Registering does not create the manager; the first question to the hand-off does.
    static ManagerHandOff handOff;
    CloudSyncHandOff::registerFactory([] { return &handOff; });
}

CloudSyncManager& CloudSyncManager::shared()
{
    // The first call also reads the settings and the history and may start the timer. It has to
    // come from the thread that is to own the manager, as its QTimer works in the thread that
    // created it.
    if (!g_shared)
        g_shared = new CloudSyncManager();
    return *g_shared;
}

void CloudSyncManager::resetForTesting(Dependencies deps)
{
    // The old instance goes first: its destructor clears g_shared, and the new one is stored
    // afterwards.
    delete g_shared;
    g_shared = new CloudSyncManager(std::move(deps));
}

CloudSyncManager::CloudSyncManager(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // Dependencies left unset get the real ones before anything else runs, since setupProvider()
    // and syncAllBackups() call them without a check.
    if (!m_deps.makeProvider)
        m_deps.makeProvider = [](const CloudProviderSetup& setup) { return CloudProviderRegistry::shared().make(setup); };
    if (!m_deps.backupHistory)
        m_deps.backupHistory = backupEngineHistory;
    m_syncHistoryPath = m_deps.syncHistoryPath.isEmpty()
                            ? SyncHistoryFile::inFolder(AppPaths::documentsDirectory() + QStringLiteral("/WispBackup")).path()
                            : m_deps.syncHistoryPath;

    m_syncTimer.setTimerType(Qt::PreciseTimer);
    // A tick arms the next one itself, so that the wait is worked out anew from the wall clock.
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &CloudSyncManager::autoSyncTick);

    // The settings come first because the provider and the timer are built from them. If none
    // could be loaded, the defaults have sync switched off, which leaves no provider and a stopped
    // timer.
    loadConfiguration();
    loadSyncHistory();
    setupProvider();
    setupAutoSync();
}

CloudSyncManager::~CloudSyncManager()
{
    m_syncTimer.stop();
    // An instance made directly, not through shared(), must not clear the pointer to the shared
    // one.
    if (g_shared == this)
        g_shared = nullptr;
}

// ---- settings

void CloudSyncManager::loadConfiguration()
{
    UserDefaults& defaults = UserDefaults::standard();
    // Nothing stored just means the defaults apply. A value that is there but does not decode is
    // handled below, as it must not be lost.
    if (!defaults.contains(settingsKey()))
        return;
    const auto data = defaults.data(settingsKey());
    QString why;
    std::optional<CloudSyncConfiguration> loaded;
    if (data)
        loaded = CloudSyncConfiguration::fromJson(*data, &why);
    else
        why = QStringLiteral("the stored value is not data");
    if (!loaded) {
        keepUnreadableSettingsAside(defaults.object(settingsKey()), why);
        return;
    }
    // Done before the settings are published, so that listeners see the final tokens. The migrated
    // form is not written here; it reaches the store with the next save.
    loaded->migrateLegacyCredentials();
    // Makes switchProvider() return at once. Without it, loading settings for Dropbox over the
    // iCloud default would count as a switch: the default's empty tokens would remove the parked
    // iCloud entry just loaded, and the result would be saved.
    m_isLoadingConfiguration = true;
    setConfiguration(*loaded);
    m_isLoadingConfiguration = false;
    // setConfiguration() leaves the status alone, so it is brought in line with the loaded
    // settings here.
    updateSyncStatus();
}

// Settings that do not decode may still hold every drive's tokens: a copy
// goes to an owner-only file before the defaults take over, because the next
// save replaces the stored value.
void CloudSyncManager::keepUnreadableSettingsAside(const QVariant& value, const QString& reason)
{
    QByteArray bytes;
    // Data is kept byte for byte. A value of another type is wrapped in an object under the
    // settings key, so that it can be written as JSON.
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else
        bytes = QJsonDocument::fromVariant(QVariantMap{{settingsKey(), value}}).toJson();
    // Kept once: a start that finds the same value again (nothing has been
    // saved since) adds no further copy.
    const QDir config(AppPaths::configDirectory());
    for (const QString& name :
         config.entryList({QStringLiteral("CloudSyncConfiguration.unreadable-*.json")}, QDir::Files)) {
        QFile kept(config.filePath(name));
        // The size is compared first, so a file of another length is not read at all.
        if (kept.size() == bytes.size() && kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes) {
            logLine(QStringLiteral("Cloud sync settings could not be read (") + reason +
                     QStringLiteral("); already kept aside in ") + kept.fileName() +
                     QStringLiteral(", using the defaults"));
            return;
        }
    }
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = AppPaths::configDirectory() + QStringLiteral("/CloudSyncConfiguration.unreadable-") + stamp;
    // A name already taken gets "-2", then "-3" and so on, so two different values kept within one
    // second do not overwrite each other.
    for (int i = 2; QFileInfo::exists(path + QStringLiteral(".json")); ++i)
        path = AppPaths::configDirectory() + QStringLiteral("/CloudSyncConfiguration.unreadable-") + stamp +
               QStringLiteral("-%1").arg(i);
    path += QStringLiteral(".json");
    QString error;
    // A failed write is only logged. The start goes on with the defaults either way.
    if (AtomicFileWriter::write(path, bytes, 0600, &error))
        logLine(QStringLiteral("Cloud sync settings could not be read (") + reason +
                 QStringLiteral("); kept aside in ") + path + QStringLiteral(", using the defaults"));
    else
        logLine(QStringLiteral("Cloud sync settings could not be read (") + reason +
                 QStringLiteral(") nor kept aside: ") + error);
}

void CloudSyncManager::setConfiguration(const CloudSyncConfiguration& configuration)
{
    // Copied before the overwrite, because switchProvider() needs the old drive and its tokens.
    const CloudSyncConfiguration previous = m_configuration;
    if (previous == configuration)
        return;
    // A change that keeps the drive is in effect in memory only: the caller has to call
    // saveConfiguration() to store it and to rebuild the provider and the timer. A change of drive
    // saves through switchProvider().
    m_configuration = configuration;
    emit configurationChanged();
    if (previous.provider != configuration.provider)
        switchProvider(previous, configuration.provider);
}

bool CloudSyncManager::saveConfiguration()
{
    // For the selected drive the top-level triple is the truth, and the parked entry follows it
    // before the write. If the triple was cleared, its entry has to go as well: on the next start
    // the parked entry wins and would bring the old tokens back.
    const CloudProviderCredentials current = m_configuration.currentCredentials();
    // Empty tokens become "none" so that they compare equal to a missing entry. Otherwise a drive
    // without tokens would look changed on each save.
    const std::optional<CloudProviderCredentials> top =
        current.isEmpty() ? std::nullopt : std::optional<CloudProviderCredentials>(current);
    if (top != m_configuration.storedCredentialsFor(m_configuration.provider)) {
        m_configuration.setCredentials(top, m_configuration.provider);
        emit configurationChanged();
    }
    UserDefaults& defaults = UserDefaults::standard();
    // On failure the new settings stay in memory, but the provider, the timer and the status are
    // left as they were.
    if (!defaults.set(settingsKey(), m_configuration.toJson())) {
        logLine(QStringLiteral("Failed to save cloud sync settings"));
        return false;
    }
    // This failure is logged and does not change the result: the settings were accepted, so the
    // steps below still run.
    if (!defaults.synchronize())
        logLine(QStringLiteral("Failed to write cloud sync settings to disk; they stay in effect for this session"));
    updateSyncStatus();
    // Built anew on each save, so that it carries the current tokens and custom address. An upload
    // or sign-in under way holds its own pointer to the former provider.
    setupProvider();
    setupAutoSync();
    return true;
}

void CloudSyncManager::switchProvider(const CloudSyncConfiguration& previous, CloudProvider to)
{
    if (m_isLoadingConfiguration || previous.provider == to)
        return;
    // Taken from `previous`, as m_configuration already holds the new settings. Leaving Dropbox
    // with token A for a OneDrive without an entry parks A under Dropbox and leaves the triple
    // empty.
    const CloudProviderCredentials old = previous.currentCredentials();
    m_configuration.setCredentials(old.isEmpty() ? std::nullopt : std::optional<CloudProviderCredentials>(old),
                                   previous.provider);
    m_configuration.provider = to;
    // The triple that came with the new settings is replaced in both cases. Clearing it when
    // nothing is parked keeps the old drive's tokens from being used for the new one.
    if (!m_configuration.applyStoredCredentials(to))
        m_configuration.setCurrentCredentials({});
    emit configurationChanged();
    // A message about the former drive says nothing about the new one.
    setErrorMessage(std::nullopt);
    saveConfiguration();
}

void CloudSyncManager::storeCredentials(CloudProvider provider, const QString& accessToken,
                                        const QString& refreshToken, const std::optional<QDateTime>& tokenExpiry)
{
    const CloudProviderCredentials credentials{accessToken, refreshToken, tokenExpiry};
    // Tokens of a drive that is no longer selected (a sign-in or refresh that
    // finished after a switch) are parked for that drive only.
    if (provider == m_configuration.provider)
        m_configuration.setCurrentCredentials(credentials);
    // For the selected drive the triple and the entry now match, so saveConfiguration() finds no
    // difference between them and emits no second change signal.
    m_configuration.setCredentials(credentials, provider);
    emit configurationChanged();
    saveConfiguration();
}

void CloudSyncManager::updateSyncStatus()
{
    // Switched off wins even during a run. Otherwise a save outside a run resets the status, so an
    // earlier "error" or "synced" goes back to "configured".
    if (!m_configuration.isEnabled)
        setSyncStatus(CloudSyncStatus::notConfigured);
    else if (!m_isSyncing) // a save in the middle of a run leaves "syncing" alone
        setSyncStatus(CloudSyncStatus::configured);
}

CloudProviderSetup CloudSyncManager::providerSetup(CloudProvider kind, const CloudProviderCredentials& credentials)
{
    CloudProviderSetup setup;
    setup.kind = kind;
    setup.credentials = credentials;
    setup.customProviderName = m_configuration.customProviderName;
    setup.customProviderURL = m_configuration.customProviderURL;
    // Completions keep a provider alive on their own, so it can outlive the manager and still
    // report refreshed tokens.
    QPointer<CloudSyncManager> self(this);
    // The tokens are filed under the drive the provider names, not under the one selected at that
    // moment.
    setup.storeCredentials = [self](CloudProvider kind, const CloudProviderCredentials& c) {
        if (self)
            self->storeCredentials(kind, c.accessToken, c.refreshToken, c.tokenExpiry);
    };
    return setup;
}

void CloudSyncManager::setupProvider()
{
    // While sync is off there is no provider; syncBackup(), uploadNext() and authenticate() test
    // for that.
    if (!m_configuration.isEnabled) {
        m_cloudProvider.reset();
        return;
    }
    // The previous provider stays alive while an operation of it is in flight.
    m_cloudProvider = m_deps.makeProvider(providerSetup(m_configuration.provider, m_configuration.currentCredentials()));
}

void CloudSyncManager::setupAutoSync()
{
    const bool wanted = m_configuration.isEnabled && m_configuration.autoSync && m_configuration.syncInterval > 0;
    if (!wanted) {
        m_syncTimer.stop();
        // Zero is the mark for "off" that autoSyncTick() tests.
        m_autoSyncIntervalMs = 0;
        return;
    }
    // 3600 seconds give 3,600,000 ms. The cap of 365 days is applied while the value is still a
    // double, so a huge setting cannot overflow the cast. An interval below one millisecond would
    // be cut to 0, the mark for "off", and is raised to 1.
    const double ms = std::min(m_configuration.syncInterval * 1000.0, 365.0 * 24 * 3600 * 1000);
    const qint64 interval = std::max<qint64>(1, static_cast<qint64>(ms));
    // A save that leaves the timer's settings alone keeps its countdown.
    if (m_syncTimer.isActive() && m_autoSyncIntervalMs == interval)
        return;
    m_autoSyncIntervalMs = interval;
    // The first automatic sync comes a full interval after the timer is set up, not at once.
    m_nextAutoSync = Clock::now().addMSecs(interval);
    armAutoSyncTimer();
}

void CloudSyncManager::armAutoSyncTimer()
{
    // Waits at most a minute at a time: with an hour to go the timer starts with 60,000 ms and
    // looks again. A changed clock is thus noticed soon, and the longest interval, 31,536,000,000
    // ms, never has to fit into an int. A due time in the past gives 1 ms.
    const qint64 untilDue = Clock::now().msecsTo(m_nextAutoSync);
    m_syncTimer.start(static_cast<int>(std::clamp<qint64>(untilDue, 1, 60'000)));
}

void CloudSyncManager::autoSyncTick()
{
    if (m_autoSyncIntervalMs <= 0)
        return;
    const QDateTime now = Clock::now();
    // The time left can exceed the interval only if the clock moved back. With an hourly sync and
    // a clock set back two hours, the wait could reach three hours; it starts over at one.
    if (now.msecsTo(m_nextAutoSync) > m_autoSyncIntervalMs) // the clock was set back
        m_nextAutoSync = now.addMSecs(m_autoSyncIntervalMs);
    if (now >= m_nextAutoSync) {
        // Moved on before the upload is tried, so a skipped sync also waits a full interval.
        // Counting from now means that five missed hours lead to one sync, not five.
        m_nextAutoSync = now.addMSecs(m_autoSyncIntervalMs);
        // A drive that cannot take uploads (not signed in, no iCloud Drive
        // folder) is left alone: every tick would record a failure for each
        // archive and push the real records out of the history.
        if (!isAuthenticated())
            logLine(QStringLiteral("Auto sync skipped: ") + displayName(m_configuration.provider) +
                     QStringLiteral(" is not signed in or not available"));
        else if (!m_isSyncing)
            syncAllBackups();
    }
    // The timer fires once per start, so it has to be armed here whether or not a sync was due.
    armAutoSyncTimer();
}

// ---- sign-in

quint64 CloudSyncManager::authenticate(std::function<void(bool)> done)
{
    // No drive given means the selected one. The full result is cut down to its success flag.
    return authenticate(std::nullopt, SignInOptions{}, [done = std::move(done)](const AuthResult& result) {
        if (done)
            done(result.success);
    });
}

quint64 CloudSyncManager::authenticate(std::optional<CloudProvider> drive, const SignInOptions& options,
                                       std::function<void(const AuthResult&)> done)
{
    // One sign-in at a time: the newest wins.
    cancelAuthentication(m_signIn.id);
    const CloudProvider kind = drive.value_or(m_configuration.provider);
    CloudProviderPointer provider;
    if (!m_configuration.isEnabled)
        provider = nullptr; // sync is off: nothing to sign in to
    else if (kind == m_configuration.provider)
        provider = m_cloudProvider;
    else // another drive signs in on a provider of its own; the selected one is left alone until it succeeds
        provider = m_deps.makeProvider(
            providerSetup(kind, m_configuration.storedCredentialsFor(kind).value_or(CloudProviderCredentials{})));
    // No attempt was started, so the caller is answered before this returns. The id 0 stands for
    // "none", and cancelAuthentication() ignores it.
    if (!provider) {
        if (done)
            done(AuthResult{});
        return 0;
    }
    const quint64 id = ++m_lastSignInId;
    // Set before the provider is called, so that a completion arriving within that call finds its
    // own entry and clears it.
    m_signIn = {id, provider};
    // Decided at the start. Someone signing in to the selected drive who switches away before it
    // finishes is not switched back; the tokens are just parked.
    const bool selectOnSuccess = kind != m_configuration.provider;
    QPointer<CloudSyncManager> self(this);
    // The completion holds the provider itself, which keeps it alive until the sign-in ends even
    // if a save replaces m_cloudProvider meanwhile.
    provider->authenticate(
        [self, provider, kind, id, selectOnSuccess, done = std::move(done)](const AuthResult& result) {
            if (!self)
                return;
            // A newer attempt may have taken the slot, and its entry must stay.
            if (self->m_signIn.id == id)
                self->m_signIn = {};
            if (result.success) {
                self->setErrorMessage(std::nullopt);
                // Tested again, because the drive may have been selected by other means while the
                // sign-in ran.
                if (selectOnSuccess && kind != self->m_configuration.provider) {
                    CloudSyncConfiguration next = self->m_configuration;
                    next.provider = kind;
                    self->setConfiguration(next); // parks the previous drive's tokens and saves
                }
                // If the drive was to be selected, it is by now, so the tokens go to the triple as
                // well as to the parked entry.
                self->storeCredentials(kind, result.accessToken, result.refreshToken, result.tokenExpiry);
            } else if (!result.cancelled && kind == self->m_configuration.provider) {
                // Shown just for the selected drive and not after a cancel. The caller gets the
                // full result in each case.
                self->setErrorMessage(result.errorMessage);
            }
            if (done)
                done(result);
        },
        options);
    return id;
}

void CloudSyncManager::cancelAuthentication(quint64 attempt)
{
    // An id from an earlier attempt does nothing, so a late cancel cannot end a newer sign-in.
    if (attempt == 0 || attempt != m_signIn.id)
        return;
    // The provider ends it; its completion then reports the cancel.
    const CloudProviderPointer provider = m_signIn.provider;
    // Called through the local copy, because the completion may run within this call and clear
    // m_signIn.
    provider->cancelAuthentication();
}

bool CloudSyncManager::isAuthenticated(std::optional<CloudProvider> provider) const
{
    const CloudProvider p = provider.value_or(m_configuration.provider);
    if (!m_configuration.isEnabled)
        return false;
    // iCloud has no token here: a usable folder stands for being signed in, even while another
    // drive is selected.
    if (p == CloudProvider::iCloud)
        return checkICloudFolder(ICloudDriveFolder::path()) == ICloudFolderCheck::usable;
    // Other drives are judged by the top-level token, which belongs to the selected one. For the
    // rest the answer is false, even if tokens are parked.
    if (p != m_configuration.provider)
        return false;
    return !m_configuration.accessToken.isEmpty();
}

CloudSyncManager::ICloudFolderCheck CloudSyncManager::checkICloudFolder(const QString& folder)
{
    // The checks build on each other, and the first that fails names the problem. "Usable" means
    // that the folder can be listed; writing is tried in testICloudAccess().
    if (folder.isEmpty())
        return ICloudFolderCheck::noFolder;
    if (!QFileInfo(folder).isDir())
        return ICloudFolderCheck::missing;
    if (!canList(folder))
        return ICloudFolderCheck::unreadable;
    return ICloudFolderCheck::usable;
}

QString CloudSyncManager::iCloudFolderProblemText(ICloudFolderCheck check)
{
    switch (check) {
    case ICloudFolderCheck::noFolder: return localized(QStringLiteral("icloud_drive_unavailable"));
    case ICloudFolderCheck::missing: return localized(QStringLiteral("icloud_drive_directory_not_found"));
    case ICloudFolderCheck::unreadable: return localized(QStringLiteral("icloud_drive_directory_not_readable"));
    case ICloudFolderCheck::usable: break;
    }
    return QString();
}

std::optional<QString> CloudSyncManager::iCloudAccessProblem() const
{
    const ICloudFolderCheck check = checkICloudFolder(ICloudDriveFolder::path());
    if (check == ICloudFolderCheck::usable)
        return std::nullopt;
    return iCloudFolderProblemText(check);
}

std::pair<bool, std::optional<QString>> CloudSyncManager::testICloudAccess()
{
    const QString container = ICloudDriveFolder::path();
    const ICloudFolderCheck check = checkICloudFolder(container);
    switch (check) {
    case ICloudFolderCheck::noFolder: logLine(QStringLiteral("Failed to get iCloud Drive URL")); break;
    case ICloudFolderCheck::missing:
        logLine(QStringLiteral("iCloud Drive URL: ") + container);
        logLine(QStringLiteral("iCloud Drive directory does not exist: ") + container);
        break;
    case ICloudFolderCheck::unreadable:
        logLine(QStringLiteral("iCloud Drive URL: ") + container);
        logLine(QStringLiteral("iCloud Drive directory is not readable: ") + container);
        break;
    case ICloudFolderCheck::usable: logLine(QStringLiteral("iCloud Drive URL: ") + container); break;
    }
    if (check != ICloudFolderCheck::usable)
        return {false, iCloudFolderProblemText(check)};
    // The folder has a fixed name that does not follow the syncFolder setting, and it is left in
    // place after the test.
    const QString test = QDir(container).filePath(QStringLiteral("WispBackup"));
    // mkpath() also succeeds when the folder exists already, so the permission to write in it is
    // checked separately.
    if (QDir().mkpath(test) && ::access(QFile::encodeName(test).constData(), W_OK | X_OK) == 0) {
        logLine(QStringLiteral("Successfully created test directory: ") + test);
        return {true, std::nullopt};
    }
    logLine(QStringLiteral("Failed to create test directory: ") + test);
    return {false, localized(QStringLiteral("icloud_drive_create_folder_failed"))};
}

// ---- uploads

void CloudSyncManager::syncBackup(const CloudSyncArchive& archive, std::function<void(bool)> done)
{
    // Sign-in and earlier uploads are not checked here, so an archive handed in directly is sent
    // even if the history has it already.
    if (!m_configuration.isEnabled || !m_cloudProvider) {
        logLine(QStringLiteral("Cloud sync not configured or provider not available"));
        if (done)
            done(false);
        return;
    }
    if (m_isSyncing) {
        // Joins the run in progress.
        m_pending.append({archive, std::move(done)});
        // The total grows with the queue, so the progress can step back: one of two done is 0.5,
        // and after another archive joins it is one of three.
        ++m_runTotal;
        return;
    }
    startRun({RunItem{archive, std::move(done)}}, 0, false, {});
}

void CloudSyncManager::syncBackup(const BackupRecord& record, std::function<void(bool)> done)
{
    syncBackup(CloudSyncArchive::from(record), std::move(done));
}

void CloudSyncManager::syncAllBackups(std::function<void(int)> done)
{
    if (!m_configuration.isEnabled) {
        if (done)
            done(0);
        return;
    }
    // A run under way already has its queue and callback. A second one is refused and told 0,
    // while single archives may still join.
    if (m_isSyncing) {
        logLine(QStringLiteral("Cloud sync already running; sync all refused"));
        if (done)
            done(0);
        return;
    }
    if (!isAuthenticated()) {
        // Every archive would fail and fill the history with failures that
        // push the real uploads out; say once what is missing instead.
        const std::optional<QString> iCloudProblem =
            m_configuration.provider == CloudProvider::iCloud ? iCloudAccessProblem() : std::nullopt;
        // For iCloud the text names what is wrong with the folder; other drives get the general
        // text with their name.
        const QString text = iCloudProblem ? *iCloudProblem
                                           : format(localized(QStringLiteral("cloud_sync_not_signed_in")),
                                                    displayName(m_configuration.provider));
        logLine(QStringLiteral("Sync all skipped: ") + displayName(m_configuration.provider) +
                 QStringLiteral(" is not signed in or not available"));
        setSyncStatus(CloudSyncStatus::error);
        setErrorMessage(text);
        setSyncMessage(text);
        if (done)
            done(0);
        return;
    }
    // History records carry the kind of the provider that took the upload, so the search for
    // earlier uploads has to use the same one.
    const CloudProvider kind = m_cloudProvider ? m_cloudProvider->kind() : m_configuration.provider;
    // The limit counts the history entries looked at, including those skipped below, and not the
    // uploads.
    const QList<CloudSyncArchive> history = m_deps.backupHistory().mid(0, maxRecordsPerRun);
    QList<RunItem> items;
    int skipped = 0;
    for (const CloudSyncArchive& a : history) {
        // Leaves out failed backups, archives whose file is gone and those this drive has already.
        // An upload to another drive does not count, so after a switch the archives are sent
        // again.
        if (!a.success || a.backupPath.isEmpty() || !QFileInfo(a.backupPath).isFile() ||
            wasUploaded(a.backupRecordId, kind)) {
            ++skipped;
            continue;
        }
        items.append({a, {}});
    }
    // An empty list goes this way too, so that finishRun() sets the closing message and calls
    // `done`.
    startRun(std::move(items), skipped, true, std::move(done));
}

void CloudSyncManager::startRun(QList<RunItem> items, int skipped, bool wholeHistory, std::function<void(int)> done)
{
    m_pending = std::move(items);
    m_runTotal = static_cast<int>(m_pending.size());
    m_runDone = 0;
    m_runUploaded = 0;
    m_runFailed = 0;
    m_runSkipped = skipped;
    m_runIsWholeHistory = wholeHistory;
    m_runDoneCallback = std::move(done);

    // Set after the counters and before the other signals: a listener that calls syncBackup() from
    // one of them then joins this run instead of starting another over it.
    setIsSyncing(true);
    setSyncProgress(0.0f);
    setSyncStatus(CloudSyncStatus::syncing);
    setErrorMessage(std::nullopt);
    setSyncMessage(std::nullopt);
    uploadNext();
}

void CloudSyncManager::uploadNext()
{
    if (m_pending.isEmpty()) {
        finishRun();
        return;
    }
    RunItem item = m_pending.takeFirst();
    // The pointer is fetched anew for each archive, so a change of drive during a run takes effect
    // with the next one. The local copy keeps this upload on the provider it began with.
    CloudProviderPointer provider = m_cloudProvider;
    if (!m_configuration.isEnabled || !provider) {
        // Sync was switched off during the run: the rest is dropped.
        logLine(QStringLiteral("Cloud sync not configured or provider not available"));
        // Taken out of m_pending first, because a callback may call back into the manager and must
        // not alter the list being walked.
        QList<RunItem> dropped = std::move(m_pending);
        m_pending.clear();
        dropped.prepend(std::move(item));
        // Waiting callers are told false, but no record is written and nothing counts as failed.
        // The run then ends by what was attempted before.
        for (RunItem& d : dropped) {
            ++m_runDone;
            if (d.done)
                d.done(false);
        }
        finishRun();
        return;
    }

    const CloudSyncArchive archive = item.archive;
    // Kept for the history record, as another drive may be selected by the time the upload ends.
    const CloudProvider kind = provider->kind();
    const QString remote = cloudPath(archive);
    const int index = m_runDone;
    setCurrentSyncFile(lastPathComponent(archive.backupPath));
    // With four archives, the third has index 2 and starts at 2 / 4 = 0.5. Half of its upload done
    // gives 2.5 / 4 = 0.625.
    setSyncProgress(m_runTotal > 0 ? static_cast<float>(index) / m_runTotal : 0.0f);

    QPointer<CloudSyncManager> self(this);
    auto progress = [self, index](float fraction) {
        // m_runDone moves on when an upload ends, so a late report from it no longer matches its
        // index and is dropped.
        if (!self || !self->m_isSyncing || self->m_runDone != index || self->m_runTotal <= 0)
            return;
        self->setSyncProgress((static_cast<float>(index) + std::clamp(fraction, 0.0f, 1.0f)) / self->m_runTotal);
    };
    provider->upload(archive.backupPath, remote, progress,
                     [self, provider, kind, archive, remote, done = std::move(item.done)](bool ok) {
                         if (!self)
                             return;
                         // Written for failures as well, and before the callback, so that the
                         // caller finds the outcome in the history.
                         self->insertRecord(uploadRecord(archive, kind, ok, remote));
                         if (ok) {
                             self->setLastSyncDate(Clock::now());
                             ++self->m_runUploaded;
                         } else {
                             ++self->m_runFailed;
                         }
                         ++self->m_runDone;
                         if (done)
                             done(ok);
                         // The callback may have deleted the manager, so the pointer is tested a
                         // second time. If nothing is waiting, uploadNext() follows at once and
                         // ends the run without a pause.
                         if (!self)
                             return;
                         // A short pause between the uploads of a run.
                         if (self->m_pending.isEmpty())
                             self->uploadNext();
                         else
                             QTimer::singleShot(pauseBetweenUploadsMs, self.data(), [self] {
                                 if (self)
                                     self->uploadNext();
                             });
                     });
}

void CloudSyncManager::finishRun()
{
    // Archives dropped because sync was switched off are in neither number.
    const int attempted = m_runUploaded + m_runFailed;
    // One failure decides the outcome. Three uploads and one failure give the text for some failed
    // with 1 and 4; a single attempt gets the plain failure text. The progress then stays where it
    // was instead of going to 1.
    if (m_runFailed > 0) {
        const QString text = attempted == 1
                                 ? localized(QStringLiteral("cloud_sync_upload_failed"))
                                 : format(localized(QStringLiteral("cloud_sync_some_failed")), m_runFailed, attempted);
        setSyncStatus(CloudSyncStatus::error);
        setErrorMessage(text);
        setSyncMessage(text);
    } else {
        setSyncProgress(1.0f);
        if (attempted > 0) {
            setSyncStatus(CloudSyncStatus::synced);
            setSyncMessage(format(localized(QStringLiteral("cloud_sync_uploaded_count")), m_runUploaded));
        } else if (m_runSkipped > 0) {
            setSyncStatus(CloudSyncStatus::synced);
            setSyncMessage(localized(QStringLiteral("cloud_sync_nothing_new")));
        } else {
            // Reached with nothing attempted and nothing skipped, as with an empty history or a
            // run whose archives were all dropped.
            setSyncStatus(m_configuration.isEnabled ? CloudSyncStatus::configured : CloudSyncStatus::notConfigured);
            setSyncMessage(localized(QStringLiteral("cloud_sync_nothing_to_upload")));
        }
    }
    // Overrides the outcome above, because sync may have been switched off while the last upload
    // ran.
    if (!m_configuration.isEnabled)
        setSyncStatus(CloudSyncStatus::notConfigured);
    // The count and the callback are taken out before the reset, and the callback comes last. It
    // can then start a new run: m_isSyncing is already false, and nothing after it touches the new
    // run's state.
    const int uploaded = m_runUploaded;
    auto done = std::move(m_runDoneCallback);
    m_runDoneCallback = {};
    m_runTotal = m_runDone = m_runUploaded = m_runFailed = m_runSkipped = 0;
    setIsSyncing(false);
    if (done)
        done(uploaded);
}

// ---- paths

QString CloudSyncManager::cloudPath(const CloudSyncArchive& archive) const
{
    return cloudPath(m_configuration, archive.projectName, archive.backupPath);
}

QString CloudSyncManager::cloudPath(const CloudSyncConfiguration& configuration, const QString& projectName,
                                    const QString& backupPath)
{
    // Avoids a folder of the same name within itself: with the sync folder "Wisp Backup" and the
    // project "wisp-backup", the file goes straight into "Wisp Backup".
    const bool sameName = normalisedName(configuration.syncFolder) == normalisedName(projectName);
    QStringList parts;
    // For Dropbox the sync folder is left out of the path. With "WispBackup", the project "Site"
    // and the file site.zip, other drives get "WispBackup/Site/site.zip" and Dropbox gets
    // "Site/site.zip".
    if (configuration.provider != CloudProvider::dropbox) {
        const QString folder = safeFolderPath(configuration.syncFolder);
        if (!folder.isEmpty())
            parts.append(folder);
    }
    if (configuration.preserveFolderStructure && !sameName && !projectName.trimmed().isEmpty())
        parts.append(safeComponent(projectName));
    QString fileName = safeComponent(lastPathComponent(backupPath));
    // A backup path ending in a slash has no file name, and without this the result would end in
    // an empty part.
    if (fileName.isEmpty())
        fileName = QStringLiteral("_");
    parts.append(fileName);
    return parts.join(QLatin1Char('/'));
}

std::function<int()> CloudSyncManager::interruptedCopySweep() const
{
    const QString container = ICloudDriveFolder::path();
    // The returned function is empty in this case, so the caller has to test it before calling.
    if (container.isEmpty())
        return {};
    // A copy, so that the folders can be worked out for iCloud whichever drive is selected,
    // without touching the live settings.
    CloudSyncConfiguration layout = m_configuration;
    layout.provider = CloudProvider::iCloud;
    QStringList projects;
    for (const CloudSyncArchive& archive : m_deps.backupHistory())
        projects << archive.projectName;
    projects.removeDuplicates();
    QStringList folders;
    // Both layouts are covered, because copies may have been left behind while the setting was the
    // other way. The file name passed below does not matter, as just its folder is used.
    for (const bool preserve : {true, false}) {
        layout.preserveFolderStructure = preserve;
        for (const QString& project : std::as_const(projects)) {
            const QString destination =
                iCloudProvider::destinationPath(container, cloudPath(layout, project, QStringLiteral("a.zip")));
            if (!destination.isEmpty())
                folders << QFileInfo(destination).absolutePath();
        }
    }
    // Without project folders, the projects all lead to the same folder.
    folders.removeDuplicates();
    // Captures copies and not the manager, so the sweep does not depend on the manager still
    // existing when it runs.
    return [container, folders] {
        int removed = 0;
        for (const QString& folder : folders)
            removed += iCloudProvider::removeInterruptedCopies(container, folder);
        return removed;
    };
}

// ---- history

void CloudSyncManager::loadSyncHistory()
{
    SyncHistoryFile::LoadResult loaded = SyncHistoryFile(m_syncHistoryPath).load();
    if (!loaded.ok) {
        logLine(QStringLiteral("Failed to load sync history: ") + loaded.error);
        if (!loaded.movedAsideTo.isEmpty())
            logLine(QStringLiteral("Unreadable sync history moved to ") + loaded.movedAsideTo);
    }
    // The records are taken over after a failed load too, and listeners are told in both cases.
    m_syncHistory = std::move(loaded.records);
    emit syncHistoryChanged();
}

void CloudSyncManager::saveSyncHistory()
{
    SyncHistoryFile(m_syncHistoryPath).saveInBackground(m_syncHistory, this, [](const QString& error) {
        logLine(QStringLiteral("Failed to save sync history: ") + error);
    });
}

void CloudSyncManager::clearSyncHistory()
{
    m_syncHistory.clear();
    emit syncHistoryChanged();
    saveSyncHistory();
}

void CloudSyncManager::insertRecord(const CloudSyncRecord& record)
{
    m_syncHistory.prepend(record);
    // New records are put in front, so the cut removes the oldest. An upload whose record is cut
    // is no longer known to wasUploaded(), and syncAllBackups() may send that archive again.
    if (m_syncHistory.size() > maxHistoryRecords)
        m_syncHistory.resize(maxHistoryRecords);
    emit syncHistoryChanged();
    saveSyncHistory();
}

bool CloudSyncManager::wasUploaded(const QUuid& backupRecordId, CloudProvider provider) const
{
    // A failed attempt does not count, so the next syncAllBackups() tries the archive again.
    for (const CloudSyncRecord& r : m_syncHistory)
        if (r.success && r.provider == provider && r.backupRecordId == backupRecordId)
            return true;
    return false;
}

// ---- published state

void CloudSyncManager::setSyncStatus(CloudSyncStatus status)
{
    // An unchanged value emits nothing, here and in the setters below that make the same test. The
    // new value is stored before the signal, so a listener that asks the manager sees it.
    if (m_syncStatus == status)
        return;
    m_syncStatus = status;
    emit syncStatusChanged(status);
}

void CloudSyncManager::setIsSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void CloudSyncManager::setSyncProgress(float progress)
{
    if (m_syncProgress == progress)
        return;
    m_syncProgress = progress;
    emit syncProgressChanged(progress);
}

void CloudSyncManager::setCurrentSyncFile(const QString& name)
{
    if (m_currentSyncFile == name)
        return;
    m_currentSyncFile = name;
    emit currentSyncFileChanged(name);
}

void CloudSyncManager::setLastSyncDate(const std::optional<QDateTime>& date)
{
    // Signals without comparing, so listeners hear of each successful upload.
    m_lastSyncDate = date;
    emit lastSyncDateChanged();
}

void CloudSyncManager::setErrorMessage(const std::optional<QString>& message)
{
    // No message and an empty message count as different, while clearing a message that is already
    // absent stays silent.
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void CloudSyncManager::setSyncMessage(const std::optional<QString>& message)
{
    if (m_syncMessage == message)
        return;
    m_syncMessage = message;
    emit syncMessageChanged();
}

} // namespace wisp
