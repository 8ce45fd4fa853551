// label: activity_view
#include "ui/dashboard/ActivityFilterBar.h"
#include "ui/dashboard/ActivityRowView.h"
#include "ui/dashboard/ActivityView.h"

#include "backup/BackupHistoryFile.h"
#include "backup/BackupManager.h"
#include "platform/linux/FileSystemAccessRecords.h"
#include "restore/RestoreHistoryStore.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"
#include "util/Clock.h"

#include "fakes/FakeNotificationCenter.h"
#include "fakes/RegistryFakes.h"
#include "restore/RestoreTestSupport.h"
#include "support/BackupTestSupport.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::utc());

// The registered projects, their folders, archives and both histories, on
// real managers over temporary folders. The data set stays fixed so the
// pictures stay the same.
class ActivityFixture {
public:
    ActivityFixture()
    {
        root = TestEnvironment::makeTempDir("activity");
        archives = root + "/Backups";
        makeTree(root, {"Notes App/", "Notes App/a.txt", "Wisp Site/", "Wisp Site/index.html", "Backups/"});
        siteArchive = archives + "/Wisp Site v2.1_2025-03-12_1455_before redesign.zip";
        notesArchive = archives + "/Notes App_2025-03-09_1500_stable.zip";
        writeFile(siteArchive, "zip");
        writeFile(notesArchive, "zip");

        BackupConfiguration locked;
        locked.usePassword = true;
        backups = {
            backupRecord("Wisp Site", root + "/Wisp Site", siteArchive, kNow.addSecs(-5 * 60), 12'400'000, locked),
            failedBackupRecord("Notes App", root + "/Notes App", kNow.addDays(-1), "Source directory does not exist",
                               locked),
            backupRecord("Notes App", root + "/Notes App", notesArchive, kNow.addDays(-3), 512, std::nullopt),
        };
        restores = {
            restoreRecord("Notes App", root + "/Notes App", notesArchive, kNow.addSecs(-2 * 3600), true, std::nullopt),
            restoreRecord("Wisp Site", root + "/Wisp Site", archives + "/Wisp Site_2025-03-01_1000.zip",
                          kNow.addDays(-5), false, "The backup could not be extracted."),
        };
        writeFile(archives + "/" + BackupHistoryFile::FileName, BackupHistoryFile::encode(backups));
        writeFile(archives + "/" + RestoreHistoryStore::FileName, RestoreHistoryStore::encode(restores));

        QString error;
        store = PersistenceController::open(TestEnvironment::makeTempDir("store") + "/Wisp_Backup.sqlite", &error);
        defaults = std::make_unique<UserDefaults>(TestEnvironment::makeTempDir("settings") + "/settings.json");
        permissions = std::make_unique<PermissionManager>(
            PermissionManager::Dependencies{defaults.get(), &records, &chooser, &revealer});
        notes = insertProject("Notes App", root + "/Notes App", 1);
        site = insertProject("Wisp Site", root + "/Wisp Site", 2);
        store->viewContext().save();
        data = std::make_unique<DataManager>(*store, DataManager::Collaborators{&hotKeys, permissions.get()});
        backupManager = std::make_unique<BackupManager>(BackupManager::Dependencies{
            .backupDirectory = archives, .notifications = &notifications, .permissions = permissions.get(),
            .defaults = defaults.get(), .canReadFolder = [](const QString&) { return true; }});
        restoreEnvironment.engine = backupManager.get();
        RollbackManager::Dependencies deps;
        deps.environment = &restoreEnvironment;
        deps.notifications = &notifications;
        deps.historyDirectory = archives;
        rollbackManager = std::make_unique<RollbackManager>(deps);
        env.dataManager = data.get();
        env.backupManager = backupManager.get();
        env.rollbackManager = rollbackManager.get();
        waitUntil([&] { return data->projects().size() == 2; });
    }

    ProjectPtr insertProject(const QString& name, const QString& path, int order)
    {
        ProjectPtr p = store->viewContext().insertProject();
        p->id = QUuid::createUuid();
        p->name = name;
        p->path = path;
        p->isActive = true;
        p->createdDate = kNow.addDays(-30 + order);
        return p;
    }

    static BackupRecord backupRecord(const QString& name, const QString& folder, const QString& archive,
                                     const QDateTime& at, qint64 size, std::optional<BackupConfiguration> config)
    {
        return {QUuid::createUuid(), name, folder, archive, at, size, true, std::nullopt, std::move(config)};
    }
    static BackupRecord failedBackupRecord(const QString& name, const QString& folder, const QDateTime& at,
                                           const QString& error, std::optional<BackupConfiguration> config)
    {
        return {QUuid::createUuid(), name, folder, QString(), at, 0, false, error, std::move(config)};
    }
    static RestoreRecord restoreRecord(const QString& name, const QString& folder, const QString& archive,
                                       const QDateTime& at, bool success, std::optional<QString> error)
    {
        return {QUuid::createUuid(), name, folder, archive, at, success, std::move(error), std::nullopt};
    }

    QString root, archives, siteArchive, notesArchive;
    QList<BackupRecord> backups;
    QList<RestoreRecord> restores;
    FakeNotificationCenter notifications;
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    RecordingHotKeyRegistrar hotKeys;
    FileSystemAccessRecords records;
    FakeRestoreEnvironment restoreEnvironment;
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PermissionManager> permissions;
    ProjectPtr notes, site;
    std::unique_ptr<DataManager> data;
    std::unique_ptr<BackupManager> backupManager;
    std::unique_ptr<RollbackManager> rollbackManager;
    ViewEnvironment env;
};

QStringList rowNames(const ActivityView& view)
{
    QStringList out;
    for (ActivityRowView* row : view.shownRows())
        out << row->record().projectName + (row->record().isBackup() ? ":B" : ":R");
    return out;
}

} // namespace

TEST(ActivityView, ShowsBothHistoriesNewestFirstWithTheirTotals)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env);
    view.resize(730, 600);
    view.show();
    EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:B", "Notes App:R", "Notes App:B", "Notes App:B", "Wisp Site:R"}));
    EXPECT_EQ(view.findChild<QLabel*>("totalActivities")->text(), "5");
    EXPECT_EQ(view.findChild<QLabel*>("successfulActivities")->text(), "3");

    // Filters narrow the list, never the totals.
    view.filterBar()->searchField()->setText("zzz");
    EXPECT_TRUE(view.shownRows().isEmpty());
    EXPECT_EQ(view.findChild<QLabel*>("totalActivities")->text(), "5");

    // A new record shows at the top at once.
    view.filterBar()->searchField()->clear();
    f.backupManager->addFailedBackupRecord("Wisp Site", f.root + "/Wisp Site", "No permission to read directory",
                                           std::nullopt);
    EXPECT_EQ(rowNames(view).value(0), "Wisp Site:B");
    EXPECT_EQ(view.findChild<QLabel*>("totalActivities")->text(), "6");
    EXPECT_EQ(view.findChild<QLabel*>("successfulActivities")->text(), "3");
}

TEST(ActivityView, TheMenusFilterInEveryLanguage)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        LanguageManager::shared().setLanguage(language.displayName);
        ActivityView view(f.env);
        view.show();
        ActivityFilterBar* bar = view.filterBar();
        const std::string where = language.code.toStdString();
        EXPECT_EQ(bar->projectMenu()->itemText(0), localized("all_projects_filter")) << where;
        EXPECT_EQ(bar->typeMenu()->itemText(2), localized("restore_type")) << where;

        bar->typeMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Notes App:R", "Wisp Site:R"})) << where;
        bar->statusMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:R"})) << where;
        bar->typeMenu()->setCurrentIndex(0);
        bar->timeMenu()->setCurrentIndex(1);
        EXPECT_EQ(rowNames(view), (QStringList{})) << where;
        bar->timeMenu()->setCurrentIndex(2);
        EXPECT_EQ(rowNames(view), (QStringList{"Notes App:B", "Wisp Site:R"})) << where;
        bar->statusMenu()->setCurrentIndex(1);
        bar->projectMenu()->setCurrentIndex(bar->projectMenu()->findText("Wisp Site"));
        EXPECT_EQ(rowNames(view), (QStringList{"Wisp Site:B"})) << where;
    }
    LanguageManager::shared().setLanguage("English");
}

TEST(ActivityView, TheProjectMenuFollowsTheRegisteredProjects)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env);
    view.show();
    QComboBox* menu = view.filterBar()->projectMenu();
    EXPECT_EQ(menu->count(), 3);
    menu->setCurrentIndex(menu->findText("Notes App"));
    EXPECT_EQ(rowNames(view), (QStringList{"Notes App:R", "Notes App:B", "Notes App:B"}));

    // A project named like the every-project entry is a project of its own.
    f.data->addProject(localized("all_projects_filter"), f.root + "/Notes App", std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return menu->count() == 4; }));
    EXPECT_EQ(menu->currentText(), "Notes App");
    menu->setCurrentIndex(1);
    EXPECT_EQ(menu->currentText(), localized("all_projects_filter"));
    EXPECT_TRUE(view.shownRows().isEmpty());
    menu->setCurrentIndex(0);
    EXPECT_EQ(view.shownRows().size(), 5);

    // Removing the chosen project goes back to every project.
    menu->setCurrentIndex(menu->findText("Notes App"));
    f.data->deleteProject(f.notes);
    ASSERT_TRUE(waitUntil([&] { return menu->count() == 3; }));
    EXPECT_EQ(menu->currentIndex(), 0);
    EXPECT_EQ(view.shownRows().size(), 5);
}

TEST(ActivityView, EveryShowingStartsAtTheTop)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    ActivityView view(f.env);
    view.resize(730, 300);
    view.show();
    QScrollBar* bar = view.list()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    view.hide();
    view.show();
    EXPECT_EQ(bar->value(), 0);
}

TEST(ActivityView, Screenshots)
{
    ScopedTestClock clock(kNow);
    ActivityFixture f;
    QString dir = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = TestEnvironment::makeTempDir("shots");
    for (const char* language : {"English", "Deutsch", "中文 (简体)"}) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language));
        ActivityView view(f.env);
        view.resize(730, 620);
        view.show();
        spinEventLoop(30);
        view.grab().save(dir + "/activity-" + LanguageManager::shared().currentBundleCode() + ".png");
    }
}

