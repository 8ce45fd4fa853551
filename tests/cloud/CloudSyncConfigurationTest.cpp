// label: cloud
#include "cloud/CloudSyncConfiguration.h"
#include "cloud/SyncHistoryFile.h"
#include "store/LanguageManager.h"

#include "support/CloudSyncPrinters.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// Checks the cloud sync settings and the sync records, in memory and as JSON.
// sampleConfiguration() fills the settings with values that a round trip must return unchanged;
// objectOf() and bytesOf() let a test take that JSON apart, alter a key and decode it again.
// Settings write dates as numbers and records write them as ISO text, so the two are tested apart.
// Decoding is all or nothing: a missing or mistyped required value refuses the whole settings
// object, and one bad record refuses the whole history.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The fractions 900.5, 12.25 and 250 ms are exact in binary, so the round trip can be compared
// with plain equality. The top-level tokens equal the GoogleDrive entry, as for a selected
// provider, and the Dropbox entry has no expiry, to cover the case where that key is left out.
CloudSyncConfiguration sampleConfiguration()
{
    CloudSyncConfiguration c;
    c.isEnabled = true;
    c.provider = CloudProvider::googleDrive;
    c.customProviderName = "Box";
    c.customProviderURL = "https://box.example";
    c.syncFolder = "Backups";
    c.autoSync = false;
    c.syncOnBackup = false;
    c.syncInterval = 900.5;
    c.maxRetries = 7;
    c.retryDelay = 12.25;
    c.accessToken = "g-access";
    c.refreshToken = "g-refresh";
    c.tokenExpiry = utc(2030, 5, 1, 12, 30, 15).addMSecs(250);
    c.storedCredentials.insert("GoogleDrive", {"g-access", "g-refresh", c.tokenExpiry});
    c.storedCredentials.insert("Dropbox", {"d-access", "", std::nullopt});
    c.syncDeletedFiles = false;
    c.preserveFolderStructure = false;
    return c;
}

// Text that does not hold a JSON object gives an empty object here, not an error, so a test would
// see it as missing keys.
QJsonObject objectOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray bytesOf(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

} // namespace

TEST(CloudSyncConfiguration, ProviderAndStatusValues)
{
    // The lists run in the order of allCloudProviders(), so index i means the same provider in
    // each. The last display name is blank because it depends on the language and is checked after
    // the loop.
    const QStringList raws{"iCloud", "Dropbox", "GoogleDrive", "OneDrive", "Custom"};
    const QStringList names{"iCloud Drive", "Dropbox", "Google Drive", "OneDrive", ""};
    const QStringList icons{"icloud", "shippingbox", "globe", "cloud", "externaldrive"};
    ASSERT_EQ(allCloudProviders().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const CloudProvider p = allCloudProviders().at(i);
        EXPECT_EQ(rawValue(p), raws[i]);
        EXPECT_EQ(cloudProviderFromRawValue(raws[i]), p);
        EXPECT_EQ(iconName(p), icons[i]);
        if (p != CloudProvider::custom) {
            EXPECT_EQ(displayName(p), names[i]);
        }
    }
    EXPECT_EQ(displayName(CloudProvider::custom), localized("cloud_provider_custom"));
    // Shows that a text was found for the key, which the line above could not tell if both sides
    // were just the key.
    EXPECT_NE(displayName(CloudProvider::custom), "cloud_provider_custom");
    // The lookup is case-sensitive: icloud is the icon name, iCloud the stored value.
    EXPECT_FALSE(cloudProviderFromRawValue("icloud").has_value());

    const QStringList statuses{"notConfigured", "configured", "syncing", "synced", "error", "paused"};
    ASSERT_EQ(allCloudSyncStatuses().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rawValue(allCloudSyncStatuses().at(i)), statuses[i]);
        EXPECT_EQ(cloudSyncStatusFromRawValue(statuses[i]), allCloudSyncStatuses().at(i));
    }
    EXPECT_EQ(displayName(CloudSyncStatus::notConfigured), localized("cloud_sync_not_configured"));
    EXPECT_NE(displayName(CloudSyncStatus::paused), "cloud_sync_paused");
}

TEST(CloudSyncConfiguration, CredentialsEmptinessAndParking)
{
    EXPECT_TRUE(CloudProviderCredentials{}.isEmpty());
    // An expiry alone is enough to make credentials count as present.
    EXPECT_FALSE((CloudProviderCredentials{"", "", utc(2030, 1, 1)}.isEmpty()));
    EXPECT_FALSE((CloudProviderCredentials{"", "r", std::nullopt}.isEmpty()));

    CloudSyncConfiguration c;
    c.storedCredentials.insert("Dropbox", {"a", "b", std::nullopt});
    c.storedCredentials.insert("OneDrive", {"o", "p", std::nullopt});
    // nullopt and empty credentials both remove the entry, and OneDrive's entry stays. Dropbox is
    // put back in between so that the second call has something to remove.
    c.setCredentials(std::nullopt, CloudProvider::dropbox);
    EXPECT_FALSE(c.storedCredentials.contains("Dropbox"));
    c.storedCredentials.insert("Dropbox", {"a", "b", std::nullopt});
    c.setCredentials(CloudProviderCredentials{}, CloudProvider::dropbox);
    EXPECT_FALSE(c.storedCredentials.contains("Dropbox"));
    EXPECT_TRUE(c.storedCredentials.contains("OneDrive"));
    c.setCredentials(std::nullopt, CloudProvider::googleDrive); // nothing to remove
    EXPECT_EQ(c.storedCredentials.size(), 1);

    c.accessToken = "keep";
    c.refreshToken = "these";
    // Dropbox has no entry left, so the call returns false and must leave the current tokens as
    // they are instead of clearing them.
    EXPECT_FALSE(c.applyStoredCredentials(CloudProvider::dropbox));
    EXPECT_EQ(c.accessToken, "keep");
    EXPECT_EQ(c.refreshToken, "these");
    EXPECT_TRUE(c.applyStoredCredentials(CloudProvider::oneDrive));
    EXPECT_EQ(c.currentCredentials(), (CloudProviderCredentials{"o", "p", std::nullopt}));
}

TEST(CloudSyncConfiguration, SettingsRoundTripWithReferenceDates)
{
    const CloudSyncConfiguration c = sampleConfiguration();
    const QByteArray json = c.toJson();
    const auto back = CloudSyncConfiguration::fromJson(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c);

    const QJsonObject o = objectOf(json);
    // One key per setting, sixteen with tokenExpiry; settings without an expiry have one fewer.
    EXPECT_EQ(o.size(), 16);
    EXPECT_EQ(o["provider"].toString(), "GoogleDrive");
    // Seconds since 2001-01-01 as a number.
    EXPECT_DOUBLE_EQ(o["tokenExpiry"].toDouble(), referenceDateSeconds(*c.tokenExpiry));
    // One day after the reference date: 24 x 60 x 60 = 86400.
    EXPECT_DOUBLE_EQ(referenceDateSeconds(utc(2001, 1, 2)), 86400.0);
    const QJsonObject dropbox = o["storedCredentials"].toObject()["Dropbox"].toObject();
    EXPECT_EQ(dropbox.keys(), (QStringList{"accessToken", "refreshToken"})); // no expiry key when absent

    // Defaults: no top-level expiry key either.
    const QJsonObject defaults = objectOf(CloudSyncConfiguration{}.toJson());
    EXPECT_FALSE(defaults.contains("tokenExpiry"));
    EXPECT_EQ(defaults["syncFolder"].toString(), "WispBackup");
    EXPECT_EQ(defaults["provider"].toString(), "iCloud");
    EXPECT_EQ(defaults["syncInterval"].toDouble(), 3600.0);
    EXPECT_EQ(*CloudSyncConfiguration::fromJson(CloudSyncConfiguration{}.toJson()), CloudSyncConfiguration{});
}

TEST(CloudSyncConfiguration, StrictDecodingRefusesPartialOrMistypedSettings)
{
    const QJsonObject good = objectOf(sampleConfiguration().toJson());

    // Every key but tokenExpiry is required.
    for (const QString& key : good.keys()) {
        // Each round removes one key from a fresh copy, so exactly one thing is wrong when
        // decoding is refused.
        QJsonObject o = good;
        o.remove(key);
        const auto decoded = CloudSyncConfiguration::fromJson(bytesOf(o));
        if (key == "tokenExpiry")
            EXPECT_TRUE(decoded.has_value());
        else
            EXPECT_FALSE(decoded.has_value()) << "decoded without " << key.toStdString();
    }

    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool decodes;
    };
    // JSON has one number type, so 3.0 passes as an integer and 1800 as a double, while 3.5 does
    // not fit maxRetries. A Boolean must be a JSON Boolean: neither 1 nor the text "true" is
    // converted. A null expiry counts as absent, and an unknown key is ignored.
    const std::vector<Case> cases{
        {"provider unknown", [](QJsonObject& o) { o["provider"] = "Box"; }, false},
        {"provider wrong case", [](QJsonObject& o) { o["provider"] = "dropbox"; }, false},
        {"Boolean as string", [](QJsonObject& o) { o["isEnabled"] = "true"; }, false},
        {"Boolean as number", [](QJsonObject& o) { o["autoSync"] = 1; }, false},
        {"integer with a fraction", [](QJsonObject& o) { o["maxRetries"] = 3.5; }, false},
        {"integer written as 3.0", [](QJsonObject& o) { o["maxRetries"] = 3.0; }, true},
        {"double given as integer", [](QJsonObject& o) { o["syncInterval"] = 1800; }, true},
        {"interval as string", [](QJsonObject& o) { o["syncInterval"] = "3600"; }, false},
        {"expiry null", [](QJsonObject& o) { o["tokenExpiry"] = QJsonValue::Null; }, true},
        {"expiry as text", [](QJsonObject& o) { o["tokenExpiry"] = "2030-01-01"; }, false},
        {"stored credentials not an object", [](QJsonObject& o) { o["storedCredentials"] = QJsonArray(); }, false},
        {"stored entry without refreshToken",
         [](QJsonObject& o) {
             // toObject() returns a copy, so the changed entries have to be assigned back to o.
             QJsonObject s = o["storedCredentials"].toObject();
             s["OneDrive"] = QJsonObject{{"accessToken", "x"}};
             o["storedCredentials"] = s;
         },
         false},
        {"stored entry with null expiry",
         [](QJsonObject& o) {
             QJsonObject s = o["storedCredentials"].toObject();
             s["OneDrive"] = QJsonObject{{"accessToken", "x"}, {"refreshToken", "y"}, {"tokenExpiry", QJsonValue::Null}};
             o["storedCredentials"] = s;
         },
         true},
        {"unknown extra key", [](QJsonObject& o) { o["future"] = 1; }, true},
    };
    for (const Case& c : cases) {
        QJsonObject o = good;
        c.change(o);
        EXPECT_EQ(CloudSyncConfiguration::fromJson(bytesOf(o)).has_value(), c.decodes) << c.what;
    }
    EXPECT_FALSE(CloudSyncConfiguration::fromJson("not json").has_value());
    EXPECT_FALSE(CloudSyncConfiguration::fromJson("[]").has_value());
}

TEST(CloudSyncConfiguration, LegacyTokensAreParkedAndParkedEntryWins)
{
    // Top-level tokens without an entry: the entry is made from them.
    CloudSyncConfiguration legacy;
    // Migration files the tokens under the selected provider, so this decides which entry is made.
    legacy.provider = CloudProvider::dropbox;
    legacy.accessToken = "old-a";
    legacy.refreshToken = "old-r";
    legacy.migrateLegacyCredentials();
    EXPECT_EQ(legacy.storedCredentialsFor(CloudProvider::dropbox), (CloudProviderCredentials{"old-a", "old-r", {}}));
    EXPECT_EQ(legacy.accessToken, "old-a");

    // An entry exists: it replaces the top-level tokens.
    CloudSyncConfiguration both = legacy;
    // The expiry must come along with the tokens, although the top level had none.
    both.storedCredentials["Dropbox"] = {"new-a", "new-r", utc(2031, 1, 1)};
    both.migrateLegacyCredentials();
    EXPECT_EQ(both.currentCredentials(), (CloudProviderCredentials{"new-a", "new-r", utc(2031, 1, 1)}));

    // No tokens anywhere: nothing is parked.
    CloudSyncConfiguration empty;
    empty.migrateLegacyCredentials();
    EXPECT_TRUE(empty.storedCredentials.isEmpty());
}

TEST(CloudSyncConfiguration, SyncRecordsUseIsoDatesAndFailTheWholeHistoryWhenOneIsBad)
{
    CloudSyncRecord r;
    r.id = QUuid::createUuid();
    r.backupRecordId = QUuid::createUuid();
    r.projectName = "Web App";
    r.localPath = "/home/u/Backups/a.zip";
    r.cloudPath = "WispBackup/Web App/a.zip";
    r.syncTimestamp = utc(2025, 3, 4, 5, 6, 7);
    // Too large for a 32-bit integer yet exact as a JSON double, so it shows that the size is not
    // cut on the way.
    r.fileSize = 5'000'000'000LL;
    r.success = true;
    r.provider = CloudProvider::oneDrive;

    const QJsonObject o = r.toJson();
    EXPECT_EQ(o["syncTimestamp"].toString(), "2025-03-04T05:06:07Z");
    EXPECT_EQ(o["provider"].toString(), "OneDrive");
    EXPECT_FALSE(o.contains("errorMessage"));
    // The id is written in capitals and without braces, while toString() gives lower case.
    EXPECT_EQ(o["id"].toString(), r.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(CloudSyncRecord::fromJson(o), r);

    // A time in another zone is the same instant.
    QJsonObject offset = o;
    // 07:06:07 at two hours ahead of UTC is 05:06:07 UTC, the time in r.
    offset["syncTimestamp"] = "2025-03-04T07:06:07+02:00";
    EXPECT_EQ(CloudSyncRecord::fromJson(offset)->syncTimestamp, r.syncTimestamp);
    QJsonObject noZone = o;
    // Without a zone the text does not fix an instant, and the record is refused instead of being
    // read as local time.
    noZone["syncTimestamp"] = "2025-03-04T05:06:07";
    EXPECT_FALSE(CloudSyncRecord::fromJson(noZone).has_value());

    CloudSyncRecord failed = r;
    failed.success = false;
    // An empty cloudPath is still written and reads back, unlike a missing key, which makes noPath
    // below invalid.
    failed.cloudPath.clear();
    failed.errorMessage = "Upload failed";
    EXPECT_EQ(CloudSyncRecord::fromJson(failed.toJson()), failed);

    QJsonObject noPath = o;
    noPath.remove("cloudPath");
    const QByteArray history = QJsonDocument(QJsonArray{o, noPath}).toJson();
    QString why;
    EXPECT_FALSE(SyncHistoryFile::decode(history, &why).has_value());
    EXPECT_TRUE(why.contains("cloudPath")) << why.toStdString();
    // The same record twice is accepted; decoding does not drop duplicates.
    EXPECT_EQ(SyncHistoryFile::decode(QJsonDocument(QJsonArray{o, o}).toJson())->size(), 2);
}
