// label: engine
#include "util/JsonKeyReader.h"

#include "backup/BackupRecord.h"
#include "cloud/CloudSyncConfiguration.h"
#include "cloud/CloudSyncRecord.h"
#include "restore/RestoreRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace wisp;

namespace {

// The starting values differ from what the test JSON holds ("on" is true there, "tags" is a and
// b), so a field that was never written can be told from one that was read.
struct Fields {
    QString name = "initial";
    bool on = false;
    qint64 count = 7;
    QStringList tags{"kept"};
};

// Reads the same four keys in every mode: "name" is a number, "on" reads,
// "count" is null, "tags" reads.
Fields readAll(JsonKeyReader& r)
{
    // The order of these calls matters to the tests: "name" comes first, so its failure decides
    // whether the three later keys are read at all. Nothing here checks for failure between the
    // calls; the reader itself skips the rest in a mode that stops.
    Fields f;
    r.readString("name", f.name);
    r.readBool("on", f.on);
    r.readInt64("count", f.count);
    r.readStringList("tags", f.tags);
    return f;
}

} // namespace

// Runs the same four reads over one object in three modes, then sets Lenient and Strict apart with
// objects whose keys are null or absent. The first object cannot separate those two, since both
// stop at the wrongly typed "name".
TEST(JsonKeyReader, ModesDifferInWhatStopsTheReadAndWhatCountsAsMissing)
{
    const QJsonObject object =
        QJsonDocument::fromJson(R"({"name": 3, "on": true, "count": null, "tags": ["a", "b"]})").object();
    // Strict and Lenient stop at "name", so "on" stays false and "tags" stays "kept". Salvage
    // carries on: "on" becomes true, the null "count" joins the failed keys, and "tags" becomes a
    // and b.
    const struct {
        JsonKeyReader::Mode mode;
        bool on;
        QStringList tags;
        QStringList failedKeys;
    } cases[] = {
        {JsonKeyReader::Mode::Strict, false, {"kept"}, {"name"}},
        {JsonKeyReader::Mode::Salvage, true, {"a", "b"}, {"name", "count"}},
        {JsonKeyReader::Mode::Lenient, false, {"kept"}, {"name"}},
    };
    for (const auto& c : cases) {
        // A reader holds its error and failed keys across calls, so a new one is built for each
        // mode.
        JsonKeyReader r(object, c.mode);
        const Fields f = readAll(r);
        SCOPED_TRACE(int(c.mode));
        // In Salvage "count" fails as well, yet the error still speaks of "name": the first
        // failure sets the text, and later ones just add to the failed keys.
        EXPECT_EQ(r.error(), "The value of \"name\" is not a string.");
        EXPECT_EQ(f.name, "initial") << "a key that does not read keeps its field";
        EXPECT_EQ(f.on, c.on);
        // The value is 7 in all three modes for different reasons: Strict and Lenient never get as
        // far as "count", while Salvage reaches it and rejects the null.
        EXPECT_EQ(f.count, 7);
        EXPECT_EQ(f.tags, c.tags);
        EXPECT_EQ(r.failedKeys(), c.failedKeys);
    }

    // Lenient: absent and null keys are no failure at all.
    JsonKeyReader lenient(QJsonDocument::fromJson(R"({"on": true, "count": null})").object(),
                          JsonKeyReader::Mode::Lenient);
    const Fields f = readAll(lenient);
    EXPECT_FALSE(lenient.failed());
    EXPECT_TRUE(f.on);
    // An absent key is worded differently from a value of the wrong type, and Strict fails on it
    // where Lenient has just passed over "name" and "tags".
    JsonKeyReader strict(QJsonObject{}, JsonKeyReader::Mode::Strict);
    readAll(strict);
    EXPECT_EQ(strict.error(), "The key \"name\" is missing.");
}

// Probes the edge of the signed 64-bit range: 2^63 - 1 must read exactly, 2^63 and a fraction must
// fail. A read that went through a double would round the first up to 2^63 and lose it.
TEST(JsonKeyReader, WholeNumbersKeepTheirRange)
{
    const QJsonObject object =
        QJsonDocument::fromJson(R"({"big": 9223372036854775807, "over": 9223372036854775808, "half": 1.5})").object();
    // Salvage is needed so that the failure of "over" does not keep "half" from being tried; both
    // then appear in the failed keys, in reading order.
    JsonKeyReader r(object, JsonKeyReader::Mode::Salvage);
    qint64 big = 0, over = 0, half = 0;
    r.readInt64("big", big);
    r.readInt64("over", over);
    r.readInt64("half", half);
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    EXPECT_EQ(over, 0);
    EXPECT_EQ(half, 0);
    EXPECT_EQ(r.failedKeys(), QStringList({"over", "half"}));
    // The caller gives the bounds here, 0 to 2^64 - 1, so the 2^63 that readInt64 refused is
    // accepted. It also shows that a Salvage reader still returns values after earlier failures.
    EXPECT_EQ(r.wholeNumber("over", 0.0L, 18446744073709551615.0L), 9223372036854775808.0L)
        << "beyond the signed range, within the unsigned one";
}

namespace {

// A stored record or settings object, and what its reader says of it: empty
// when it reads, else the error.
struct StoredKind {
    // The cases find their kind by this text, so it must match the spelling used in their table.
    const char* name;
    // An object that reads without error. Cases change a copy of it, so an error they see comes
    // from the change.
    QJsonObject good;
    std::function<QString(const QJsonObject&)> readError;
};

// Adapts a record type whose static fromJson takes an object and an error pointer, with a result
// that tests true on success. Since empty text means success to the callers, a failing fromJson
// has to fill in the error.
template <typename Record>
std::function<QString(const QJsonObject&)> recordError()
{
    return [](const QJsonObject& o) {
        QString error;
        return Record::fromJson(o, &error) ? QString() : error;
    };
}

// The good objects leave out optional keys such as "errorMessage", which the cases add. Timestamps
// follow each form's own rule: ISO 8601 text for backup and sync records, a number for restore
// records.
QList<StoredKind> storedKinds()
{
    // Upper case without braces, a spelling all three record kinds accept. The cases vary it:
    // braces read in a sync record but fail in backup and restore records.
    const QString id = QStringLiteral("0F3C2A44-8E59-4C1B-9A51-1D2E3F405162");
    return {
        {"backup record",
         {{"id", id}, {"projectName", "App"}, {"sourcePath", "/src"}, {"backupPath", "/b/a.zip"},
          {"timestamp", "2025-03-14T09:26:53Z"}, {"fileSize", 12}, {"success", true}},
         recordError<BackupRecord>()},
        {"restore record",
         {{"id", id}, {"projectName", "App"}, {"sourcePath", "/src"}, {"restoredFromPath", "/b/a.zip"},
          {"timestamp", 86401.5}, {"success", true}},
         recordError<RestoreRecord>()},
        {"sync record",
         {{"id", id}, {"backupRecordId", id}, {"projectName", "App"}, {"localPath", "/b/a.zip"},
          {"cloudPath", "W/a.zip"}, {"syncTimestamp", "2025-03-04T05:06:07Z"}, {"fileSize", 12},
          {"success", true}, {"provider", "OneDrive"}},
         recordError<CloudSyncRecord>()},
        {"cloud settings", QJsonDocument::fromJson(CloudSyncConfiguration{}.toJson()).object(),
         [](const QJsonObject& o) {
             // Cloud settings are parsed from bytes rather than from an object, so the changed
             // object is serialized again first and recordError does not fit.
             QString error;
             return CloudSyncConfiguration::fromJson(QJsonDocument(o).toJson(), &error) ? QString() : error;
         }},
    };
}

} // namespace

// Each stored form keeps its own rules (which ids, numbers and nulls read) and
// its own wording of what does not.
TEST(JsonKeyReader, StoredRecordsKeepTheirRulesAndWording)
{
    const QJsonValue null = QJsonValue::Null;
    // Credentials with an access token but no refresh token, to show that an error inside a
    // provider's entry names both the provider and the inner key.
    const QJsonObject onlyAccess{{"OneDrive", QJsonObject{{"accessToken", "x"}}}};
    // The size limits differ by kind. A backup record reads 2^53 + 1 but not 9.3e18, which is past
    // 2^63 - 1; a sync record reads 2^53 and refuses 2^53 + 2.
    const struct {
        const char* kind;
        // Cases with two bad keys pin down which one is reported. With "errorMessage" and
        // "projectName" both set to 3 in a sync record, "projectName" is named, whatever their
        // order here.
        std::vector<std::pair<QString, QJsonValue>> changes; // undefined: the key is removed
        const char* error;   // empty: reads
    } cases[] = {
        {"backup record", {{"projectName", QJsonValue::Undefined}}, "missing key \"projectName\""},
        {"backup record", {{"projectName", null}}, "\"projectName\" is not a string"},
        {"backup record", {{"id", "not-a-uuid"}}, "\"id\" is not a UUID: not-a-uuid"},
        {"backup record", {{"id", "{0F3C2A44-8E59-4C1B-9A51-1D2E3F405162}"}},
         "\"id\" is not a UUID: {0F3C2A44-8E59-4C1B-9A51-1D2E3F405162}"},
        {"backup record", {{"id", "0f3c2a44-8e59-4c1b-9a51-1d2e3f405162"}}, ""},
        {"backup record", {{"timestamp", "2025-03-14T09:26:53.120Z"}},
         "\"timestamp\" is not an ISO 8601 date: 2025-03-14T09:26:53.120Z"},
        {"backup record", {{"fileSize", "12"}}, "\"fileSize\" is not an integer"},
        {"backup record", {{"fileSize", null}}, "\"fileSize\" is not an integer"},
        {"backup record", {{"fileSize", 1.5}}, "\"fileSize\" is not an integer"},
        {"backup record", {{"fileSize", 9.3e18}}, "\"fileSize\" is not an integer"},
        {"backup record", {{"fileSize", 9007199254740993LL}}, ""},
        {"backup record", {{"success", 1}}, "\"success\" is not a Boolean"},
        {"backup record", {{"errorMessage", 3}}, "\"errorMessage\" is not a string"},
        {"backup record", {{"errorMessage", null}, {"config", null}, {"archiveLayout", 5}}, ""},
        {"backup record", {{"config", "x"}}, "\"config\" cannot be read: not an object"},
        {"backup record", {{"id", QJsonValue::Undefined}, {"success", QJsonValue::Undefined}},
         "missing key \"id\""},

        {"restore record", {{"projectName", QJsonValue::Undefined}},
         "key \"projectName\" is missing or not a string"},
        {"restore record", {{"projectName", null}}, "key \"projectName\" is missing or not a string"},
        {"restore record", {{"sourcePath", 3}}, "key \"sourcePath\" is missing or not a string"},
        {"restore record", {{"id", "00000000-0000-0000-0000-000000000000"}}, "key \"id\" is not a UUID"},
        {"restore record", {{"id", "{0F3C2A44-8E59-4C1B-9A51-1D2E3F405162}"}}, "key \"id\" is not a UUID"},
        {"restore record", {{"id", "0f3c2a44-8e59-4c1b-9a51-1d2e3f405162"}}, ""},
        {"restore record", {{"timestamp", "2026-01-01T00:00:00Z"}}, "key \"timestamp\" is missing or not a number"},
        {"restore record", {{"success", QJsonValue::Undefined}}, "key \"success\" is missing or not a Boolean"},
        {"restore record", {{"errorMessage", 3}}, "key \"errorMessage\" is not a string"},
        {"restore record", {{"description", false}}, "key \"description\" is not a string"},
        {"restore record", {{"errorMessage", null}, {"description", null}, {"extra", 1}}, ""},

        {"sync record", {{"cloudPath", QJsonValue::Undefined}}, "missing key \"cloudPath\""},
        {"sync record", {{"cloudPath", null}}, "\"cloudPath\" is not a string"},
        {"sync record", {{"id", "{0F3C2A44-8E59-4C1B-9A51-1D2E3F405162}"}}, ""},
        {"sync record", {{"id", "00000000-0000-0000-0000-000000000000"}}, ""},
        {"sync record", {{"backupRecordId", "x"}}, "\"backupRecordId\" is not a UUID"},
        {"sync record", {{"syncTimestamp", "2025-03-04T05:06:07"}},
         "\"syncTimestamp\" is not an ISO 8601 date with a time zone"},
        {"sync record", {{"fileSize", "5"}}, "\"fileSize\" is not a number"},
        {"sync record", {{"fileSize", 1.5}}, "\"fileSize\" is not an integer"},
        {"sync record", {{"fileSize", 9007199254740994LL}}, "\"fileSize\" is not an integer"},
        {"sync record", {{"fileSize", 9007199254740992LL}}, ""},
        {"sync record", {{"provider", "Box"}}, "unknown provider \"Box\""},
        {"sync record", {{"provider", 3}}, "\"provider\" is not a string"},
        {"sync record", {{"success", "yes"}}, "\"success\" is not a Boolean"},
        {"sync record", {{"errorMessage", 3}}, "\"errorMessage\" is not a string"},
        {"sync record", {{"errorMessage", 3}, {"projectName", 3}}, "\"projectName\" is not a string"},

        {"cloud settings", {{"isEnabled", QJsonValue::Undefined}}, "missing key \"isEnabled\""},
        {"cloud settings", {{"isEnabled", null}}, "\"isEnabled\" is not a Boolean"},
        {"cloud settings", {{"syncInterval", "3600"}}, "\"syncInterval\" is not a number"},
        {"cloud settings", {{"maxRetries", "3"}}, "\"maxRetries\" is not a number"},
        {"cloud settings", {{"maxRetries", 3.5}}, "\"maxRetries\" is not an integer"},
        {"cloud settings", {{"tokenExpiry", "2030-01-01"}}, "\"tokenExpiry\" is not a date"},
        {"cloud settings", {{"tokenExpiry", null}}, ""},
        {"cloud settings", {{"provider", "dropbox"}}, "unknown provider \"dropbox\""},
        {"cloud settings", {{"storedCredentials", QJsonArray()}}, "\"storedCredentials\" is not an object"},
        {"cloud settings", {{"storedCredentials", onlyAccess}},
         "storedCredentials \"OneDrive\": missing key \"refreshToken\""},
        {"cloud settings", {{"storedCredentials", QJsonObject{{"OneDrive", 3}}}},
         "storedCredentials \"OneDrive\": credentials are not an object"},
        {"cloud settings", {{"storedCredentials", QJsonArray()}, {"syncDeletedFiles", QJsonValue::Undefined}},
         "\"storedCredentials\" is not an object"},
        {"cloud settings", {{"accessToken", QJsonValue::Undefined}, {"syncDeletedFiles", QJsonValue::Undefined}},
         "missing key \"accessToken\""},
    };
    const QList<StoredKind> kinds = storedKinds();
    // The unchanged objects are checked first, because a base that did not read would make the
    // results below meaningless.
    for (const StoredKind& kind : kinds)
        EXPECT_EQ(kind.readError(kind.good), QString()) << kind.name;
    for (const auto& c : cases) {
        // Wrapping one side in QLatin1String compares the characters; two plain char pointers
        // would compare addresses.
        const auto kind = std::find_if(kinds.cbegin(), kinds.cend(),
                                       [&](const StoredKind& k) { return QLatin1String(k.name) == c.kind; });
        // This must end the test, since the iterator is dereferenced next.
        ASSERT_NE(kind, kinds.cend()) << c.kind;
        // The copy detaches when it is changed, so the good object stays intact for later cases of
        // the same kind.
        QJsonObject o = kind->good;
        QStringList changed;
        for (const auto& [key, value] : c.changes) {
            if (value.isUndefined())
                o.remove(key);
            else
                o[key] = value;
            changed << key;
        }
        // For a case that should read, the empty expected text equals the null QString a
        // successful read returns, as Qt's comparison treats null and empty strings alike.
        EXPECT_EQ(kind->readError(o), QString::fromUtf8(c.error)) << c.kind << ": " << changed.join(", ").toStdString();
    }
}
