// label: backup
#include "backup/BackupHistoryFile.h"
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "support/TestEnvironment.h"
#include "util/BackgroundFileWriter.h"
#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs BackupManager on a temporary directory and compares its in-memory history with
// backup_history.json. The manager loads that file when it is constructed, so a test that needs
// existing records calls writeHistory before makeManager. Saves go through the shared
// BackgroundFileWriter, which is why storedArray waits for it to go idle before reading. The tests
// cover the stored form, the cap of one hundred, optional keys, damaged files that are moved
// aside, and which archives a deletion may remove.
class BackupHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { directory = TestEnvironment::makeTempDir(QStringLiteral("WispBackup")); }

    // The manager is handed a pointer to the fixture's notification center, so it must not outlive
    // the fixture; the tests keep it in a local variable.
    std::unique_ptr<BackupManager> makeManager()
    {
        BackupManager::Dependencies deps;
        deps.backupDirectory = directory;
        deps.notifications = &notifications;
        return std::make_unique<BackupManager>(deps);
    }

    QString historyPath() const { return directory + QStringLiteral("/backup_history.json"); }

    QJsonArray storedArray() const
    {
        // Without this wait the read could see the file as it was before the latest save. A
        // missing or invalid file gives an empty array, not an error.
        BackgroundFileWriter::shared().waitForIdle();
        return QJsonDocument::fromJson(readFile(historyPath())).array();
    }

public:
    // Public and static because the damage cases below build records outside any fixture. It
    // leaves out the optional keys errorMessage, config and archiveLayout, and each call makes a
    // new id, so two calls with the same number give different records.
    static QJsonObject recordJson(int n)
    {
        return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                           {"projectName", QStringLiteral("P%1").arg(n)},
                           {"sourcePath", "/src"},
                           {"backupPath", QStringLiteral("/b/%1.zip").arg(n)},
                           {"timestamp", "2025-03-14T09:26:53Z"},
                           {"fileSize", n},
                           {"success", true}};
    }

protected:
    // Returns nothing because ASSERT_TRUE can only be used in a void function. It writes straight
    // to disk, past the background writer.
    void writeHistory(const QJsonArray& array)
    {
        ASSERT_TRUE(writeFile(historyPath(), QJsonDocument(array).toJson()));
    }

    QString directory;
    FakeNotificationCenter notifications;
};

TEST_F(BackupHistoryTest, StoredFormOfSuccessAndFailureRecords)
{
    // The 750 milliseconds show that the fraction is cut off and not rounded: the stored time ends
    // in :53, not :54.
    ScopedTestClock clock(QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 750), Qt::UTC));
    auto manager = makeManager();
    BackupConfiguration config;
    config.password = QStringLiteral("s3cret");
    manager->addBackupRecord("MyApp", "/home/u/MyApp", "/home/u/Documents/WispBackup/a.zip", 1234, config);
    manager->addFailedBackupRecord("MyApp", "/home/u/MyApp", "Backup operation failed", std::nullopt);

    const QJsonArray array = storedArray();
    ASSERT_EQ(array.size(), 2);
    // New records go in front, so the failure that was added last comes first.
    const QJsonObject failure = array[0].toObject();
    const QJsonObject success = array[1].toObject();

    EXPECT_FALSE(success.contains("errorMessage"));
    EXPECT_EQ(success["timestamp"].toString(), QStringLiteral("2025-03-14T09:26:53Z"));
    EXPECT_EQ(success["fileSize"].toInteger(), 1234);
    EXPECT_TRUE(success["success"].toBool());
    EXPECT_EQ(success["config"].toObject()["password"].toString(), QStringLiteral("s3cret"));
    const QString id = success["id"].toString();
    EXPECT_EQ(id, id.toUpper());
    // The upper-case text in the file must match idString and still parse to the same QUuid.
    EXPECT_EQ(id, manager->backupHistory()[1].idString());
    EXPECT_EQ(QUuid::fromString(id), manager->backupHistory()[1].id);

    EXPECT_EQ(failure["errorMessage"].toString(), QStringLiteral("Backup operation failed"));
    // A failure keeps these keys with empty and zero values because a record without fileSize
    // cannot be read back; only the optional keys are left out.
    EXPECT_EQ(failure["backupPath"].toString(), QString());
    EXPECT_EQ(failure["fileSize"].toInteger(), 0);
    EXPECT_FALSE(failure["success"].toBool());
    EXPECT_FALSE(failure.contains("config"));

    // Owner-only: the file holds archive passwords.
    struct stat st;
    // The permissions are meaningful only once the queued save has reached the disk.
    BackgroundFileWriter::shared().waitForIdle();
    ASSERT_EQ(::stat(QFile::encodeName(historyPath()).constData(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // What is on disk reads back equal to what is in memory.
    auto reloaded = makeManager();
    // The second manager knows only what the file says, so anything lost in writing shows up as a
    // difference.
    EXPECT_EQ(reloaded->backupHistory(), manager->backupHistory());
}

TEST_F(BackupHistoryTest, NoFileMeansEmptyHistoryAndNoFileWritten)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->backupHistory().isEmpty());
    EXPECT_FALSE(QFile::exists(historyPath()));
}

TEST_F(BackupHistoryTest, CapOfOneHundredAppliesOnAddition)
{
    QJsonArray many;
    for (int i = 0; i < 150; ++i)
        many.append(recordJson(i));
    writeHistory(many);
    auto manager = makeManager();
    // Loading does not trim: a longer history stays whole until the next addition.
    EXPECT_EQ(manager->backupHistory().size(), 150);

    manager->addFailedBackupRecord("New", "/src", "Backup operation failed", std::nullopt);
    ASSERT_EQ(manager->backupHistory().size(), 100);
    EXPECT_EQ(manager->backupHistory().first().projectName, QStringLiteral("New"));
    // 151 records are cut to 100: the new one and P0 to P98. P99 to P149 are dropped in a single
    // step.
    EXPECT_EQ(manager->backupHistory().last().projectName, QStringLiteral("P98"));
    EXPECT_EQ(storedArray().size(), 100);

    // 99 + 1 drops nothing; 100 + 1 drops the oldest.
    QJsonArray ninetyNine;
    for (int i = 0; i < 99; ++i)
        ninetyNine.append(recordJson(i));
    // storedArray has just drained the writer, so no queued save can land on top of this file.
    writeHistory(ninetyNine);
    manager = makeManager();
    manager->addFailedBackupRecord("A", "/src", "x", std::nullopt);
    EXPECT_EQ(manager->backupHistory().size(), 100);
    EXPECT_EQ(manager->backupHistory().last().projectName, QStringLiteral("P98"));
    manager->addFailedBackupRecord("B", "/src", "x", std::nullopt);
    EXPECT_EQ(manager->backupHistory().size(), 100);
    // The file held P0 to P98. Adding A makes exactly 100, and adding B makes 101, so P98 goes and
    // P97 becomes the last.
    EXPECT_EQ(manager->backupHistory().last().projectName, QStringLiteral("P97"));
}

TEST_F(BackupHistoryTest, OptionalKeysMayBeNullOrAbsent)
{
    QJsonObject r = recordJson(1);
    r["errorMessage"] = QJsonValue::Null;
    r["config"] = QJsonValue::Null;
    QJsonObject offset = recordJson(2);
    // 10:26:53 at one hour ahead of UTC is 09:26:53Z, the same instant as in the first record.
    offset["timestamp"] = "2025-03-14T10:26:53+01:00";
    writeHistory({r, offset});
    auto manager = makeManager();
    ASSERT_EQ(manager->backupHistory().size(), 2);
    EXPECT_FALSE(manager->backupHistory()[0].errorMessage.has_value());
    EXPECT_FALSE(manager->backupHistory()[0].config.has_value());
    EXPECT_EQ(manager->backupHistory()[1].timestamp, manager->backupHistory()[0].timestamp);
}

TEST_F(BackupHistoryTest, ArchiveLayoutIsKeptWhenKnownAndNeverCostsARecord)
{
    auto manager = makeManager();
    manager->addBackupRecord("MyApp", "/home/u/MyApp", "/b/a.zip", 1, std::nullopt, ArchiveLayout::relative);
    EXPECT_EQ(storedArray()[0].toObject()["archiveLayout"].toString(), QStringLiteral("relative"));
    EXPECT_EQ(makeManager()->backupHistory(), manager->backupHistory());

    // Pairs a raw value in the file with the layout expected after loading.
    const struct {
        QJsonValue stored;
        std::optional<ArchiveLayout> read;
    } cases[] = {
        {"root", ArchiveLayout::root},
        {"relative", ArchiveLayout::relative},
        {QJsonValue::Undefined, std::nullopt}, // written before the key existed
        {"spiral", std::nullopt},
        {42, std::nullopt},
    };
    QJsonArray array;
    for (const auto& c : cases) {
        QJsonObject r = recordJson(int(array.size()));
        // An undefined entry stands for a record without the key, so nothing is inserted.
        if (!c.stored.isUndefined())
            r["archiveLayout"] = c.stored;
        array.append(r);
    }
    writeHistory(array);
    const QList<BackupRecord> history = makeManager()->backupHistory();
    // All five records must survive, even those with an unknown or mistyped layout. A bad required
    // field, by contrast, makes the whole file unreadable. Stopping here on a wrong count also
    // keeps the index into cases within bounds.
    ASSERT_EQ(history.size(), int(std::size(cases)));
    for (int i = 0; i < history.size(); ++i)
        EXPECT_EQ(history[i].archiveLayout, cases[i].read) << i;
}

// The contents are a function so that the bytes are built when the test runs and not while the
// tests are being registered.
struct Damage {
    const char* label;
    std::function<QByteArray()> contents;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Damage. Failures
// then show the label and not a dump of bytes.
void PrintTo(const Damage& c, std::ostream* os)
{
    *os << c.label;
}

// The fixture already derives from Test, so only the parameter interface is added.
class UnreadableHistory : public BackupHistoryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(UnreadableHistory, IsMovedAsideAndAFreshHistoryStarts)
{
    // Called once and kept, because recordJson makes a new id each time and a second call would
    // not give the same bytes to compare with.
    const QByteArray damaged = GetParam().contents();
    ASSERT_TRUE(writeFile(historyPath(), damaged));
    auto manager = makeManager();
    EXPECT_TRUE(manager->backupHistory().isEmpty());
    EXPECT_FALSE(QFile::exists(historyPath()));

    // Never deleted: the bytes are kept beside it.
    const QStringList aside =
        QDir(directory).entryList({QStringLiteral("backup_history.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(directory + QLatin1Char('/') + aside[0]), damaged);

    // The original name is free again, so the next save creates a new file holding just this
    // record.
    manager->addFailedBackupRecord("A", "/src", "x", std::nullopt);
    EXPECT_EQ(storedArray().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, UnreadableHistory,
    ::testing::Values(
        Damage{"not json", [] { return QByteArray("[{\"id\": "); }},
        Damage{"not an array", [] { return QByteArray("{}"); }},
        Damage{"missing fileSize",
               [] {
                   QJsonObject r = BackupHistoryTest::recordJson(1);
                   r.remove("fileSize");
                   // The first record is intact, yet the history still starts empty: one
                   // unreadable record rejects the whole file.
                   return QJsonDocument(QJsonArray{BackupHistoryTest::recordJson(0), r}).toJson();
               }},
        Damage{"fractional seconds",
               [] {
                   QJsonObject r = BackupHistoryTest::recordJson(1);
                   // Only whole seconds are accepted, which is also how the manager writes them.
                   r["timestamp"] = "2025-03-14T09:26:53.120Z";
                   return QJsonDocument(QJsonArray{r}).toJson();
               }},
        Damage{"bad id",
               [] {
                   QJsonObject r = BackupHistoryTest::recordJson(1);
                   r["id"] = "not-a-uuid";
                   return QJsonDocument(QJsonArray{r}).toJson();
               }},
        Damage{"nested configuration of an older layout",
               [] {
                   QJsonObject r = BackupHistoryTest::recordJson(1);
                   QJsonObject config = BackupConfiguration{}.toJson();
                   // A record's config may be null or absent, but when it is present it must
                   // decode strictly, with every required key.
                   config.remove("hotKeyKeyCode");
                   r["config"] = config;
                   return QJsonDocument(QJsonArray{r}).toJson();
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "not json"
        // becomes "not_json". Labels must stay distinct after this replacement.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(BackupHistoryTest, DeleteRemovesRecordsAndOnlyAnUnsharedRegularFile)
{
    auto manager = makeManager();
    const QString archive = directory + QStringLiteral("/a.zip");
    const QString shared = directory + QStringLiteral("/shared.zip");
    ASSERT_TRUE(writeFile(archive, "zip"));
    ASSERT_TRUE(writeFile(shared, "zip"));
    // A directory with an archive's name, and with a file inside to show whether its contents
    // survive.
    const QString folder = directory + QStringLiteral("/folder.zip");
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "keep"));

    const BackupRecord failure = manager->addFailedBackupRecord("P", "/src", "x", std::nullopt);
    const BackupRecord a = manager->addBackupRecord("P", "/src", archive, 3, std::nullopt);
    const BackupRecord s1 = manager->addBackupRecord("P", "/src", shared, 3, std::nullopt);
    const BackupRecord s2 = manager->addBackupRecord("P", "/src", shared, 3, std::nullopt);
    const BackupRecord dir = manager->addBackupRecord("P", "/src", folder, 3, std::nullopt);
    // Created after the five additions, so it counts only the signals sent by the deletions.
    QSignalSpy changed(manager.get(), &BackupManager::backupHistoryChanged);

    manager->deleteBackup(failure);
    // A failed backup has no archive path, so only its record goes.
    EXPECT_EQ(manager->backupHistory().size(), 4);

    manager->deleteBackup(s1);
    EXPECT_TRUE(QFile::exists(shared)) << "another record still names it";
    manager->deleteBackup(s2);
    // With s2 gone no record names the file any more, and it is removed along with the last one.
    EXPECT_FALSE(QFile::exists(shared));

    manager->deleteBackup(dir);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/keep.txt"))) << "only a regular file is removed";

    manager->deleteBackup(a);
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(manager->backupHistory().isEmpty());
    EXPECT_EQ(storedArray().size(), 0);
    // Five deletions, one signal each, whether or not a file was removed.
    EXPECT_EQ(changed.size(), 5);

    // A missing archive is no error.
    const BackupRecord gone = manager->addBackupRecord("P", "/src", directory + QStringLiteral("/gone.zip"), 3, {});
    manager->deleteBackup(gone);
    EXPECT_TRUE(manager->backupHistory().isEmpty());
}

TEST_F(BackupHistoryTest, DeleteRemovesEveryRecordWithTheId)
{
    const QJsonObject r = recordJson(1);
    // The same object is stored twice and so shares one id; deleting by that id takes the history
    // from three records to one.
    writeHistory({r, recordJson(2), r});
    auto manager = makeManager();
    ASSERT_EQ(manager->backupHistory().size(), 3);
    manager->deleteBackup(manager->backupHistory()[0]);
    ASSERT_EQ(manager->backupHistory().size(), 1);
    EXPECT_EQ(manager->backupHistory()[0].projectName, QStringLiteral("P2"));
}

TEST_F(BackupHistoryTest, SymlinkArchivePathIsNotFollowedOnDelete)
{
    auto manager = makeManager();
    // The target lies outside the backup directory, so its removal would mean that deletion had
    // followed the link.
    const QString target = TestEnvironment::makeTempDir(QStringLiteral("elsewhere")) + QStringLiteral("/precious.txt");
    ASSERT_TRUE(writeFile(target, "precious"));
    const QString link = directory + QStringLiteral("/link.zip");
    ASSERT_TRUE(QFile::link(target, link));
    manager->deleteBackup(manager->addBackupRecord("P", "/src", link, 3, std::nullopt));
    EXPECT_TRUE(QFile::exists(target));
}

} // namespace
