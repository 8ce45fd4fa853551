// label: restore
#include "restore/ProjectSnapshot.h"
#include "restore/RestoreHistoryFile.h"
#include "restore/RestoreRecord.h"
#include "restore/RollbackError.h"
#include "store/LanguageManager.h"
#include "support/TestEnvironment.h"
#include "util/BackgroundFileWriter.h"
#include "util/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks the value types behind a restore: the age text of a snapshot, the JSON form of a record,
// the history file that holds the records, and the error texts. Records come from sampleRecord and
// go through toJson and decode, or through a save and load in a temporary folder. kNow is the
// fixed instant that the age test hands to a test clock, so its ages are exact. The language test
// switches the shared LanguageManager and puts English back, which the English age texts rely on.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

TEST(RestoreTypesTest, RelativeTimeUnitsChangeAtTheirBoundaries)
{
    ScopedTestClock clock(kNow);
    const struct {
        double ageSeconds;
        const char* text;
    } cases[] = {
        {59.9, "Just now"},      {60, "1 minute ago"},    {3599, "59 minutes ago"}, {3600, "1 hour ago"},
        {86399, "23 hours ago"}, {86400, "1 day ago"},    {2 * 86400, "2 days ago"}, {-3600, "Just now"},
    };
    for (const auto& c : cases) {
        ProjectSnapshot s;
        // Whole milliseconds keep the fraction: 59.9 s lies 59,900 ms back and is still under a
        // minute. The age of -3600 puts the snapshot an hour ahead of the clock, and must not give
        // a negative count.
        s.timestamp = kNow.addMSecs(qint64(-c.ageSeconds * 1000));
        EXPECT_EQ(s.relativeTimeString(), QString::fromLatin1(c.text)) << c.ageSeconds;
    }
}

// errorMessage is set for a failure alone, so a success has both optional values absent. The half
// second in the timestamp shows whether fractions survive.
RestoreRecord sampleRecord(bool success)
{
    RestoreRecord r;
    r.id = QUuid::createUuid();
    r.projectName = "App";
    r.sourcePath = "/home/u/App";
    r.restoredFromPath = "/home/u/Documents/WispBackup/App_x.zip";
    r.timestamp = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    r.success = success;
    if (!success)
        r.errorMessage = "broken";
    return r;
}

TEST(RestoreTypesTest, RecordJsonUsesReferenceSecondsUpperCaseIdsAndOmitsAbsentValues)
{
    const RestoreRecord ok = sampleRecord(true);
    const QJsonObject o = ok.toJson();
    // Seconds are counted from 2001-01-01 00:00 UTC: one day is 86,400, and 1.5 s more gives
    // 86,401.5.
    EXPECT_DOUBLE_EQ(o["timestamp"].toDouble(), 86401.5);
    EXPECT_EQ(o["id"].toString(), ok.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(o.contains("errorMessage"));
    EXPECT_FALSE(o.contains("description"));
    // Exactly the six fields sampleRecord sets on a success; an absent value leaves no key, not
    // even a null one.
    EXPECT_EQ(o.keys().size(), 6);

    RestoreRecord failed = sampleRecord(false);
    failed.description = "before_refactor";
    const auto back = RestoreRecord::fromJson(failed.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, failed);
}

TEST(RestoreTypesTest, DecodingIsStrictAboutRequiredKeysOnly)
{
    QJsonObject good = sampleRecord(true).toJson();
    good["extra"] = 1;
    // A null counts as absent and an unknown key is ignored, so this object must still decode. The
    // copies below are taken after these changes and each differs from it in one point.
    good["description"] = QJsonValue::Null;
    QJsonObject bad = good;
    bad.remove("success");
    QJsonObject lowerId = good;
    lowerId["id"] = good["id"].toString().toLower();

    EXPECT_TRUE(RestoreHistoryFile::decode(QJsonDocument(QJsonArray{good, lowerId}).toJson()));
    QString error;
    // One bad record refuses the whole list, the good one before it included, and the error names
    // the missing key.
    EXPECT_FALSE(RestoreHistoryFile::decode(QJsonDocument(QJsonArray{good, bad}).toJson(), &error));
    EXPECT_TRUE(error.contains("success")) << error.toStdString();
    QJsonObject dateText = good;
    dateText["timestamp"] = "2026-01-01T00:00:00Z";
    EXPECT_FALSE(RestoreHistoryFile::decode(QJsonDocument(QJsonArray{dateText}).toJson()));
    // Escaped slashes read like plain ones.
    const QByteArray escaped = QJsonDocument(QJsonArray{good}).toJson().replace("/", "\\/");
    const auto read = RestoreHistoryFile::decode(escaped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first().sourcePath, "/home/u/App");
}

TEST(RestoreTypesTest, HistoryFileIsCreatedAndAnUnreadableOneMovedAside)
{
    const QString folder = TestEnvironment::makeTempDir("history") + "/WispBackup";
    const RestoreHistoryFile store = RestoreHistoryFile::inFolder(folder);
    auto loaded = store.load();
    EXPECT_TRUE(loaded.ok);
    BackgroundFileWriter::shared().waitForIdle(); // a first start writes the empty list off the caller's thread
    EXPECT_EQ(readFile(store.path()), QByteArray("[]"));

    ASSERT_TRUE(store.save({sampleRecord(true), sampleRecord(false)}));
    loaded = store.load();
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.records.size(), 2);
    EXPECT_FALSE(readFile(store.path()).contains('\n')); // compact

    // Valid JSON, but a record without its required keys: the file counts as unreadable all the
    // same.
    writeFile(store.path(), "[{\"id\": 1}]");
    loaded = store.load();
    EXPECT_FALSE(loaded.ok);
    EXPECT_TRUE(loaded.records.isEmpty());
    ASSERT_FALSE(loaded.movedAsideTo.isEmpty());
    // The old bytes survive under the new name, and the usual path is free for a new file.
    EXPECT_EQ(readFile(loaded.movedAsideTo), QByteArray("[{\"id\": 1}]"));
    EXPECT_FALSE(QFile::exists(store.path()));
}

TEST(RestoreTypesTest, ErrorTextsFollowTheLanguage)
{
    const QString english = errorDescription(RollbackError::folderNotFound);
    LanguageManager::shared().setLanguage(QStringLiteral("Deutsch"));
    const QString german = errorDescription(RollbackError::folderNotFound);
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    EXPECT_NE(english, german);
    // Equal to the key would mean that the lookup found no text.
    EXPECT_NE(german, textKey(RollbackError::folderNotFound));
    for (RollbackError e : {RollbackError::backupFileNotFound, RollbackError::extractionFailed,
                            RollbackError::permissionDenied, RollbackError::safetyBackupFailed})
        EXPECT_NE(errorDescription(e), textKey(e));
}

} // namespace
