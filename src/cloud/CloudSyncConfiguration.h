#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include "util/ReferenceDate.h"

#include <optional>

namespace wisp {

class JsonKeyReader;

// The cloud drive archives are copied to. Stored everywhere as its raw value
// ("iCloud", "Dropbox", "GoogleDrive", "OneDrive", "Custom"), which is also the
// key of the drive's parked tokens in CloudSyncConfiguration::storedCredentials.
enum class CloudProvider { iCloud, dropbox, googleDrive, oneDrive, custom };

QList<CloudProvider> allCloudProviders();
QString rawValue(CloudProvider provider);
// Empty for a string that names no provider.
std::optional<CloudProvider> cloudProviderFromRawValue(const QString& raw);
// Reads a stored provider from `key`; an unknown one fails the read with
// "unknown provider "<raw value>"".
void readCloudProvider(JsonKeyReader& reader, const char* key, CloudProvider& provider);
// "iCloud Drive", "Dropbox", "Google Drive", "OneDrive", or the localised
// "cloud_provider_custom".
QString displayName(CloudProvider provider);
// Icon name of the provider ("icloud", "shippingbox", "globe", "cloud",
// "externaldrive"); the views map it to their own icons.
QString iconName(CloudProvider provider);

// What the sync engine is doing. `paused` is for display only.
enum class CloudSyncStatus { notConfigured, configured, syncing, synced, error, paused };

QList<CloudSyncStatus> allCloudSyncStatuses();
QString rawValue(CloudSyncStatus status);
std::optional<CloudSyncStatus> cloudSyncStatusFromRawValue(const QString& raw);
// The localised text of "cloud_sync_<state>".
QString displayName(CloudSyncStatus status);

// The tokens kept for one drive.
struct CloudProviderCredentials {
    QString accessToken;
    QString refreshToken;
    std::optional<QDateTime> tokenExpiry;

    // Both tokens empty and no expiry.
    bool isEmpty() const;
    bool operator==(const CloudProviderCredentials& other) const = default;

    QJsonObject toJson() const;
    // Strict: "accessToken" and "refreshToken" must be strings; "tokenExpiry"
    // may be absent or null, else a number.
    static std::optional<CloudProviderCredentials> fromJson(const QJsonValue& value, QString* error = nullptr);
};

// The cloud settings, stored as JSON data under the settings key
// "CloudSyncConfiguration". Dates are numbers of seconds since
// 2001-01-01T00:00:00Z. The settings file is owner-only, as it holds tokens.
struct CloudSyncConfiguration {
    static constexpr const char* settingsKey = "CloudSyncConfiguration";

    bool isEnabled = false;
    CloudProvider provider = CloudProvider::iCloud;
    QString customProviderName;
    QString customProviderURL;
    QString syncFolder = QStringLiteral("WispBackup");
    bool autoSync = true;
    bool syncOnBackup = true;
    double syncInterval = 3600.0; // seconds
    qint64 maxRetries = 3;       // kept and edited only
    double retryDelay = 30.0;    // seconds; kept and edited only
    // The tokens of the current `provider`.
    QString accessToken;
    QString refreshToken;
    std::optional<QDateTime> tokenExpiry;
    // Tokens parked per provider (key: the provider's raw value), so switching
    // back to a drive restores its sign-in.
    QMap<QString, CloudProviderCredentials> storedCredentials;
    bool syncDeletedFiles = true; // kept and edited only
    bool preserveFolderStructure = true;

    bool operator==(const CloudSyncConfiguration& other) const = default;

    // The top-level token triple.
    CloudProviderCredentials currentCredentials() const;
    void setCurrentCredentials(const CloudProviderCredentials& credentials);
    // The entry parked for a provider, if any.
    std::optional<CloudProviderCredentials> storedCredentialsFor(CloudProvider provider) const;

    // Sets the provider's parked entry; absent or empty credentials remove it.
    void setCredentials(const std::optional<CloudProviderCredentials>& credentials, CloudProvider provider);
    // Copies the provider's parked entry to the top-level triple; false (and
    // nothing changed) when none is parked.
    bool applyStoredCredentials(CloudProvider provider);
    // Settings written by older versions keep the tokens at the top level only:
    // park them for the provider when it has no entry, then let the parked
    // entry win over the top-level triple.
    void migrateLegacyCredentials();

    QByteArray toJson() const;
    // Strict decoding: every key but "tokenExpiry" must be present with the
    // right type; an unknown provider fails the whole decode. No migration is
    // applied here.
    static std::optional<CloudSyncConfiguration> fromJson(const QByteArray& data, QString* error = nullptr);
};

} // namespace wisp
