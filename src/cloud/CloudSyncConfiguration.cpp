#include "cloud/CloudSyncConfiguration.h"

#include "store/LanguageManager.h"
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
    const char* raw;
    const char* name; // empty: localised
    const char* icon;
};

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

// Strict readers: each fails (with a message naming the key) when the key is
// missing or holds another JSON type.
class StrictReader {
public:
    explicit StrictReader(const QJsonObject& object) : m_object(object) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    QJsonValue require(const QString& key)
    {
        if (failed())
            return {};
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd()) {
            m_error = QStringLiteral("missing key \"%1\"").arg(key);
            return {};
        }
        return it.value();
    }
    void mismatch(const QString& key, const char* expected)
    {
        if (!failed())
            m_error = QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected));
    }
    bool boolean(const QString& key)
    {
        const QJsonValue v = require(key);
        if (failed())
            return false;
        if (!v.isBool())
            mismatch(key, "a Boolean");
        return v.toBool();
    }
    QString string(const QString& key)
    {
        const QJsonValue v = require(key);
        if (failed())
            return {};
        if (!v.isString())
            mismatch(key, "a string");
        return v.toString();
    }
    double number(const QString& key)
    {
        const QJsonValue v = require(key);
        if (failed())
            return 0;
        if (!v.isDouble())
            mismatch(key, "a number");
        return v.toDouble();
    }
    qint64 integer(const QString& key)
    {
        const double d = number(key);
        if (failed())
            return 0;
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.007199254740992e15) {
            mismatch(key, "an integer");
            return 0;
        }
        return static_cast<qint64>(d);
    }
    // Absent or null: no date.
    std::optional<QDateTime> referenceDateOrNull(const QString& key)
    {
        if (failed())
            return std::nullopt;
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble() || !std::isfinite(v.toDouble())) {
            mismatch(key, "a date");
            return std::nullopt;
        }
        return dateFromReferenceSeconds(v.toDouble());
    }
    QDateTime isoDate(const QString& key)
    {
        const QString text = string(key);
        if (failed())
            return {};
        // Date, time to the second (fractions tolerated) and a zone designator.
        const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
        if (!d.isValid() || !text.contains(QLatin1Char('T')) || d.timeSpec() == Qt::LocalTime) {
            mismatch(key, "an ISO 8601 date with a time zone");
            return {};
        }
        return d.toUTC();
    }
    // A provider's raw value.
    CloudProvider provider(const QString& key)
    {
        const QString raw = string(key);
        if (failed())
            return {};
        const auto p = cloudProviderFromRawValue(raw);
        if (!p)
            m_error = QStringLiteral("unknown provider \"%1\"").arg(raw);
        return p.value_or(CloudProvider{});
    }
    QUuid uuid(const QString& key)
    {
        const QString text = string(key);
        if (failed())
            return {};
        const QUuid id = QUuid::fromString(text);
        if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
            mismatch(key, "a UUID");
        return id;
    }

private:
    const QJsonObject& m_object;
    QString m_error;
};

QString isoText(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate); // "yyyy-MM-ddTHH:mm:ssZ"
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

QString displayName(CloudProvider provider)
{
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
    static const char* const keys[] = {"cloud_sync_not_configured", "cloud_sync_configured", "cloud_sync_syncing",
                                       "cloud_sync_synced",         "cloud_sync_error",      "cloud_sync_paused"};
    return localized(QString::fromLatin1(keys[static_cast<int>(status)]));
}

// ---- dates

// ---- CloudProviderCredentials

bool CloudProviderCredentials::isEmpty() const
{
    return accessToken.isEmpty() && refreshToken.isEmpty() && !tokenExpiry.has_value();
}

QJsonObject CloudProviderCredentials::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("accessToken"), accessToken);
    o.insert(QStringLiteral("refreshToken"), refreshToken);
    if (tokenExpiry)
        o.insert(QStringLiteral("tokenExpiry"), referenceDateSeconds(*tokenExpiry));
    return o;
}

std::optional<CloudProviderCredentials> CloudProviderCredentials::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("credentials are not an object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    StrictReader r(o);
    CloudProviderCredentials c;
    c.accessToken = r.string(QStringLiteral("accessToken"));
    c.refreshToken = r.string(QStringLiteral("refreshToken"));
    c.tokenExpiry = r.referenceDateOrNull(QStringLiteral("tokenExpiry"));
    if (r.failed()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return c;
}

// ---- CloudSyncConfiguration

CloudProviderCredentials CloudSyncConfiguration::currentCredentials() const
{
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
    if (!storedCredentialsFor(provider) && !currentCredentials().isEmpty())
        setCredentials(currentCredentials(), provider);
    applyStoredCredentials(provider);
}

QByteArray CloudSyncConfiguration::toJson() const
{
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
    auto fail = [&](const QString& why) -> std::optional<CloudSyncConfiguration> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString parseError;
    const auto object = parseJsonObject(data, &parseError, QStringLiteral("the settings are not a JSON object"));
    if (!object)
        return fail(parseError);
    const QJsonObject o = *object;
    StrictReader r(o);
    CloudSyncConfiguration c;
    c.isEnabled = r.boolean(QStringLiteral("isEnabled"));
    c.provider = r.provider(QStringLiteral("provider"));
    c.customProviderName = r.string(QStringLiteral("customProviderName"));
    c.customProviderURL = r.string(QStringLiteral("customProviderURL"));
    c.syncFolder = r.string(QStringLiteral("syncFolder"));
    c.autoSync = r.boolean(QStringLiteral("autoSync"));
    c.syncOnBackup = r.boolean(QStringLiteral("syncOnBackup"));
    c.syncInterval = r.number(QStringLiteral("syncInterval"));
    c.maxRetries = r.integer(QStringLiteral("maxRetries"));
    c.retryDelay = r.number(QStringLiteral("retryDelay"));
    c.accessToken = r.string(QStringLiteral("accessToken"));
    c.refreshToken = r.string(QStringLiteral("refreshToken"));
    c.tokenExpiry = r.referenceDateOrNull(QStringLiteral("tokenExpiry"));
    const QJsonValue stored = r.require(QStringLiteral("storedCredentials"));
    if (!r.failed()) {
        if (!stored.isObject())
            return fail(QStringLiteral("\"storedCredentials\" is not an object"));
        const QJsonObject so = stored.toObject();
        for (auto it = so.constBegin(); it != so.constEnd(); ++it) {
            QString why;
            const auto creds = CloudProviderCredentials::fromJson(it.value(), &why);
            if (!creds)
                return fail(QStringLiteral("storedCredentials \"%1\": %2").arg(it.key(), why));
            c.storedCredentials.insert(it.key(), *creds);
        }
    }
    c.syncDeletedFiles = r.boolean(QStringLiteral("syncDeletedFiles"));
    c.preserveFolderStructure = r.boolean(QStringLiteral("preserveFolderStructure"));
    if (r.failed())
        return fail(r.error());
    return c;
}

// ---- CloudSyncRecord

QJsonObject CloudSyncRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("backupRecordId"), uuidText(backupRecordId));
    o.insert(QStringLiteral("projectName"), projectName);
    o.insert(QStringLiteral("localPath"), localPath);
    o.insert(QStringLiteral("cloudPath"), cloudPath);
    o.insert(QStringLiteral("syncTimestamp"), isoText(syncTimestamp));
    o.insert(QStringLiteral("fileSize"), fileSize);
    o.insert(QStringLiteral("success"), success);
    if (errorMessage)
        o.insert(QStringLiteral("errorMessage"), *errorMessage);
    o.insert(QStringLiteral("provider"), rawValue(provider));
    return o;
}

std::optional<CloudSyncRecord> CloudSyncRecord::fromJson(const QJsonValue& value, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<CloudSyncRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("a sync record is not an object"));
    const QJsonObject o = value.toObject();
    StrictReader r(o);
    CloudSyncRecord rec;
    rec.id = r.uuid(QStringLiteral("id"));
    rec.backupRecordId = r.uuid(QStringLiteral("backupRecordId"));
    rec.projectName = r.string(QStringLiteral("projectName"));
    rec.localPath = r.string(QStringLiteral("localPath"));
    rec.cloudPath = r.string(QStringLiteral("cloudPath"));
    rec.syncTimestamp = r.isoDate(QStringLiteral("syncTimestamp"));
    rec.fileSize = r.integer(QStringLiteral("fileSize"));
    rec.success = r.boolean(QStringLiteral("success"));
    rec.provider = r.provider(QStringLiteral("provider"));
    if (r.failed())
        return fail(r.error());
    if (!readOptionalString(o, "errorMessage", rec.errorMessage))
        return fail(QStringLiteral("\"errorMessage\" is not a string"));
    return rec;
}

} // namespace wisp
