// label: names_and_languages
// A project whose folder or name is as long as a file name can be, taken
// along the whole road: back up now, the record, the Projects tab's last
// backup, the preview, a restore with its safety archives, and the next
// start's clean-up of what a killed backup left beside its archive.
#include "backup/BackupManager.h"
#include "fakes/FakeNotificationCenter.h"
#include "restore/RollbackManager.h"
#include "store/LanguageManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/projects/ProjectsModel.h"
#include "ui/timeline/ArchivePreviewModel.h"
#include "util/BackgroundFileWriter.h"
#include "util/Clock.h"
#include "zip/ZipTool.h"

#include "support/BackupTestSupport.h"
#include "support/RestoreTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <climits>

using namespace wisp;
using namespace wisp::test;

namespace {

int bytes(const QString& text)
{
    return int(text.toUtf8().size());
}

// The hidden entries of `folder`.
QStringList hiddenNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(
        QRegularExpression(QStringLiteral("^\\.")));
}

struct Journey {
    const char* label;
    QString projectName;
    QString folderName;
    bool shortened; // the archive name had to be
};

QList<Journey> journeys()
{
    const QString ascii255 = QStringLiteral("Long project name ").repeated(15).left(254) + QLatin1Char('x');
    const QString ascii217 = ascii255.left(216) + QLatin1Char('x');
    const QString cjk255 = QStringLiteral("\u9879\u76EE\u540D\u79F0").repeated(22).left(85);
    // 230 characters, CJK, Arabic and accented letters: about 480 bytes.
    const QString mixed230 =
        QStringLiteral("\u9879\u76EE\u540D\u79F0 \u0645\u0634\u0631\u0648\u0639 \u00E9").repeated(18).left(230);
    return {
        {"255-byte folder name", ascii255, ascii255, true},
        // Project, date, time, description: 253 bytes, as they are.
        {"217-byte folder name", ascii217, ascii217, false},
        {"230-character multi-byte name, 255-byte multi-byte folder", mixed230, cjk255, true},
    };
}

class LongNameJourney : public ::testing::Test {
protected:
    void TearDown() override { BackUpNow::resetForTesting(); }

    ViewTestEnvironment views;
};

} // namespace

TEST_F(LongNameJourney, EveryStepWorks)
{
    for (const Journey& journey : journeys()) {
        SCOPED_TRACE(journey.label);
        const QString folder = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QLatin1Char('/') +
                               journey.folderName;
        makeTree(folder, {"README.md", "src/", "src/main.c"});
        const QStringList before = treeFingerprint(folder);
        BackupConfiguration config;
        config.alwaysAskForDescription = false;
        config.defaultDescription = QStringLiteral("before refactor");
        const ProjectPtr project = views.addProject({.name = journey.projectName, .path = folder,
                                                     .configuration = config});
        const int recordsBefore = int(views.backups().backupHistory().size());

        // Back up now.
        BackUpNow action(views.env, BackUpNow::Caller::Row);
        QSignalSpy finished(&action, &BackUpNow::finished);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(action.trigger(project));
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 60000));
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(finished.first().at(1).toBool()) << log;

        // The record, and what the timeline reads back from its name.
        ASSERT_EQ(views.backups().backupHistory().size(), recordsBefore + 1);
        const BackupRecord record = views.backups().backupHistory().first();
        EXPECT_TRUE(record.success);
        EXPECT_EQ(record.projectName, journey.projectName);
        const QString archiveName = QFileInfo(record.backupPath).fileName();
        EXPECT_TRUE(QFile::exists(record.backupPath));
        EXPECT_LE(bytes(archiveName), 255);
        EXPECT_EQ(log.find("Archive name shortened") != std::string::npos, journey.shortened) << log;
        EXPECT_EQ(archiveName.startsWith(journey.projectName), !journey.shortened) << archiveName.toStdString();
        EXPECT_EQ(ProjectSnapshot::fromRecord(record).description, QStringLiteral("before refactor"));

        // The Projects tab's last backup.
        EXPECT_NE(lastBackupText(*project, Clock::now()), localized(QStringLiteral("projects_never_backed_up")));

        // The preview.
        QObject context;
        std::optional<ArchivePreviewModel> preview;
        ArchivePreviewModel::load(record, &context, [&](const ArchivePreviewModel& p) { preview = p; });
        ASSERT_TRUE(waitUntil([&] { return preview.has_value(); }, 30000));
        EXPECT_TRUE(preview->isAvailable());
        EXPECT_EQ(preview->names(), QStringList{journey.folderName});

        // A restore, with a safety archive through the engine (a registered
        // project) and one of the folder alone (no project has it).
        FakeRestoreEnvironment environment;
        environment.engine = &views.backups();
        environment.directory = views.backupDirectory();
        environment.projectList = {project};
        RollbackManager manager(rollbackDependencies(environment, views.notifications()));
        manager.loadSnapshots();
        const ProjectSnapshot snapshot = manager.projectSnapshots().value(journey.projectName).value(0);
        ASSERT_EQ(snapshot.backupPath, record.backupPath);
        for (const bool registered : {true, false}) {
            SCOPED_TRACE(registered ? "registered" : "not registered");
            environment.projectList = registered ? QList<ProjectPtr>{project} : QList<ProjectPtr>{};
            writeFile(folder + QStringLiteral("/README.md"), "changed");
            makeTree(folder, {"added.txt"});
            ASSERT_EQ(restoreAndWait(manager, snapshot, /*createBackup=*/true, /*skipSafetyCheck=*/false), true);
            EXPECT_EQ(treeFingerprint(folder), before);
        }
        const BackupRecord engineSafety = views.backups().backupHistory().first();
        EXPECT_TRUE(engineSafety.success);
        EXPECT_TRUE(engineSafety.backupPath.contains(QLatin1String("PreRestore_to_")));
        const QStringList direct =
            QDir(manager.safetyArchiveFolder()).entryList({QStringLiteral("*PreRestore_to_*")}, QDir::Files);
        ASSERT_FALSE(direct.isEmpty());
        for (const QString& name : direct + QStringList{QFileInfo(engineSafety.backupPath).fileName()})
            EXPECT_LE(bytes(name), 255) << name.toStdString();

        // A backup killed while writing leaves its temporary archive beside
        // the archive, under the name the writer gives it: the next start
        // removes it, and only it.
        QString leftover;
        {
            BackgroundFileWriter::shared().waitForIdle();
            const QStringList existing = hiddenNames(views.backupDirectory());
            ZipTool writer(record.backupPath);
            ASSERT_TRUE(writer.open());
            QStringList hidden = hiddenNames(views.backupDirectory());
            for (const QString& name : existing)
                hidden.removeAll(name);
            ASSERT_EQ(hidden.size(), 1);
            leftover = views.backupDirectory() + QLatin1Char('/') + hidden.first();
            EXPECT_LE(bytes(hidden.first()), 255);
        }
        ASSERT_TRUE(writeFile(leftover, "partial"));
        bool recovered = false;
        manager.recoverInterruptedRestores([&] { recovered = true; });
        ASSERT_TRUE(waitUntil([&] { return recovered; }, 60000));
        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_TRUE(QFile::exists(record.backupPath));
        EXPECT_TRUE(QFile::exists(engineSafety.backupPath));
    }
}

// Where a name cannot be made to fit, the backup fails before any work, its
// record says why, and the user is told it failed.
TEST_F(LongNameJourney, ANameThatCannotFitFailsWithItsReason)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QStringLiteral("/App");
    makeTree(folder, {"README.md"});
    // A destination folder so deep that the archive's path would pass the
    // system's path limit.
    QString deep = TestEnvironment::makeTempDir(QStringLiteral("deep"));
    while (bytes(deep) + 2 <= PATH_MAX - 20)
        deep += QLatin1Char('/') + QString(std::min(200, PATH_MAX - 21 - bytes(deep)), QLatin1Char('d'));

    const struct {
        const char* label;
        QString pattern;
        QString destination;
        QString reason;
    } cases[] = {
        {"the pattern's own text", QString(300, QLatin1Char('p')) + QStringLiteral("_{ProjectName}"), QString(),
         QStringLiteral("Archive name too long for the destination: 308 bytes, at most 255")},
        {"the destination's path", QStringLiteral("{ProjectName}_{Date}_{Time}_{Description}"), deep,
         QStringLiteral("Archive path too long for the file system: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BackupConfiguration config;
        config.namingPattern = c.pattern;
        config.destinationPath = c.destination;
        EXPECT_EQ(backUpAndWait(views.backups(), makeProject(QStringLiteral("App"), folder), config), false);
        const BackupRecord record = views.backups().backupHistory().first();
        EXPECT_FALSE(record.success);
        ASSERT_TRUE(record.errorMessage);
        EXPECT_TRUE(record.errorMessage->startsWith(c.reason)) << record.errorMessage->toStdString();
        ASSERT_TRUE(waitUntil([&] { return !views.notifications().requests.isEmpty(); }));
        EXPECT_EQ(views.notifications().requests.takeLast().title, QStringLiteral("Backup Failed"));
        const QString destination = c.destination.isEmpty() ? views.backupDirectory() : c.destination;
        EXPECT_TRUE(QDir(destination).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".zip")).isEmpty());
    }
}
