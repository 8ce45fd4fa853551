/*
 * Converts the cloud settings, their tokens and the provider and status enums to stored text and
 * back. Two constant tables tie the enum values to their raw strings and serve the lookups in both
 * directions, so a new value needs a row there. Decoding goes through a JsonKeyReader, whose
 * result() at the end decides whether the filled struct is handed out. The tokens of the current
 * drive live in two places, the top-level triple and the parked map, and the credential methods
 * copy between them. Migration is a separate step that the caller runs after decoding.
 */
#include "cloud/CloudSyncConfiguration.h"

#include "store/LanguageManager.h"
#include "util/JsonKeyReader.h"
#include "util/JsonValues.h"
#include "util/RawValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace wisp {

namespace {

// The row of `rows` whose `field` is `value` (the first row if none is).
template <typename Row, std::size_t N, typename T>
const Row& rowWith(const Row (&rows)[N], T Row::*field, T value)
{
    for (const Row& r : rows)
        if (r.*field == value)
            return r;
    // The fallback keeps the returned reference valid: a provider without a row would read as
    // iCloud, a status without one as notConfigured.
    return rows[0];
}

// The `field` of every row, in table order.
template <typename Row, std::size_t N, typename T>
QList<T> column(const Row (&rows)[N], T Row::*field)
{
    QList<T> list;
    for (const Row& r : rows)
        list.append(r.*field);
    return list;
}

struct ProviderRow {
    CloudProvider provider;
    // Written to the settings and used as the key of the parked tokens, so changing one makes
    // stored settings that name the old text fail to decode.
    const char* raw;
    const char* name; // empty: localised
    const char* icon;
};

// Rows are found by their provider field, not by position. The order matters just for
// allCloudProviders() and for the first row, which is the fallback of rowWith().
const ProviderRow kProviders[] = {
    {CloudProvider::iCloud, "iCloud", "iCloud Drive", "icloud"},
    {CloudProvider::dropbox, "Dropbox", "Dropbox", "shippingbox"},
    {CloudProvider::googleDrive, "GoogleDrive", "Google Drive", "globe"},
    {CloudProvider::oneDrive, "OneDrive", "OneDrive", "cloud"},
    {CloudProvider::custom, "Custom", "", "externaldrive"},
};

const ProviderRow& row(CloudProvider p)
{
    return rowWith(kProviders, &ProviderRow::provider, p);
}

struct StatusRow {
    CloudSyncStatus status;
    const char* raw;
};

const StatusRow kStatuses[] = {
    {CloudSyncStatus::notConfigured, "notConfigured"}, {CloudSyncStatus::configured, "configured"},
    {CloudSyncStatus::syncing, "syncing"},             {CloudSyncStatus::synced, "synced"},
    {CloudSyncStatus::error, "error"},                 {CloudSyncStatus::paused, "paused"},
};

// The largest whole number a double holds exactly (2^53): the range of the
// settings' integers.
constexpr long double kExactInteger = 9007199254740992.0L;

// A date as seconds since 2001-01-01; absent or null: none.
void readReferenceDate(JsonKeyReader& r, const char* key, std::optional<QDateTime>& date)
{
    // A missing date leaves `date` as it was. A present value has to be a finite number: 86400
    // gives 2001-01-02T00:00:00Z, while a text fails the read.
    if (const auto v = r.optionalValue(key)) {
        if (v->isDouble() && std::isfinite(v->toDouble()))
            date = dateFromReferenceSeconds(v->toDouble());
        else
            r.fail(key, "a date");
    }
}

} // namespace

// ---- CloudProvider

QList<CloudProvider> allCloudProviders()
{
    return column(kProviders, &ProviderRow::provider);
}

QString rawValue(CloudProvider provider)
{
    return QString::fromLatin1(row(provider).raw);
}

std::optional<CloudProvider> cloudProviderFromRawValue(const QString& raw)
{
    return fromRawValue(raw, allCloudProviders());
}

void readCloudProvider(JsonKeyReader& reader, const char* key, CloudProvider& provider)
{
    // `provider` is assigned only once the text has matched a known raw value; in the other cases
    // it keeps the value it came with.
    if (const auto raw = reader.string(key)) {
        if (const auto p = cloudProviderFromRawValue(*raw))
            provider = *p;
        else
            reader.failWith(key, QStringLiteral("unknown provider \"%1\"").arg(*raw));
    }
}

QString displayName(CloudProvider provider)
{
    // The custom row has an empty name, so it has to be caught before the table lookup or the
    // label would be blank.
    if (provider == CloudProvider::custom)
        return localized(QStringLiteral("cloud_provider_custom"));
    return QString::fromLatin1(row(provider).name);
}

QString iconName(CloudProvider provider)
{
    return QString::fromLatin1(row(provider).icon);
}

// ---- CloudSyncStatus

QList<CloudSyncStatus> allCloudSyncStatuses()
{
    return column(kStatuses, &StatusRow::status);
}

QString rawValue(CloudSyncStatus status)
{
    return QString::fromLatin1(rowWith(kStatuses, &StatusRow::status, status).raw);
}

std::optional<CloudSyncStatus> cloudSyncStatusFromRawValue(const QString& raw)
{
    return fromRawValue(raw, allCloudSyncStatuses());
}

QString displayName(CloudSyncStatus status)
{
    // Indexed by the enum's number, unlike the tables above, so the keys must stay in the order of
    // the enum's declaration: syncing is 2 and picks "cloud_sync_syncing". A new status needs its
    // key at the same position.
    static const char* const keys[] = {"cloud_sync_not_configured", "cloud_sync_configured", "cloud_sync_syncing",
                                       "cloud_sync_synced",         "cloud_sync_error",      "cloud_sync_paused"};
    return localized(QString::fromLatin1(keys[static_cast<int>(status)]));
}

// ---- CloudProviderCredentials

bool CloudProviderCredentials::isEmpty() const
{
    // An expiry on its own counts as content, so setCredentials() parks such credentials instead
    // of removing the entry.
    return accessToken.isEmpty() && refreshToken.isEmpty() && !tokenExpiry.has_value();
}

QJsonObject CloudProviderCredentials::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("accessToken"), accessToken);
    o.insert(QStringLiteral("refreshToken"), refreshToken);
    // Without an expiry the key is left out, which readReferenceDate() reads back as no date.
    if (tokenExpiry)
        o.insert(QStringLiteral("tokenExpiry"), referenceDateSeconds(*tokenExpiry));
    return o;
}

std::optional<CloudProviderCredentials> CloudProviderCredentials::fromJson(const QJsonValue& value, QString* error)
{
    // Callers may pass no error string, so the pointer is tested before it is written.
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("credentials are not an object");
        return std::nullopt;
    }
    JsonKeyReader r(value.toObject(), JsonKeyReader::Mode::Strict, JsonKeyReader::recordWording);
    CloudProviderCredentials c;
    r.readString("accessToken", c.accessToken);
    r.readString("refreshToken", c.refreshToken);
    readReferenceDate(r, "tokenExpiry", c.tokenExpiry);
    return r.result(std::move(c), error);
}

// ---- CloudSyncConfiguration

CloudProviderCredentials CloudSyncConfiguration::currentCredentials() const
{
    // Filled by position, so the order must match the members of CloudProviderCredentials; both
    // tokens are strings, and swapping them would still compile.
    return {accessToken, refreshToken, tokenExpiry};
}

void CloudSyncConfiguration::setCurrentCredentials(const CloudProviderCredentials& credentials)
{
    accessToken = credentials.accessToken;
    refreshToken = credentials.refreshToken;
    tokenExpiry = credentials.tokenExpiry;
}

std::optional<CloudProviderCredentials> CloudSyncConfiguration::storedCredentialsFor(CloudProvider p) const
{
    const auto it = storedCredentials.constFind(rawValue(p));
    if (it == storedCredentials.constEnd())
        return std::nullopt;
    return it.value();
}

void CloudSyncConfiguration::setCredentials(const std::optional<CloudProviderCredentials>& credentials,
                                            CloudProvider p)
{
    if (credentials && !credentials->isEmpty())
        storedCredentials.insert(rawValue(p), *credentials);
    else
        storedCredentials.remove(rawValue(p));
}

bool CloudSyncConfiguration::applyStoredCredentials(CloudProvider p)
{
    const auto stored = storedCredentialsFor(p);
    if (!stored)
        return false;
    setCurrentCredentials(*stored);
    return true;
}

void CloudSyncConfiguration::migrateLegacyCredentials()
{
    // Parking has to come before applying. With the triple at A and no entry, A is parked and
    // stays current; with the triple at A and an entry B, the entry is left alone and B replaces
    // A. With neither, both steps change nothing.
    if (!storedCredentialsFor(provider) && !currentCredentials().isEmpty())
        setCredentials(currentCredentials(), provider);
    applyStoredCredentials(provider);
}

QByteArray CloudSyncConfiguration::toJson() const
{
    // Keys are written even when their value is empty or a default, because the strict fromJson()
    // rejects settings that lack one. The expiry is the one exception.
    QJsonObject o;
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("provider"), rawValue(provider));
    o.insert(QStringLiteral("customProviderName"), customProviderName);
    o.insert(QStringLiteral("customProviderURL"), customProviderURL);
    o.insert(QStringLiteral("syncFolder"), syncFolder);
    o.insert(QStringLiteral("autoSync"), autoSync);
    o.insert(QStringLiteral("syncOnBackup"), syncOnBackup);
    o.insert(QStringLiteral("syncInterval"), syncInterval);
    o.insert(QStringLiteral("maxRetries"), maxRetries);
    o.insert(QStringLiteral("retryDelay"), retryDelay);
    o.insert(QStringLiteral("accessToken"), accessToken);
    o.insert(QStringLiteral("refreshToken"), refreshToken);
    if (tokenExpiry)
        o.insert(QStringLiteral("tokenExpiry"), referenceDateSeconds(*tokenExpiry));
    // One object per parked drive under its raw value. With no entries an empty object is still
    // written, since the key is required on reading.
    QJsonObject stored;
    for (auto it = storedCredentials.constBegin(); it != storedCredentials.constEnd(); ++it)
        stored.insert(it.key(), it.value().toJson());
    o.insert(QStringLiteral("storedCredentials"), stored);
    o.insert(QStringLiteral("syncDeletedFiles"), syncDeletedFiles);
    o.insert(QStringLiteral("preserveFolderStructure"), preserveFolderStructure);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<CloudSyncConfiguration> CloudSyncConfiguration::fromJson(const QByteArray& data, QString* error)
{
    const auto object = parseJsonObject(data, error, QStringLiteral("the settings are not a JSON object"));
    if (!object)
        return std::nullopt;
    JsonKeyReader r(*object, JsonKeyReader::Mode::Strict, JsonKeyReader::recordWording);
    CloudSyncConfiguration c;
    r.readBool("isEnabled", c.isEnabled);
    readCloudProvider(r, "provider", c.provider);
    r.readString("customProviderName", c.customProviderName);
    r.readString("customProviderURL", c.customProviderURL);
    r.readString("syncFolder", c.syncFolder);
    r.readBool("autoSync", c.autoSync);
    r.readBool("syncOnBackup", c.syncOnBackup);
    r.readDouble("syncInterval", c.syncInterval);
    // The bounds of 2^53 either way lie well inside qint64, so the cast neither overflows nor
    // rounds.
    if (const auto n = r.wholeNumber("maxRetries", -kExactInteger, kExactInteger, "an integer", "a number"))
        c.maxRetries = static_cast<qint64>(*n);
    r.readDouble("retryDelay", c.retryDelay);
    r.readString("accessToken", c.accessToken);
    r.readString("refreshToken", c.refreshToken);
    readReferenceDate(r, "tokenExpiry", c.tokenExpiry);
    if (const auto stored = r.value("storedCredentials", "an object")) {
        if (!stored->isObject())
            r.fail("storedCredentials", "an object");
        // For a value that is not an object this yields an empty object, so the loop below does
        // nothing after the failure has been noted.
        const QJsonObject so = stored->toObject();
        // Stops at the first bad entry, and does not start at all if an earlier key has already
        // failed. The keys are not checked against the known providers: an entry under another
        // name is kept and written back by toJson().
        for (auto it = so.constBegin(); it != so.constEnd() && !r.failed(); ++it) {
            // Receives the reason from the inner decode, which is then put behind the drive's key.
            // A number stored under "Dropbox" reports: storedCredentials "Dropbox": credentials
            // are not an object.
            QString why;
            if (const auto creds = CloudProviderCredentials::fromJson(it.value(), &why))
                c.storedCredentials.insert(it.key(), *creds);
            else
                r.failWith("storedCredentials", QStringLiteral("storedCredentials \"%1\": %2").arg(it.key(), why));
        }
    }
    r.readBool("syncDeletedFiles", c.syncDeletedFiles);
    r.readBool("preserveFolderStructure", c.preserveFolderStructure);
    return r.result(std::move(c), error);
}

} // namespace wisp
