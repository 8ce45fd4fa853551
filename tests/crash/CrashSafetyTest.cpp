// label: crash_safety
// Work killed at any moment leaves nothing of ours behind once the app starts
// again, and no finished archive goes unlisted. The work runs in a child
// process under a file-size limit: the first write that would pass the limit
// kills it (SIGXFSZ, turned into SIGKILL), so each case is killed inside one
// chosen write of the real code. The parent then makes the next start (the
// start-up pass of the restore and backup managers) in the same home.
#include "backup/ArchiveRecordJournal.h"
#include "backup/BackupHistoryFile.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/iCloudProvider.h"
#include "restore/LeftoverSweep.h"
#include "restore/RestoreArchiveAccess.h"
#include "restore/RestoreHistoryFile.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"
#include "util/AtomicFileWriter.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/FileNameBytes.h"
#include "util/SafeFormatter.h"
#include "util/SwapJournal.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/KillingSwapOperations.h"
#include "support/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Points the process's home and XDG folders (and so every path of the app)
// at `home`.
void useHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + "/.local/state"));
    UserDefaults::reloadStandardForTesting();
}

QByteArray noise(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return data;
}

BackupConfiguration projectConfiguration(bool encrypted)
{
    BackupConfiguration config = configurationWithoutExclusions();
    if (encrypted) {
        config.usePassword = true;
        config.password = QStringLiteral("s3cret pass");
    }
    return config;
}

// The app's managers as a start makes them, in the current home (cloud sync
// as the settings there say, its sweep of partial copies installed). A child
// given WISP_CRASH_KILL_AT_OP dies at that file operation of a restore's
// swap (WISP_CRASH_KILL_WHEN: "before" or "after" it).
struct App {
    explicit App(bool registered, bool encrypted = false)
    {
        if (const int at = qEnvironmentVariableIntValue("WISP_CRASH_KILL_AT_OP"); at > 0)
            killing = std::make_unique<KillingSwapOperations>(
                at, qEnvironmentVariable("WISP_CRASH_KILL_WHEN") == QLatin1String("after"));
        BackupManager::Dependencies backupDeps;
        backupDeps.notifications = &notifications;
        backup = std::make_unique<BackupManager>(backupDeps);
        project = makeProject(QStringLiteral("proj"), QDir::homePath() + "/projects/proj",
                              projectConfiguration(encrypted));
        environment.engine = backup.get();
        environment.directory = backup->backupDirectory();
        if (registered)
            environment.projectList = {project};
        RollbackManager::Dependencies restoreDeps;
        restoreDeps.environment = &environment;
        restoreDeps.notifications = &notifications;
        restoreDeps.successNotificationDelayMs = 0;
        restoreDeps.fileOperations = killing.get();
        rollback = std::make_unique<RollbackManager>(restoreDeps);
        CloudSyncManager::Dependencies cloudDeps;
        cloudDeps.backupHistory = [this] {
            QList<CloudSyncArchive> archives;
            for (const BackupRecord& record : backup->backupHistory())
                archives.append(CloudSyncArchive::from(record));
            return archives;
        };
        cloud = std::make_unique<CloudSyncManager>(cloudDeps);
        LeftoverSweep::install([this] { return cloud->interruptedCopySweep(); });
    }
    ~App()
    {
        BackgroundWorker::shared().waitForIdle();
        BackgroundFileWriter::shared().waitForIdle();
        LeftoverSweep::install({});
    }

    // The start-up pass; returns once it has ended.
    void recoverInterruptedWork()
    {
        bool done = false;
        rollback->recoverInterruptedRestores([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        processPendingEvents(); // the notification is posted once its permission is known
        BackgroundWorker::shared().waitForIdle(); // the journal is cleared there
        BackgroundFileWriter::shared().waitForIdle();
    }

    FakeNotificationCenter notifications;
    FakeRestoreEnvironment environment;
    std::unique_ptr<KillingSwapOperations> killing;
    std::unique_ptr<BackupManager> backup;
    std::unique_ptr<RollbackManager> rollback;
    std::unique_ptr<CloudSyncManager> cloud;
    ProjectPtr project;
};

// Every name of ours a piece of work cut short can leave, anywhere in the home.
QStringList leftovers(const QString& home)
{
    static const QRegularExpression ours(QStringLiteral(
        "^(validate_zip_|\\.restore_extract_|\\.restore_previous_|\\.restore_journal_)|\\.tmp-[A-Za-z0-9]{6}$|"
        "^\\..+\\.zip\\.(upload-)?[A-Za-z0-9]{6}$"));
    QStringList found;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (ours.match(it.fileName()).hasMatch() || it.filePath().contains("/unrecorded_archives/") ||
            it.filePath().contains("/unrecorded_restores/"))
            found << it.filePath().mid(home.size());
    }
    return found;
}

// `count` copies of `prototype` with ids of their own, newest first.
template <typename Record>
QList<Record> copies(Record prototype, int count)
{
    QList<Record> records;
    for (int i = 0; i < count; ++i) {
        prototype.id = QUuid::createUuid();
        prototype.timestamp = QDateTime::fromSecsSinceEpoch(1700000000 - i, Qt::UTC);
        records.append(prototype);
    }
    return records;
}

// A backup history of `count` records whose configurations carry passwords
// (about 700 bytes each).
QList<BackupRecord> filler(int count)
{
    BackupRecord older;
    older.projectName = QStringLiteral("older");
    older.sourcePath = QStringLiteral("/nowhere/older");
    older.backupPath = QStringLiteral("/nowhere/older.zip");
    older.fileSize = 10;
    older.success = true;
    older.config = projectConfiguration(true);
    return copies(older, count);
}

QList<RestoreRecord> restoreFiller(int count)
{
    RestoreRecord older;
    older.projectName = QStringLiteral("older");
    older.sourcePath = QStringLiteral("/nowhere/older");
    older.restoredFromPath = QStringLiteral("/nowhere/older.zip");
    older.success = true;
    return copies(older, count);
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestEnvironment::makeTempDir(QStringLiteral("home"));
        useHome(home);
        project = home + "/projects/proj";
    }

    // The snapshot: the project folder holding `snapshotFiles`, backed up;
    // then the folder holds `currentFiles`. Returns the folder's fingerprint.
    QStringList makeSnapshot(const QMap<QString, QByteArray>& snapshotFiles,
                             const QMap<QString, QByteArray>& currentFiles, bool encrypted = false,
                             const std::optional<QString>& description = std::nullopt)
    {
        writeFiles(snapshotFiles);
        snapshotTree = projectTree();
        {
            App app(true, encrypted);
            EXPECT_EQ(backUpAndWait(*app.backup, app.project, std::nullopt, description), std::optional(true));
        }
        std::filesystem::remove_all(std::filesystem::path(fileNameBytes(project).toStdString()));
        writeFiles(currentFiles);
        return projectTree();
    }

    // Files of the project by their names' very bytes (FileNameBytes), as
    // names that are not UTF-8 need.
    void writeFiles(const QMap<QString, QByteArray>& files)
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString path = project + "/" + it.key();
            std::filesystem::create_directories(fileNameBytes(path.section('/', 0, -2)).toStdString());
            ASSERT_TRUE(writeBytes(fileNameBytes(path), it.value()));
        }
    }

    // The project folder's tree, every name by its bytes.
    QStringList projectTree() const { return byteTree(fileNameBytes(project)); }

    // Runs the scenario in a child until it ends or the limit kills it;
    // true when it was killed. `extra`: more of the child's environment.
    bool runChild(const QString& scenario, qint64 limit, bool registered = true, bool createBackup = false,
                  bool encrypted = false, const QMap<QString, QString>& extra = {})
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("WISP_CRASH_HOME", home);
        env.insert("WISP_CRASH_SCENARIO", scenario);
        env.insert("WISP_CRASH_LIMIT", QString::number(limit));
        env.insert("WISP_CRASH_REGISTERED", registered ? "1" : "0");
        env.insert("WISP_CRASH_SAFETY_ARCHIVE", createBackup ? "1" : "0");
        env.insert("WISP_CRASH_ENCRYPTED", encrypted ? "1" : "0");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        // The child's own test folders go with ours.
        env.insert("TMPDIR", TestEnvironment::makeTempDir(QStringLiteral("child")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CrashChild.*"});
        EXPECT_TRUE(child.waitForFinished(budgetMs(180000)));
        childOutput = child.readAll();
        if (child.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(child.exitCode(), 0) << childOutput.toStdString();
        }
        return child.exitStatus() == QProcess::CrashExit;
    }

    QString dataFolder() const { return home + "/.local/share/wisp-backup"; }
    QString documents() const { return home + "/Documents/WispBackup"; }

    QString home;
    QString project;
    QStringList snapshotTree;
    QByteArray childOutput;
};

} // namespace

// The child: runs only when a CrashSafety test starts it.
TEST(CrashChild, Run)
{
    const QString home = qEnvironmentVariable("WISP_CRASH_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "started by the CrashSafety tests";
    useHome(home);
    const bool encrypted = qEnvironmentVariable("WISP_CRASH_ENCRYPTED") == QLatin1String("1");
    App app(qEnvironmentVariable("WISP_CRASH_REGISTERED") == QLatin1String("1"), encrypted);
    const QString scenario = qEnvironmentVariable("WISP_CRASH_SCENARIO");

    if (const qint64 limit = qEnvironmentVariable("WISP_CRASH_LIMIT").toLongLong(); limit > 0) {
        std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        const struct rlimit size {rlim_t(limit), rlim_t(limit)};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &size), 0);
    }
    bool finished = false;
    if (scenario == QLatin1String("backup")) {
        app.backup->performBackup(app.project, std::nullopt, std::nullopt, [&](bool) { finished = true; });
    } else if (scenario == QLatin1String("restore")) {
        const ProjectSnapshot snapshot = app.rollback->projectSnapshots().value(QStringLiteral("proj")).value(0);
        ASSERT_FALSE(snapshot.backupPath.isEmpty());
        ASSERT_TRUE(app.rollback->restoreSnapshot(
            snapshot, qEnvironmentVariable("WISP_CRASH_SAFETY_ARCHIVE") == QLatin1String("1"),
            /*skipSafetyCheck=*/qEnvironmentVariable("WISP_CRASH_SKIP_CHECK") == QLatin1String("1"),
            encrypted ? std::optional(projectConfiguration(true).password) : std::nullopt,
            [&](bool) { finished = true; }));
    } else if (scenario == QLatin1String("cloud")) {
        ASSERT_FALSE(app.backup->backupHistory().isEmpty());
        app.cloud->syncBackup(app.backup->backupHistory().first(), [&](bool) { finished = true; });
    } else if (scenario == QLatin1String("settings")) {
        UserDefaults::standard().set(QStringLiteral("crashTestValue"), noise(64 * 1024));
        finished = true;
    }
    ASSERT_TRUE(waitUntil([&] { return finished; }, 120000));
}

// Each piece of work killed inside its own write leaves its leftover: the
// next start removes it, says so once, and the project folder is as the work
// left it (untouched, or the snapshot when the restore had finished, which
// the start then records).
TEST_F(CrashSafety, TheNextStartRemovesWhatAKilledWriteLeftAndSaysSoOnce)
{
    struct Case {
        const char* name;
        const char* scenario;
        bool bigFileInSnapshot; // the check's trial extraction writes it
        bool bigFileInFolder;   // the safety archive holds it
        bool createBackup;
        int restoreRecords;  // restore history before the restore
        qint64 limit;
        QString leftoverPattern; // what the kill left, relative to the home
        bool folderRestored;     // and recorded by the next start
    };
    const Case cases[] = {
        {"the check's trial extraction", "restore", true, false, false, 0, 64 * 1024,
         "^/\\.local/share/wisp-backup/validate_zip_[0-9A-F-]{36}$", false},
        {"the safety archive", "restore", false, true, true, 0, 64 * 1024,
         "^/Documents/WispBackup/pre_restore_backups/\\.proj_PreRestore_to_.*\\.zip\\.[A-Za-z0-9]{6}$", false},
        {"the restore history", "restore", false, false, false, 100, 8 * 1024,
         "^/Documents/WispBackup/\\.restore_history\\.json\\.tmp-[A-Za-z0-9]{6}$", true},
        {"the settings", "settings", false, false, false, 0, 16 * 1024,
         "^/\\.config/wisp-backup/\\.settings\\.json\\.tmp-[A-Za-z0-9]{6}$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QMap<QString, QByteArray> snapshotFiles{{"a.txt", "new a"}, {"src/main.c", "new main"}};
        if (c.bigFileInSnapshot)
            snapshotFiles.insert("big.bin", noise(200 * 1024));
        QMap<QString, QByteArray> currentFiles{{"a.txt", "old a"}, {"docs/old.md", "old doc"}};
        if (c.bigFileInFolder)
            currentFiles.insert("big.bin", noise(200 * 1024));
        const QStringList before = makeSnapshot(snapshotFiles, currentFiles);
        if (c.restoreRecords > 0) {
            ASSERT_TRUE(RestoreHistoryFile::inFolder(documents()).save(restoreFiller(c.restoreRecords)));
        }
        // The safety archive of a folder no project has goes to its own folder.
        ASSERT_TRUE(runChild(c.scenario, c.limit, /*registered=*/!c.createBackup, c.createBackup))
            << childOutput.toStdString();

        // The settings are written on a thread of their own, so the same kill
        // may also cut a settings write short: the next start removes both. A
        // restore whose swap was done still has its record announced.
        const QRegularExpression expected(c.leftoverPattern);
        const QRegularExpression settingsWrite(QStringLiteral("^/\\.config/wisp-backup/\\.settings\\.json\\.tmp-[A-Za-z0-9]{6}$"));
        const QRegularExpression announced(
            QStringLiteral("^/\\.local/share/wisp-backup/unrecorded_restores/[0-9A-F-]{36}\\.json$"));
        const QStringList left = leftovers(home);
        ASSERT_FALSE(left.isEmpty());
        EXPECT_EQ(left.filter(expected).size(), 1) << left.join('\n').toStdString();
        EXPECT_EQ(left.filter(announced).size(), c.folderRestored ? 1 : 0) << left.join('\n').toStdString();
        for (const QString& path : left)
            EXPECT_TRUE(expected.match(path).hasMatch() || settingsWrite.match(path).hasMatch() ||
                        announced.match(path).hasMatch())
                << path.toStdString();

        App app(/*registered=*/true);
        app.recoverInterruptedWork();
        EXPECT_EQ(leftovers(home), QStringList());
        EXPECT_EQ(projectTree(), c.folderRestored ? snapshotTree : before);
        ASSERT_EQ(app.notifications.requests.size(), 1);
        const QString leftoversText = localized(QStringLiteral("interrupted_work_leftovers_body"));
        EXPECT_EQ(app.notifications.requests.first().body,
                  c.folderRestored
                      ? format(localized(QStringLiteral("restore_interrupted_recorded_body")), project) + " " +
                            leftoversText
                      : leftoversText);
        // The histories the kill cut short still read whole.
        EXPECT_TRUE(RestoreHistoryFile::inFolder(documents()).load().ok);
        const QList<RestoreRecord>& restores = app.rollback->restoreHistory();
        EXPECT_EQ(restores.size(), std::min(c.restoreRecords + int(c.folderRestored), 100));
        if (c.folderRestored) {
            EXPECT_EQ(restores.first().sourcePath, project);
            EXPECT_TRUE(restores.first().success);
        }

        app.recoverInterruptedWork();
        EXPECT_EQ(app.notifications.requests.size(), 1); // nothing left to tell
    }
}

// A backup killed between its archive's rename and its record's save: the
// next start gives the archive the record its backup would have made, or
// removes it when it does not test sound; one killed while writing its
// archive leaves nothing.
TEST_F(CrashSafety, AnArchiveLeftUnrecordedIsRecordedOrRemovedAtTheNextStart)
{
    struct Case {
        const char* name;
        bool bigProject;     // the kill comes inside the archive itself
        bool damageArchive;  // the archive found after the kill does not test sound
    };
    const Case cases[] = {
        {"renamed, not recorded", false, false},
        {"renamed, not recorded, damaged", false, true},
        {"killed while writing the archive", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeFile(project + "/a.txt", "a");
        writeFile(project + "/src/main.c", "int main() {}");
        if (c.bigProject)
            writeFile(project + "/big.bin", noise(200 * 1024));
        // 60 records: the history file is larger than the small archive and its journal entry.
        const QList<BackupRecord> older = filler(60);
        ASSERT_TRUE(BackupHistoryFile(documents() + "/backup_history.json").save(older));
        ASSERT_TRUE(runChild("backup", 16 * 1024, true, false, /*encrypted=*/true)) << childOutput.toStdString();

        const QList<ArchiveRecordJournal::Entry> journal = ArchiveRecordJournal().entries();
        ASSERT_EQ(journal.size(), 1);
        ASSERT_TRUE(journal.first().record.has_value());
        const BackupRecord announced = *journal.first().record;
        const QString archive = announced.backupPath;
        EXPECT_EQ(QFileInfo::exists(archive), !c.bigProject);
        if (c.damageArchive) {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(file.size() / 3);
            file.write(QByteArray(64, 'x'));
        }

        App app(/*registered=*/true, /*encrypted=*/true);
        testing::internal::CaptureStdout();
        app.recoverInterruptedWork();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(leftovers(home), QStringList()) << "the journal entry and partial archives go";
        ASSERT_EQ(app.notifications.requests.size(), 1);
        const QString told = app.notifications.requests.first().body;
        const QList<BackupRecord>& history = app.backup->backupHistory();
        if (c.bigProject) {
            EXPECT_EQ(history, older);
            EXPECT_EQ(told, localized(QStringLiteral("interrupted_work_leftovers_body")));
        } else if (c.damageArchive) {
            EXPECT_EQ(history, older);
            EXPECT_FALSE(QFileInfo::exists(archive));
            EXPECT_NE(out.find("does not test sound"), std::string::npos) << out;
            EXPECT_TRUE(told.contains(QFileInfo(archive).fileName())) << told.toStdString();
        } else {
            ASSERT_EQ(history.size(), older.size() + 1);
            BackupRecord expected = announced;
            expected.fileSize = QFileInfo(archive).size();
            // Made when the archive was complete.
            expected.timestamp = QFileInfo(archive).lastModified().toUTC();
            expected.timestamp = QDateTime::fromSecsSinceEpoch(expected.timestamp.toSecsSinceEpoch(), Qt::UTC);
            EXPECT_EQ(history.first(), expected); // configuration and password included
            EXPECT_EQ(history.mid(1), older);
            EXPECT_TRUE(RestoreArchiveAccess::test(archive, announced.config->password));
            EXPECT_TRUE(told.contains(QFileInfo(archive).fileName())) << told.toStdString();
            // What the start saved is what a later start reads.
            const BackupHistoryFile::LoadResult stored = BackupHistoryFile(app.backup->historyFilePath()).load();
            ASSERT_TRUE(stored.ok);
            EXPECT_EQ(stored.records, history);
        }
        app.recoverInterruptedWork();
        EXPECT_EQ(app.notifications.requests.size(), 1);
    }
}

// A journal entry whose record the history already holds (the crash came
// between the save and the entry's removal) goes without a word, and a
// backup that ends normally leaves no entry.
TEST_F(CrashSafety, AnEntryAlreadyRecordedGoesQuietly)
{
    writeFile(project + "/a.txt", "a");
    BackupRecord recorded;
    {
        App app(true);
        ASSERT_EQ(backUpAndWait(*app.backup, app.project), std::optional(true));
        BackgroundWorker::shared().waitForIdle();
        EXPECT_TRUE(ArchiveRecordJournal().entries().isEmpty());
        recorded = app.backup->backupHistory().first();
    }
    ASSERT_TRUE(ArchiveRecordJournal().announce(recorded));

    App app(true);
    app.recoverInterruptedWork();
    EXPECT_TRUE(ArchiveRecordJournal().entries().isEmpty());
    EXPECT_EQ(app.backup->backupHistory(), QList<BackupRecord>{recorded});
    EXPECT_TRUE(app.notifications.requests.isEmpty());
}

// A kill at any of a restore's writes (the check, the safety archive through
// the backup engine, the histories, the extraction): after the next start
// the folder is exactly its old contents or exactly the snapshot, and
// nothing of ours is left anywhere.
TEST_F(CrashSafety, AKillAtAnyWriteOfARestoreLeavesOldOrNewAndNothingElse)
{
    // Sizes grow from write to write, so that doubling the limit moves the
    // kill from the check's files to the safety archive, then to the backup
    // history that records it (100 records).
    int killed = 0;
    bool ranThrough = false;
    for (qint64 limit = 512; !ranThrough && limit < 64 * 1024 * 1024; limit *= 2) {
        SCOPED_TRACE(limit);
        SetUp();
        const QStringList before =
            makeSnapshot({{"a.txt", "new a"}, {"src/main.c", noise(3 * 1024)}},
                         {{"a.txt", "old a"}, {"docs/old.md", noise(2 * 1024)}, {"media/clip.bin", noise(4 * 1024)}});
        const QString historyPath = documents() + "/backup_history.json";
        ASSERT_TRUE(BackupHistoryFile(historyPath).save(BackupHistoryFile(historyPath).load().records + filler(99)));
        ranThrough = !runChild("restore", limit, /*registered=*/true, /*createBackup=*/true);
        killed += !ranThrough;

        App app(true);
        app.recoverInterruptedWork();
        EXPECT_EQ(leftovers(home), QStringList());
        const QStringList tree = projectTree();
        EXPECT_EQ(tree, ranThrough ? snapshotTree : before) << tree.join('\n').toStdString();
        EXPECT_TRUE(BackupHistoryFile(historyPath).load().ok);
        EXPECT_TRUE(RestoreHistoryFile::inFolder(documents()).load().ok);
        EXPECT_LE(app.notifications.requests.size(), 1);
    }
    EXPECT_TRUE(ranThrough);
    EXPECT_GE(killed, 5);
}

// A restore killed at any step of its swap or after it (each file operation,
// before and after it; the save of its record), names that are not UTF-8
// among the entries it moves and announces: after the next start the
// folder is its old contents without a record, or the snapshot with exactly
// the record the restore would have made, and later starts add none.
TEST_F(CrashSafety, ARestoreCutShortAfterItsSwapIsRecordedOnceByTheNextStart)
{
    int recordedByTheStart = 0;
    int undone = 0;
    // `op`: the swap's file operation to die at, counting from 1 (0: none);
    // `limit`: a write passing this size kills. True when the child was killed.
    const auto killAndStart = [&](int op, bool after, qint64 limit, int olderRecords) {
        SCOPED_TRACE(
            QStringLiteral("op %1 %2, limit %3").arg(op).arg(after ? "after" : "before").arg(limit).toStdString());
        SetUp();
        // Names that are not UTF-8 among them, at the top where the swap moves them.
        const QStringList before = makeSnapshot(
            {{"a.txt", "new a"}, {"src/main.c", "new main"}, {fileNameText("caf\xE9.txt"), "new e9"},
             {fileNameText("d\xFCr/in.txt"), "new in"}},
            {{"a.txt", "old a"}, {"docs/old.md", "old doc"}, {fileNameText("caf\xE9.txt"), "old e9"},
             {fileNameText("caf\xE8.txt"), "old e8"}},
            false, QStringLiteral("before refactor"));
        const QList<RestoreRecord> older = restoreFiller(olderRecords);
        EXPECT_TRUE(RestoreHistoryFile::inFolder(documents()).save(older));
        QMap<QString, QString> extra{{"WISP_CRASH_SKIP_CHECK", "1"}};
        if (op > 0) {
            extra.insert("WISP_CRASH_KILL_AT_OP", QString::number(op));
            extra.insert("WISP_CRASH_KILL_WHEN", after ? "after" : "before");
        }
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        const bool killed = runChild("restore", limit, true, false, false, extra);

        App app(true);
        const ProjectSnapshot snapshot = app.rollback->projectSnapshots().value(QStringLiteral("proj")).value(0);
        EXPECT_TRUE(snapshot.description.has_value());
        app.recoverInterruptedWork();
        EXPECT_EQ(leftovers(home), QStringList());
        const QStringList tree = projectTree();
        const bool restored = tree == snapshotTree;
        EXPECT_TRUE(restored || tree == before) << tree.join('\n').toStdString();

        QList<RestoreRecord> made;
        for (const RestoreRecord& record : app.rollback->restoreHistory()) {
            if (record.projectName == QLatin1String("proj"))
                made.append(record);
        }
        EXPECT_EQ(made.size(), restored ? 1 : 0);
        if (restored && made.size() == 1) {
            const RestoreRecord& record = made.first();
            EXPECT_EQ(record.sourcePath, project);
            EXPECT_EQ(record.restoredFromPath, snapshot.backupPath);
            EXPECT_EQ(record.description, snapshot.description);
            EXPECT_TRUE(record.success);
            EXPECT_FALSE(record.errorMessage.has_value());
            EXPECT_GE(record.timestamp, started);
            EXPECT_LE(record.timestamp, QDateTime::currentDateTimeUtc());
            EXPECT_EQ(app.rollback->restoreHistory().first(), record);
        }
        EXPECT_EQ(app.rollback->restoreHistory().size(), std::min<qsizetype>(older.size() + made.size(), 100));
        if (killed && restored) {
            ++recordedByTheStart;
            EXPECT_EQ(app.notifications.requests.size(), 1);
            EXPECT_TRUE(app.notifications.requests.value(0).body.contains(
                format(localized(QStringLiteral("restore_interrupted_recorded_body")), project)))
                << app.notifications.requests.value(0).body.toStdString();
        } else {
            undone += killed;
            EXPECT_LE(app.notifications.requests.size(), 1);
        }

        // What the start saved is what the next one reads, and no start adds to it.
        const QList<RestoreRecord> history = app.rollback->restoreHistory();
        EXPECT_EQ(RestoreHistoryFile::inFolder(documents()).load().records, history);
        const qsizetype told = app.notifications.requests.size();
        app.recoverInterruptedWork();
        EXPECT_EQ(app.notifications.requests.size(), told);
        App again(true);
        again.recoverInterruptedWork();
        EXPECT_EQ(again.rollback->restoreHistory(), history);
        EXPECT_TRUE(again.notifications.requests.isEmpty());
        return killed;
    };

    for (const bool after : {false, true}) {
        int op = 1;
        while (killAndStart(op, after, 0, 3) && op < 40)
            ++op;
        EXPECT_GT(op, 4) << "the restore ran through at operation " << op;
    }
    // The save of the record itself: 100 older records make it the largest write.
    EXPECT_TRUE(killAndStart(0, false, 8 * 1024, 100));
    EXPECT_GE(recordedByTheStart, 4);
    EXPECT_GE(undone, 4);
}

// A crash after the restore's record was saved, before its announcement was
// withdrawn, gives no second record; a journal of an older version (no record
// in it) still has its swap finished, and records nothing, as the snapshot is
// unknown. Either way the user is told once, or not at all.
TEST_F(CrashSafety, TheStartMakesNoRecordTwiceNorOneItCannotVouchFor)
{
    makeSnapshot({{"a.txt", "new a"}}, {{"a.txt", "old a"}});
    QList<RestoreRecord> history;
    {
        App app(true);
        const ProjectSnapshot snapshot = app.rollback->projectSnapshots().value(QStringLiteral("proj")).value(0);
        ASSERT_EQ(restoreAndWait(*app.rollback, snapshot), std::optional(true));
        history = app.rollback->restoreHistory();
        ASSERT_EQ(history.size(), 1);
    }
    ASSERT_EQ(leftovers(home), QStringList());

    // Saved, not withdrawn: the committed swap's announcement is still there.
    QString error;
    {
        SwapJournal swap;
        ASSERT_TRUE(swap.begin(project, "SAVED", project + "/.restore_previous_SAVED",
                               project + "/.restore_extract_SAVED", &error, history.first().id,
                               history.first().toJson()))
            << error.toStdString();
        ASSERT_TRUE(swap.commit(false, &error)) << error.toStdString();
        swap.finish();
    }
    {
        App app(true);
        app.recoverInterruptedWork();
        EXPECT_EQ(app.rollback->restoreHistory(), history);
        EXPECT_TRUE(app.notifications.requests.isEmpty());
        EXPECT_EQ(leftovers(home), QStringList());
    }

    // An older version's journal, committed, its set-aside folder still there.
    writeFile(project + "/.restore_previous_OLDER/a.txt", "old a");
    {
        SwapJournal swap;
        ASSERT_TRUE(swap.begin(project, "OLDER", project + "/.restore_previous_OLDER",
                               project + "/.restore_extract_OLDER", &error));
        ASSERT_TRUE(swap.commit(false, &error)) << error.toStdString();
    } // killed before the journal went
    App app(true);
    app.recoverInterruptedWork();
    EXPECT_EQ(projectTree(), snapshotTree);
    EXPECT_EQ(leftovers(home), QStringList());
    EXPECT_EQ(app.rollback->restoreHistory(), history);
    ASSERT_EQ(app.notifications.requests.size(), 1);
    EXPECT_EQ(app.notifications.requests.first().body,
              format(localized(QStringLiteral("restore_interrupted_body")), project));
}

// A copy into the iCloud Drive folder killed midway leaves a partial file in
// the folder the user's sync client uploads: the next start removes it and
// says so once; the archive has no upload record, so the next sync run
// copies it again.
TEST_F(CrashSafety, ACopyToICloudDriveKilledMidwayLeavesNothingThereAndIsCopiedAgain)
{
    writeFile(project + "/a.txt", "a");
    writeFile(project + "/big.bin", noise(3 * 1024 * 1024));
    const QString container = home + "/iCloud Drive";
    ASSERT_TRUE(QDir().mkpath(container));
    {
        App app(true);
        ASSERT_EQ(backUpAndWait(*app.backup, app.project), std::optional(true));
        ICloudDriveFolder::setPath(container);
        CloudSyncConfiguration settings = app.cloud->configuration();
        settings.isEnabled = true;
        settings.provider = CloudProvider::iCloud;
        app.cloud->setConfiguration(settings);
        ASSERT_TRUE(app.cloud->saveConfiguration());
    }
    ASSERT_TRUE(runChild("cloud", 1024 * 1024)) << childOutput.toStdString();
    const QString folder = container + "/WispBackup/proj";
    const QStringList partial = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(partial.size(), 1);
    EXPECT_TRUE(iCloudProvider::isTemporaryName(QFile::encodeName(partial.first())));

    App app(true);
    app.recoverInterruptedWork();
    EXPECT_EQ(leftovers(home), QStringList());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(app.notifications.requests.size(), 1);
    EXPECT_EQ(app.notifications.requests.first().body, localized(QStringLiteral("interrupted_work_leftovers_body")));
    EXPECT_TRUE(app.cloud->syncHistory().isEmpty());

    const BackupRecord archive = app.backup->backupHistory().first();
    std::optional<int> uploaded;
    app.cloud->syncAllBackups([&](int count) { uploaded = count; });
    ASSERT_TRUE(waitUntil([&] { return uploaded.has_value(); }, 60000));
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(readFile(folder + "/" + QFileInfo(archive.backupPath).fileName()), readFile(archive.backupPath));
    app.recoverInterruptedWork();
    EXPECT_EQ(app.notifications.requests.size(), 1);
}

// Only what is provably ours goes: exact names of our own files, regular
// files and folders of this user, never a link, never a look-alike.
TEST_F(CrashSafety, TheStartRemovesOnlyWhatIsProvablyOurs)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QStringList ours{"/Documents/WispBackup/.backup_history.json.tmp-Ab12Cd",
                           "/Documents/WispBackup/.sync_history.json.tmp-Ab12Cd",
                           "/Documents/WispBackup/.older.zip.Ab12Cd",
                           "/.config/wisp-backup/.settings.json.tmp-Ab12Cd",
                           "/.local/share/wisp-backup/validate_zip_" + uuid + "/src/main.c"};
    const QStringList theirs{"/Documents/WispBackup/.notes.txt.tmp-Ab12Cd",
                             "/Documents/WispBackup/.backup_history.json.tmp-Ab12C",
                             "/Documents/WispBackup/backup_history.json.tmp-Ab12Cd",
                             "/Documents/WispBackup/.older.zip.bak",
                             "/.local/share/wisp-backup/validate_zip_mine/keep.txt",
                             "/projects/elsewhere/.older.zip.Ab12Cd"};
    for (const QString& path : ours + theirs)
        writeFile(home + path, "x");
    // A link named like a scratch folder, pointing at the user's files.
    const QString linked = "/.local/share/wisp-backup/validate_zip_" +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(QFile::link(home + "/projects/elsewhere", home + linked));

    App app(true);
    app.recoverInterruptedWork();
    for (const QString& path : ours)
        EXPECT_FALSE(QFileInfo::exists(home + path)) << path.toStdString();
    for (const QString& path : theirs)
        EXPECT_TRUE(QFileInfo::exists(home + path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(home + linked).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home + "/projects/elsewhere/.older.zip.Ab12Cd"));
    EXPECT_EQ(app.notifications.requests.size(), 1);
}

// The settings folder holds cloud tokens: owner-only, also when an older
// version made it readable to others.
TEST_F(CrashSafety, TheSettingsFolderIsTheUsersAlone)
{
    const QString folder = home + "/.config/wisp-backup";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    UserDefaults::reloadStandardForTesting();
    UserDefaults::standard().set(QStringLiteral("someKey"), true);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
