// label: registry
#include "platform/linux/FileSystemAccessRecords.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wisp;

TEST(AccessRecords, ARecordResolvesToTheSameFolderInALaterProcess)
{
    const QString folder = test::TestEnvironment::makeTempDir("project");
    QByteArray record;
    {
        // The inner scope destroys this instance before the next one is made, so only the copied
        // bytes pass between them.
        FileSystemAccessRecords first;
        QString error;
        auto made = first.makeRecord(folder, &error);
        ASSERT_TRUE(made) << error.toStdString();
        record = *made;
    }
    // A new instance knows nothing but the bytes, as after a restart.
    FileSystemAccessRecords later;
    QString error;
    const auto resolved = later.resolve(record, &error);
    ASSERT_TRUE(resolved) << error.toStdString();
    // The path comes back in its cleaned form, so the expected folder is cleaned before comparing.
    EXPECT_EQ(resolved->path, QDir::cleanPath(folder));
    EXPECT_FALSE(resolved->isStale);
}

TEST(AccessRecords, AnotherFolderAtTheSamePathMakesTheRecordStale)
{
    const QString folder = test::TestEnvironment::makeTempDir("project");
    FileSystemAccessRecords records;
    const auto record = records.makeRecord(folder, nullptr);
    ASSERT_TRUE(record);

    // Keep the old folder alive elsewhere so its inode cannot be reused at once.
    ASSERT_TRUE(QDir().rename(folder, folder + "-old"));
    // The path is the same again but the directory is a different one, so only a check of the
    // folder's identity can tell them apart.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Stale is not a failure: resolve still returns a value, with the path and the flag, and the
    // caller decides what to do with it.
    const auto resolved = records.resolve(*record, nullptr);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->isStale);
    EXPECT_EQ(resolved->path, QDir::cleanPath(folder));

    // A fresh record of the new folder is current again.
    const auto renewed = records.makeRecord(folder, nullptr);
    ASSERT_TRUE(renewed);
    // The record is renewed from the path alone; the stale one is not needed for it.
    EXPECT_FALSE(records.resolve(*renewed, nullptr)->isStale);
}

TEST(AccessRecords, MissingFoldersAndDamagedBytesDoNotResolve)
{
    FileSystemAccessRecords records;
    QString error;
    EXPECT_FALSE(records.makeRecord(test::TestEnvironment::root() + "/nothing-here", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(records.makeRecord("relative/path", &error));

    const QString folder = test::TestEnvironment::makeTempDir("gone");
    const auto record = records.makeRecord(folder, nullptr);
    ASSERT_TRUE(record);
    // The record was made while the folder existed, so the failure below comes from resolving it
    // and not from making it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    error.clear();
    EXPECT_FALSE(records.resolve(*record, &error));
    EXPECT_FALSE(error.isEmpty());

    for (const QByteArray& bytes : {QByteArray(), QByteArray("garbage"), record->left(record->size() - 3),
                                    *record + QByteArray("x")}) {
        // Cleared in each round, so a message left by the round before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(records.resolve(bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// The count belongs to the folder and not to the spelling of its path: starting with "count" and
// then "count/" gives 2 under the first spelling. Each successful start needs one stop.
TEST(AccessRecords, StartAndStopBalanceACountPerFolder)
{
    FileSystemAccessRecords records;
    const QString folder = test::TestEnvironment::makeTempDir("count");
    EXPECT_TRUE(records.startAccessing(folder));
    EXPECT_TRUE(records.startAccessing(folder + "/"));
    EXPECT_EQ(records.accessCount(folder), 2);
    records.stopAccessing(folder);
    EXPECT_EQ(records.accessCount(folder), 1);
    records.stopAccessing(folder);
    records.stopAccessing(folder); // an extra stop never goes below zero
    EXPECT_EQ(records.accessCount(folder), 0);
    // The extra stop left no debt behind: this start brings the count to 1, not back to 0.
    EXPECT_TRUE(records.startAccessing(folder));
    EXPECT_EQ(records.accessCount(folder), 1);

    // A start that fails adds nothing, so it needs no stop.
    EXPECT_FALSE(records.startAccessing(folder + "/missing"));
    EXPECT_EQ(records.accessCount(folder + "/missing"), 0);
}
