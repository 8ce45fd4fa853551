// label: engine
#include "backup/BackupHistoryFile.h"
#include "cloud/SyncHistoryFile.h"
#include "restore/RestoreHistoryFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs one set of tests over the backup, restore and sync history files, which share the same
// load, save and encode calls but differ in mode, layout and what happens when the file is
// missing. sample() supplies a record of the matching type, Expected holds the differences, and
// the typed fixture gives each test a file in a new folder. Tests save or plant contents, load
// them, then compare the result with the file on disk.
const QDateTime kWhen(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);

// Declared without a body, so a record type that lacks its own version below fails the build.
template <typename Record>
Record sample(const QString& project);

template <>
BackupRecord sample(const QString& project)
{
    BackupRecord r;
    // A new id each time, so a loaded record equals the saved one only if its id survived the
    // trip.
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/src";
    r.timestamp = kWhen;
    r.errorMessage = QStringLiteral("failed");
    return r;
}

template <>
RestoreRecord sample(const QString& project)
{
    RestoreRecord r;
    r.id = QUuid::createUuid();
    r.projectName = project;
    r.sourcePath = "/src";
    r.restoredFromPath = "/b/a.zip";
    r.timestamp = kWhen;
    r.success = true;
    return r;
}

template <>
CloudSyncRecord sample(const QString& project)
{
    CloudSyncRecord r;
    r.id = QUuid::createUuid();
    r.backupRecordId = QUuid::createUuid();
    r.projectName = project;
    r.localPath = "/b/a.zip";
    r.syncTimestamp = kWhen;
    r.success = true;
    return r;
}

// What each history keeps apart from the others.
template <typename File>
struct Expected;
template <>
struct Expected<BackupHistoryFile> {
    static constexpr unsigned mode = 0600;
    static constexpr bool indented = false;
    static constexpr bool createdWhenMissing = false;
};
template <>
struct Expected<RestoreHistoryFile> {
    static constexpr unsigned mode = 0644;
    static constexpr bool indented = false;
    static constexpr bool createdWhenMissing = true;
};
template <>
struct Expected<SyncHistoryFile> {
    static constexpr unsigned mode = 0644;
    static constexpr bool indented = true;
    static constexpr bool createdWhenMissing = false;
};

template <typename File>
class HistoryFileTest : public ::testing::Test {
protected:
    using Record = typename File::Record;
    // Lies in a subfolder that the fixture doesn't create itself.
    File file = File::inFolder(TestEnvironment::makeTempDir(QStringLiteral("history")) + QStringLiteral("/WispBackup"));
};

using Files = ::testing::Types<BackupHistoryFile, RestoreHistoryFile, SyncHistoryFile>;
TYPED_TEST_SUITE(HistoryFileTest, Files);

TYPED_TEST(HistoryFileTest, MissingFileIsAnEmptyHistory)
{
    const auto loaded = this->file.load();
    EXPECT_TRUE(loaded.ok);
    EXPECT_FALSE(loaded.fileExisted);
    EXPECT_TRUE(loaded.records.isEmpty());
    // Lets background writes finish, so that a created file is there to read and an unwanted one
    // would be noticed.
    BackgroundFileWriter::shared().waitForIdle();
    if (Expected<TypeParam>::createdWhenMissing)
        EXPECT_EQ(readFile(this->file.path()), QByteArray("[]"));
    else
        EXPECT_FALSE(QFileInfo::exists(this->file.path()));
}

TYPED_TEST(HistoryFileTest, SavedRecordsReadBackInOrderWithTheFilesModeAndLayout)
{
    using Record = typename TestFixture::Record;
    // B comes before A, so sorting by name on save or load would show up.
    const QList<Record> records{sample<Record>("B"), sample<Record>("A")};
    ASSERT_TRUE(this->file.save(records));
    const auto loaded = this->file.load();
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.fileExisted);
    EXPECT_EQ(loaded.records, records);

    const QByteArray bytes = readFile(this->file.path());
    EXPECT_EQ(bytes, TypeParam::encode(records));
    // Compact JSON has no line breaks, so finding one tells the two layouts apart.
    EXPECT_EQ(bytes.contains('\n'), Expected<TypeParam>::indented);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(this->file.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, Expected<TypeParam>::mode);
}

TYPED_TEST(HistoryFileTest, UnreadableFileIsMovedAsideUntouched)
{
    using Record = typename TestFixture::Record;
    // The third case cuts this text at its closing bracket and appends a second record. Records
    // count from 0, hence "record 1: ", and that one bad entry rejects the good one too.
    const QByteArray good = TypeParam::encode({sample<Record>("A")});
    struct Case {
        const char* what;
        QByteArray contents; // empty: a link to nowhere
        const char* error;   // part of the reason given
    };
    // An empty error text matches any reason, because contains() is true for an empty string.
    const Case cases[] = {
        {"not JSON", "[{", ""},
        {"not a list", "{}", TypeParam::Format::NotAList},
        {"one bad record", good.left(good.lastIndexOf(']')) + ",{\"id\":1}]", "record 1: "},
        {"a link to nowhere", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder has to exist before a link or file can be placed in it.
        QDir().mkpath(QFileInfo(this->file.path()).path());
        if (c.contents.isEmpty())
            ASSERT_TRUE(QFile::link(this->file.path() + ".gone", this->file.path()));
        else
            ASSERT_TRUE(writeFile(this->file.path(), c.contents));

        const auto loaded = this->file.load();
        EXPECT_FALSE(loaded.ok);
        // A link to nowhere counts as an existing file here, although QFileInfo::exists() follows
        // links and would say no.
        EXPECT_TRUE(loaded.fileExisted);
        EXPECT_TRUE(loaded.records.isEmpty());
        EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(c.error))) << loaded.error.toStdString();
        ASSERT_FALSE(loaded.movedAsideTo.isEmpty());
        // Both checks are needed, as exists() alone would miss a dangling link still in place.
        EXPECT_FALSE(QFileInfo(this->file.path()).exists() || QFileInfo(this->file.path()).isSymLink());
        const QFileInfo aside(loaded.movedAsideTo);
        // The link itself must have been moved, since there are no contents to compare.
        if (c.contents.isEmpty())
            EXPECT_TRUE(aside.isSymLink());
        else
            EXPECT_EQ(readFile(loaded.movedAsideTo), c.contents);
        // All cases share one path and folder, so the moved file is cleared before the next one.
        QFile::remove(loaded.movedAsideTo);
    }
}

} // namespace
