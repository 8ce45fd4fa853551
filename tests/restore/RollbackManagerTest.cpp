// label: restore
#include "fakes/FakeNotificationCenter.h"
#include "restore/RestoreHistoryFile.h"
#include "support/RestoreTestSupport.h"
#include "restore/RollbackManager.h"
#include "restore/RollbackSafetyManager.h"
#include "store/LanguageManager.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/Clock.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cerrno>

using namespace wisp;
using namespace wisp::test;

namespace {

using Extractor = decltype(RollbackManager::Dependencies::extractor);

// Runs whole restores through RollbackManager on a real temporary folder with real zip archives,
// while the project registry, the backup engine and the notifications are fakes. A test sets ops,
// extractor or delayMs before makeManager, which copies them into the dependencies; env can still
// change afterwards, and the next restore sees it. The outcome is read in four places: the
// manager's state, the history file on disk, the notifications asked for and the folder itself.
class RollbackManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = TestEnvironment::makeTempDir("rollback");
        folder = base + "/App";
        // main.c and src are there to be replaced or removed by a restore; .git and .env are the
        // hidden entries it has to leave in place.
        makeTree(folder, {"main.c", "src/", "src/lib.c", ".git/", ".git/HEAD", ".env"});
        archive = base + "/App_2026-03-14_09-00-00_before.zip";
        // All entries sit under one App/ folder, as in a backup of the folder itself. The restore
        // takes that wrapper off: App/main.c ends up as main.c in the project folder.
        ASSERT_TRUE(writeZip(archive, {FixtureEntry::folder("App/"), FixtureEntry::file("App/main.c", "old main"),
                                       FixtureEntry::folder("App/docs/"), FixtureEntry::file("App/docs/a.md", "#")}));
        historyDir = TestEnvironment::makeTempDir("history");
    }

    // The manager gets pointers to the fixture's safety manager and file operations, so it must
    // not outlive the fixture. Each call gives a new manager on the same history folder, which
    // therefore reads the records an earlier one wrote.
    std::unique_ptr<RollbackManager> makeManager()
    {
        RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
        deps.safety = &safety;
        deps.historyFolder = historyDir;
        deps.successNotificationDelayMs = delayMs;
        deps.fileOperations = ops;
        deps.extractor = extractor;
        return std::make_unique<RollbackManager>(deps);
    }

    ProjectSnapshot snapshot() const { return snapshotOf("App", folder, archive); }

    // Every published progress value and status text ("<none>" for none).
    static void recordSteps(RollbackManager& manager, QList<float>& progress, QStringList& statuses)
    {
        // The lists are held by reference and must exist as long as signals can arrive. The status
        // text is read from the manager at the moment of its signal.
        QObject::connect(&manager, &RollbackManager::restoreProgressChanged, [&progress](float p) { progress << p; });
        QObject::connect(&manager, &RollbackManager::restoreStatusChanged,
                         [&] { statuses << manager.restoreStatus().value_or("<none>"); });
    }

    // The history is written in the background, so the writer has to be idle before the file is
    // read. A missing or unreadable file also gives an empty list; a test that expects records
    // checks the size.
    QList<RestoreRecord> storedHistory() const
    {
        BackgroundFileWriter::shared().waitForIdle();
        return RestoreHistoryFile::decode(readFile(historyDir + "/restore_history.json")).value_or(QList<RestoreRecord>{});
    }

    QString base, folder, archive, historyDir;
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    RollbackSafetyManager safety;
    SwapFileOperations* ops = nullptr;
    // No pause by default, so the other tests do not wait; the test of the published steps sets
    // 500.
    int delayMs = 0;
    Extractor extractor;
};

TEST_F(RollbackManagerTest, SnapshotsAreGroupedByExactNameNewestFirst)
{
    const QDateTime t(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    // The latest of all the records, so it would come first in its group if failed backups were
    // not left out.
    BackupRecord failed = successRecord("App", folder, "", t.addSecs(50));
    failed.success = false;
    env.history = {failed, successRecord("App", folder, "/b/App_1_2_first.zip", t),
                   successRecord("App", folder, "/b/App_1_2_second.zip", t),
                   successRecord("app", folder, "/b/app_1_2_x.zip", t.addSecs(10)),
                   successRecord("App", folder, "/b/gone/App_1_2_newest.zip", t.addSecs(20))};
    auto manager = makeManager();
    const auto& groups = manager->projectSnapshots();
    ASSERT_EQ(groups.keys(), (QStringList{"App", "app"}));
    QStringList order;
    for (const ProjectSnapshot& s : groups["App"])
        order << *s.description;
    // The newest is listed although its name points to a folder that is gone. The other two share
    // one time and keep the order of the backup history.
    EXPECT_EQ(order, (QStringList{"newest", "first", "second"}));
    const QUuid firstId = groups["App"].first().id;
    manager->loadSnapshots();
    // Loading again gives the same snapshot a new id, so an id must not be kept across a reload;
    // the archive's path still identifies it.
    EXPECT_NE(manager->projectSnapshots()["App"].first().id, firstId);
    EXPECT_EQ(manager->projectSnapshots()["App"].first().backupPath, "/b/gone/App_1_2_newest.zip");
}

TEST_F(RollbackManagerTest, AvailableProjectsComeFromTheRegistryElseFromSnapshots)
{
    env.history = {successRecord("Zulu", folder, "/b/a.zip", QDateTime::currentDateTimeUtc()),
                   successRecord("Alpha", folder, "/b/b.zip", QDateTime::currentDateTimeUtc())};
    auto manager = makeManager();
    // With no project registered the names come from the snapshots, sorted: Zulu is first in the
    // history but second here.
    EXPECT_EQ(manager->getAvailableProjects(), (QStringList{"Alpha", "Zulu"}));

    auto project = [](std::optional<QString> name) {
        auto p = std::make_shared<Project>();
        p->name = name;
        return p;
    };
    // Names are trimmed before they are compared, so " Alpha \n" and "Alpha" are one project; a
    // missing or blank name is dropped.
    env.projectList = {project("beta"), project(" Alpha \n"), project("Alpha"), project(std::nullopt),
                       project("   "), project("Zed"), project("apple"), project(QString::fromUtf8("\xF0\x9F\x98\x80")),
                       project(QString(QChar(0xFF5A)))};
    // The order is by code point: "Zed" comes before "apple" because capitals are lower. The last
    // two tell code points from UTF-16 units: the four-byte character is stored as a surrogate
    // pair, whose units are below 0xFF5A, so a comparison by unit would put it before that letter.
    EXPECT_EQ(manager->getAvailableProjects(),
              (QStringList{"Alpha", "Zed", "apple", "beta", QString(QChar(0xFF5A)), QString::fromUtf8("\xF0\x9F\x98\x80")}));
}

TEST_F(RollbackManagerTest, ASuccessfulRestorePublishesItsStepsRecordsAndNotifiesAfterThePause)
{
    delayMs = 500;
    auto project = makeProject("App", folder);
    env.projectList = {project};
    auto manager = makeManager();
    QList<float> progress;
    QStringList statuses;
    recordSteps(*manager, progress, statuses);
    // Started when the history changes and read once the completion has been seen, so it measures
    // the pause between the two. The 450 below leaves some slack under the 500 ms asked for.
    QElapsedTimer recorded;
    QObject::connect(manager.get(), &RollbackManager::restoreHistoryChanged, [&] { recorded.start(); });

    // Empty until the completion runs, which tells "not ended" from "failed". The callback shares
    // ownership, so it can still write if an assertion ends the test early.
    auto result = std::make_shared<std::optional<bool>>();
    ASSERT_TRUE(manager->restoreSnapshot(snapshot(), true, true, std::nullopt, [result](bool ok) { *result = ok; }));
    EXPECT_TRUE(manager->isRestoring());
    EXPECT_EQ(manager->currentRestoreProject(), "App");
    // One restore at a time: a second call is refused at once by its return value, and the running
    // restore goes on.
    EXPECT_FALSE(manager->restoreSnapshot(snapshot(), false, true, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }, 30000));
    EXPECT_TRUE(**result);
    const qint64 pauseMs = recorded.elapsed();
    EXPECT_GE(pauseMs, 450);

    // Besides the extractor's reports (0.3 and up, below 0.9) the values are
    // exactly these.
    QList<float> steps;
    // Drops what lies strictly between 0.3 and 0.9 and joins equal neighbours, since the number of
    // reports depends on the extraction. A run such as 0.3, 0.3, 0.5, 0.3 leaves a single 0.3.
    for (float p : progress)
        if (!(p > 0.3f && p < 0.9f) && (steps.isEmpty() || steps.last() != p))
            steps << p;
    // The values do not only rise: 1.0 is followed by 0.9 and a second 1.0 before the reset to
    // 0.0. A listener must not take the first 1.0 as the end.
    EXPECT_EQ(steps, (QList<float>{0.0f, 0.1f, 0.2f, 0.3f, 1.0f, 0.9f, 1.0f, 0.0f}));
    QStringList expected;
    for (const char* key : {"rollback_status_preparing", "rollback_status_creating_backup",
                            "rollback_status_clearing_directory", "rollback_status_extracting",
                            "rollback_status_validating", "rollback_status_completed"})
        expected << localized(key);
    expected << "<none>";
    // Keeps the first of each text, so the comparison covers the order in which the steps first
    // appear and not how often each is published.
    statuses.removeDuplicates();
    EXPECT_EQ(statuses, expected);

    EXPECT_FALSE(manager->isRestoring());
    EXPECT_EQ(manager->restoreProgress(), 0.0f);
    EXPECT_EQ(manager->currentRestoreProject(), "");
    EXPECT_FALSE(manager->restoreError());
    // The folder belongs to a registered project, so its safety archive is asked of the backup
    // engine, once.
    EXPECT_EQ(env.backupsAsked, 1);

    ASSERT_EQ(storedHistory().size(), 1);
    const RestoreRecord record = storedHistory().first();
    EXPECT_TRUE(record.success);
    EXPECT_FALSE(record.errorMessage);
    EXPECT_EQ(record.description, QString("before"));
    EXPECT_EQ(record.restoredFromPath, archive);

    ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
    const QVariantMap info = notifications.requests.first().userInfo;
    EXPECT_EQ(info.value("type"), "restore_success");
    EXPECT_EQ(info.value("action"), "open_folder");
    EXPECT_EQ(info.value("targetPath"), folder);

    // Restored from the wrapped archive; hidden entries the rules leave out stay.
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("old main"));
    EXPECT_TRUE(QFile::exists(folder + "/docs/a.md"));
    // src is not in the archive: the restore replaces the visible content and does not merge into
    // it.
    EXPECT_FALSE(QFile::exists(folder + "/src"));
    EXPECT_TRUE(QFile::exists(folder + "/.git/HEAD"));
    EXPECT_TRUE(QFile::exists(folder + "/.env"));
}

TEST_F(RollbackManagerTest, APassedSafetyCheckAddsItsStepAndTheRestoreGoesOn)
{
    auto manager = makeManager();
    QList<float> progress;
    QStringList statuses;
    recordSteps(*manager, progress, statuses);
    ASSERT_EQ(restoreAndWait(*manager, snapshot(), false, /*skipSafetyCheck=*/false), true);
    ASSERT_GE(progress.size(), 4);
    // The check publishes 0.05, and with no safety archive asked for there is no 0.1 step. Only
    // the start is compared, because the extractor's own reports follow.
    EXPECT_EQ(progress.mid(0, 4), (QList<float>{0.0f, 0.05f, 0.2f, 0.3f}));
    EXPECT_EQ(statuses.mid(0, 3), (QStringList{localized("rollback_status_preparing"),
                                               localized("rollback_status_safety_check"),
                                               localized("rollback_status_clearing_directory")}));
    EXPECT_EQ(readFile(folder + "/main.c"), QByteArray("old main"));
}

// Breaks the restore at a different stage in each case, from finding the archive to moving the new
// files in. Each time the folder must have the same fingerprint as before, and the manager, the
// history and the notification must all report the failure.
TEST_F(RollbackManagerTest, FailuresLeaveTheFolderExactlyAsItWas)
{
    const QStringList before = treeFingerprint(folder, true);
    const QString encrypted = base + "/App_enc.zip";
    ASSERT_TRUE(ZipTool::createZipFileAtPath(encrypted, folder, true, QStringLiteral("stored-secret")));
    BackupConfiguration withPassword;
    withPassword.usePassword = true;
    withPassword.password = "stored-secret";
    // The right password is on record for this archive. The case with a wrong typed one therefore
    // fails only if the restore does not fall back on the stored one.
    env.history = {successRecord("App", folder, encrypted, QDateTime::currentDateTimeUtc(), withPassword)};
    const QString corrupt = base + "/corrupt.zip";
    writeFile(corrupt, QByteArray(400, 'x'));

    FailingSwapOperations setAside;
    setAside.renameMatch = ".restore_previous_";
    // The second matching rename fails, not the first: by then one entry has already left the
    // folder and has to be brought back.
    setAside.failRenameAt = 2;
    FailingSwapOperations moveIn;
    moveIn.renameMatch = ".restore_extract_";
    // Here the old content is set aside already and one new entry is in place, so undoing means
    // taking that entry out and returning the old ones.
    moveIn.failRenameAt = 2;
    FailingSwapOperations noScratch;
    noScratch.failMakeDirectory = true;
    // Leaves a partly written file behind before it reports the full disk, so the case also shows
    // that nothing half extracted reaches the project folder.
    const Extractor diskFull = [](const QString&, const QString& destination, const std::optional<QString>&,
                                  const RestoreArchiveAccess::Progress&) {
        writeFile(destination + "/App/partial.bin", QByteArray(1000, 'p'));
        return RestoreArchiveAccess::Outcome{false, ZipError::posix(ENOSPC)};
    };

    // A null ops or an empty extractor leaves that part to the real code, so each case replaces
    // only the step it breaks.
    struct Case {
        const char* name;
        QString archive;
        std::optional<QString> password;
        SwapFileOperations* ops;
        Extractor extractor;
        QString errorKey;
    };
    // The same kind of rename failure has two texts: permission denied while the old content is
    // set aside, extraction failed while the new content is moved in.
    const QList<Case> cases = {
        {"missing archive", base + "/none.zip", std::nullopt, nullptr, {}, "rollback_error_backup_file_not_found"},
        {"corrupt archive", corrupt, std::nullopt, nullptr, {}, "restore_archive_damaged"},
        {"wrong typed password", encrypted, QString("wrong"), nullptr, {}, "restore_password_wrong"},
        {"full disk", archive, std::nullopt, nullptr, diskFull, "restore_extraction_failed"},
        {"no scratch folder", archive, std::nullopt, &noScratch, {}, "restore_extraction_failed"},
        {"cannot set aside", archive, std::nullopt, &setAside, {}, "rollback_error_permission_denied"},
        {"cannot move in", archive, std::nullopt, &moveIn, {}, "restore_extraction_failed"},
    };
    int records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops = c.ops;
        extractor = c.extractor;
        // The count of renames must start at zero for the failure to fall on the second one. The
        // cast holds because each ops in the table points to a FailingSwapOperations; another type
        // added there would break it.
        if (c.ops)
            static_cast<FailingSwapOperations*>(c.ops)->renames = 0;
        auto manager = makeManager();
        notifications.requests.clear();
        EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, c.archive), false, true, c.password), false);
        EXPECT_EQ(treeFingerprint(folder, true), before);
        EXPECT_EQ(manager->restoreError(), localized(c.errorKey));
        // The managers share one history folder, so the file grows by one record with each case,
        // the newest first.
        ASSERT_EQ(storedHistory().size(), ++records);
        EXPECT_FALSE(storedHistory().first().success);
        EXPECT_EQ(storedHistory().first().errorMessage, localized(c.errorKey));
        // Notifications may arrive after the completion. Waiting here also keeps this one from
        // being counted in the next case, which begins by clearing the list.
        ASSERT_TRUE(waitUntil([&] { return notifications.requests.size() == 1; }));
        EXPECT_EQ(notifications.requests.first().userInfo, (QVariantMap{{"type", "restore_failure"}}));
    }
}

TEST_F(RollbackManagerTest, StoredPasswordIsTriedOnlyWhenNoneWasTyped)
{
    const QString encrypted = base + "/App_enc.zip";
    const QString source = TestEnvironment::makeTempDir("src") + "/App";
    makeTree(source, {"restored.txt"});
    ASSERT_TRUE(ZipTool::createZipFileAtPath(encrypted, source, true, QStringLiteral("secret")));
    // The project's stored password (no backup record names the archive).
    BackupConfiguration config;
    config.usePassword = true;
    config.password = "secret";
    env.projectList = {makeProject("App", folder, config)};
    auto manager = makeManager();
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, encrypted)), true);
    EXPECT_TRUE(QFile::exists(folder + "/restored.txt"));
    // The project's stored password would open the archive, yet a wrong typed one ends the
    // restore.
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, encrypted), false, true, QString("typo")), false);
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, encrypted), false, true, QString("secret")), true);

    // The configuration recorded with the archive comes first.
    env.projectList = {makeProject("App", folder)};
    // The project has no password any more, so only the configuration in the backup record can
    // open the archive.
    env.history = {successRecord("App", source, encrypted, QDateTime::currentDateTimeUtc(), config)};
    // Left over from the restores above; once it is removed, finding it again proves that the next
    // restore wrote it.
    QFile::remove(folder + "/restored.txt");
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, encrypted)), true);
    EXPECT_TRUE(QFile::exists(folder + "/restored.txt"));
}

TEST_F(RollbackManagerTest, NoOtherWorkerJobRunsBetweenExtractionAndTheMoveIntoPlace)
{
    // A job posted to the worker while the snapshot is being extracted (a
    // scheduled backup, say) runs only once the folder has been swapped.
    auto seen = std::make_shared<QStringList>();
    auto other = std::make_shared<QFuture<void>>();
    const QString project = folder;
    // Does the real extraction, then posts a job to the same worker from within it: the earliest
    // point at which other work could slip in before the swap. The pointers are shared because the
    // job runs after this function has returned.
    extractor = [seen, other, project](const QString& archivePath, const QString& destination,
                                       const std::optional<QString>& password,
                                       const RestoreArchiveAccess::Progress& progress) {
        const RestoreArchiveAccess::Outcome outcome =
            RestoreArchiveAccess::extract(archivePath, destination, password, progress);
        *other = BackgroundWorker::shared().run([seen, project] {
            *seen = QDir(project).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        });
        return outcome;
    };
    auto manager = makeManager();
    ASSERT_EQ(restoreAndWait(*manager, snapshot()), true);
    // The job may still be running when the restore reports its end, and seen is written on the
    // worker's side, so it is read only after this wait.
    other->waitForFinished();
    // docs is there and src is gone, so the job saw the swapped folder. Had it run between
    // extraction and swap, it would have listed src and no docs.
    EXPECT_EQ(*seen, (QStringList{".env", ".git", "docs", "main.c"}));
}

// An archive inside the archive is an ordinary entry to the test and does not make it fail; a path
// with no file does.
TEST(RestoreArchiveAccessTest, TestNeverExpandsNestedArchives)
{
    const QString base = TestEnvironment::makeTempDir("access");
    const QString inner = base + "/inner.zip";
    ASSERT_TRUE(writeZip(inner, {FixtureEntry::file("x.txt", "inside")}));
    const QString outer = base + "/outer.zip";
    ASSERT_TRUE(writeZip(outer, {FixtureEntry::file("inner.zip", readFile(inner))}));
    EXPECT_TRUE(RestoreArchiveAccess::test(outer, QString()));
    EXPECT_FALSE(RestoreArchiveAccess::test(base + "/missing.zip", QString()));
}

TEST_F(RollbackManagerTest, MissingFolderRefusedSafetyCheckAndEmptySnapshot)
{
    auto manager = makeManager();
    env.projectList = {makeProject("App", base + "/gone")};
    std::optional<bool> ended;
    // The call returns true although the folder is missing: it says only that the restore was
    // accepted. The failure comes later through the callback, so a caller must wait for that.
    ASSERT_TRUE(manager->restoreSnapshot(snapshotOf("App", base + "/gone", archive), true, true, std::nullopt,
                                         [&](bool ok) { ended = ok; }));
    EXPECT_FALSE(ended); // never before the call has returned
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(ended, false);
    EXPECT_EQ(manager->restoreError(), localized("rollback_error_directory_not_found"));
    EXPECT_EQ(env.backupsAsked, 0); // checked before the safety archive
    ASSERT_EQ(storedHistory().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !notifications.requests.isEmpty(); }));
    EXPECT_TRUE(notifications.requests.last().body.contains(localized("rollback_error_directory_not_found")));

    // Safety check not passed: the issues in the error, no record.
    const QStringList before = treeFingerprint(folder, true);
    // The last argument turns the safety check on, and the missing archive fails it. Unlike the
    // failure above this adds nothing to the history, which stays at one record.
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, base + "/none.zip"), false, false), false);
    // The text has a "%@" placeholder that is filled with the issues the check found.
    EXPECT_EQ(manager->restoreError(),
              QString(localized("rollback_safety_check_failed")).replace("%@", QStringLiteral("备份文件无效或损坏")));
    EXPECT_EQ(storedHistory().size(), 1);

    // A snapshot with nothing visible in it fails validation: no record, no change.
    const QString hiddenOnly = base + "/hidden.zip";
    ASSERT_TRUE(writeZip(hiddenOnly, {FixtureEntry::file(".env", "x"), FixtureEntry::file(".DS_Store", "y")}));
    // The archive itself can be read, so this gets past extraction and is refused by the
    // validation, before the folder is changed.
    EXPECT_EQ(restoreAndWait(*manager, snapshotOf("App", folder, hiddenOnly)), false);
    EXPECT_EQ(manager->restoreError(), localized("rollback_validation_failed"));
    EXPECT_EQ(storedHistory().size(), 1);
    EXPECT_EQ(treeFingerprint(folder, true), before);
}

// A safety archive can be made in two ways: by the backup engine for a registered project, or by
// zipping the folder directly. A failure of either stops the restore before the folder is touched
// and leaves no history record.
TEST_F(RollbackManagerTest, ASafetyArchiveThatFailsStopsTheRestoreUntouched)
{
    const QStringList before = treeFingerprint(folder, true);
    // Through the backup engine.
    env.projectList = {makeProject("App", folder)};
    env.backupResult = false;
    auto manager = makeManager();
    EXPECT_EQ(restoreAndWait(*manager, snapshot(), true), false);
    EXPECT_EQ(manager->restoreError(), localized("rollback_error_safety_backup_failed"));
    EXPECT_NE(*manager->restoreError(), "rollback_error_safety_backup_failed");
    EXPECT_EQ(env.backupsAsked, 1);
    // Directly, for a folder no project has.
    env.projectList.clear();
    ops = nullptr;
    // Built by hand because makeManager has no place for a zipper; this one reports failure
    // without writing anything.
    RollbackManager::Dependencies deps = rollbackDependencies(env, notifications);
    deps.historyFolder = historyDir;
    deps.safetyZipper = [](const QString&, const QString&) { return false; };
    RollbackManager direct(deps);
    EXPECT_EQ(restoreAndWait(direct, snapshot(), true), false);
    EXPECT_EQ(direct.restoreError(), localized("rollback_error_safety_backup_failed"));
    EXPECT_TRUE(storedHistory().isEmpty());
    EXPECT_EQ(treeFingerprint(folder, true), before);
}

TEST_F(RollbackManagerTest, SafetyArchivesHoldWhatTheRestoreReplaces)
{
    // Direct route: the whole folder, a new name each time, no separators.
    ScopedTestClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 41), Qt::UTC));
    ProjectSnapshot s = snapshot();
    s.timestamp = QDateTime(QDate(2026, 3, 1), QTime(8, 5), Qt::UTC);
    s.version = "1.2";
    s.description = "a b/c";
    const QString description = RollbackManager::safetyBackupDescription(s);
    EXPECT_TRUE(description.startsWith("PreRestore_to_"));
    // Each character that does not suit a file name is replaced: in "a b/c" the space becomes "_"
    // and the slash "-", which gives "a_b-c".
    EXPECT_TRUE(description.endsWith("_v1.2_a_b-c"));
    EXPECT_FALSE(description.contains(':'));
    EXPECT_FALSE(description.contains(' '));
    auto manager = makeManager();
    ASSERT_EQ(restoreAndWait(*manager, s, true), true);
    // Changes the folder between the two restores, so the second safety archive has other content
    // than the first.
    makeTree(folder, {"second.txt"});
    ASSERT_EQ(restoreAndWait(*manager, s, true), true);
    const QStringList archives = QDir(manager->safetyArchiveFolder()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(archives.size(), 2);
    const QString firstName = RollbackManager::safetyArchiveFileName(s);
    EXPECT_TRUE(archives.contains(firstName));
    EXPECT_TRUE(archives.contains(QString(firstName).replace(".zip", " (2).zip")));
    const QStringList names = zipNames(manager->safetyArchiveFolder() + "/" + firstName);
    // The direct route takes in the whole folder: .git, which the restore leaves alone, as well as
    // src/lib.c, which it removes.
    EXPECT_TRUE(names.contains("App/.git/HEAD"));
    EXPECT_TRUE(names.contains("App/src/lib.c"));

    // Engine route: the project's settings, hidden files included, and only
    // what the restore keeps left out.
    BackupConfiguration stored;
    stored.namingPattern = "{ProjectName}_{Description}";
    stored.excludeGit = false;
    env.projectList = {makeProject("App", folder, stored)};
    BackupConfiguration recorded;
    recorded.excludeNodeModules = false;
    // The record is tied to the snapshot by the archive's path, and its configuration says what
    // the restore leaves out.
    env.history = {successRecord("App", folder, archive, s.timestamp, recorded)};
    ASSERT_EQ(restoreAndWait(*manager, s, true), true);
    ASSERT_TRUE(env.lastBackupConfig);
    // Two configurations are combined. The naming pattern is the project's; the exclusions follow
    // the archive's record: .git is left out although the project includes it, and
    // excludeNodeModules is false as recorded.
    EXPECT_EQ(env.lastBackupConfig->namingPattern, stored.namingPattern);
    EXPECT_TRUE(env.lastBackupConfig->excludeGit);
    EXPECT_FALSE(env.lastBackupConfig->excludeNodeModules);
    EXPECT_TRUE(env.lastBackupConfig->includeHiddenFiles);
    EXPECT_EQ(env.lastBackupDescription, description);

    // A project whose settings cannot be read: the direct route.
    auto unreadable = makeProject("App", folder);
    unreadable->backupConfigData = QByteArray("{not json");
    env.projectList = {unreadable};
    const int asked = env.backupsAsked;
    ASSERT_EQ(restoreAndWait(*manager, s, true), true);
    EXPECT_EQ(env.backupsAsked, asked);
    // Two archives from the direct restores above and one from this restore; the engine is a fake
    // and put none here.
    EXPECT_EQ(QDir(manager->safetyArchiveFolder()).entryList(QDir::Files).size(), 3);
}

TEST_F(RollbackManagerTest, HistoryIsCappedAndAnUnreadableFileIsSetAside)
{
    QList<RestoreRecord> many;
    // The names number the records in file order, so the checks below can tell which end of the
    // list was cut.
    for (int i = 0; i < 150; ++i) {
        RestoreRecord r;
        r.id = QUuid::createUuid();
        r.projectName = QString("P%1").arg(i);
        r.timestamp = QDateTime::currentDateTimeUtc();
        many << r;
    }
    ASSERT_TRUE(RestoreHistoryFile::inFolder(historyDir).save(many));
    auto manager = makeManager();
    // Loading does not shorten the list; the limit takes effect when a restore adds its record.
    EXPECT_EQ(manager->restoreHistory().size(), 150);
    ASSERT_EQ(restoreAndWait(*manager, snapshot()), true);
    const QList<RestoreRecord> stored = storedHistory();
    ASSERT_EQ(stored.size(), 100);
    EXPECT_EQ(stored.first().projectName, "App");
    EXPECT_EQ(stored.at(1).projectName, "P0");
    // The new record and P0 to P98 make 100; P99 to P149 are dropped from the old end.
    EXPECT_EQ(stored.last().projectName, "P98");
    // Reads the raw JSON and not the decoded records, since decoding also takes a lower-case id
    // and would hide a change in the written form.
    const QJsonArray raw = QJsonDocument::fromJson(readFile(historyDir + "/restore_history.json")).array();
    EXPECT_TRUE(raw.first().toObject()["timestamp"].isDouble());
    EXPECT_EQ(raw.first().toObject()["id"].toString(), raw.first().toObject()["id"].toString().toUpper());

    writeFile(historyDir + "/restore_history.json", "{broken");
    auto second = makeManager();
    EXPECT_TRUE(second->restoreHistory().isEmpty());
    const QStringList aside = QDir(historyDir).entryList({"restore_history.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(historyDir + "/" + aside.first()), QByteArray("{broken"));
    ASSERT_EQ(restoreAndWait(*second, snapshot()), true);
    // The next restore begins a new file with its own record alone; the broken one stays under its
    // other name and is not merged in.
    EXPECT_EQ(storedHistory().size(), 1);
}

} // namespace
