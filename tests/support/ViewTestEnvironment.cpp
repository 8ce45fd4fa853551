#include "support/ViewTestEnvironment.h"

#include "backup/BackupManager.h"
#include "platform/linux/FileSystemAccessRecords.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"
#include "triggers/DescriptionInputManager.h"

#include "fakes/FakeNotificationCenter.h"
#include "fakes/RegistryFakes.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wisp::test {

ViewTestEnvironment::ViewTestEnvironment()
    : m_backupDirectory(TestEnvironment::makeTempDir(QStringLiteral("backups")))
    , m_notifications(std::make_unique<FakeNotificationCenter>())
    , m_chooser(std::make_unique<FakeFolderChooser>())
    , m_revealer(std::make_unique<FakeFileRevealer>())
    , m_hotKeys(std::make_unique<RecordingHotKeyRegistrar>())
    , m_defaults(std::make_unique<UserDefaults>(TestEnvironment::makeTempDir(QStringLiteral("settings")) +
                                                QStringLiteral("/settings.json")))
    , m_records(std::make_unique<FileSystemAccessRecords>())
{
    QString error;
    m_store = PersistenceController::open(TestEnvironment::makeTempDir(QStringLiteral("store")) +
                                              QStringLiteral("/Wisp_Backup.sqlite"),
                                          &error);
    EXPECT_TRUE(m_store) << error.toStdString();
    m_permissions = std::make_unique<PermissionManager>(
        PermissionManager::Dependencies{m_defaults.get(), m_records.get(), m_chooser.get(), m_revealer.get()});
    m_data = std::make_unique<DataManager>(*m_store, DataManager::Dependencies{m_hotKeys.get(), m_permissions.get()});
    BackupManager::Dependencies deps;
    deps.backupDirectory = m_backupDirectory;
    deps.notifications = m_notifications.get();
    deps.permissions = m_permissions.get();
    deps.defaults = m_defaults.get();
    m_backups = std::make_unique<BackupManager>(deps);
    m_prompt = std::make_unique<DescriptionInputManager>();
    spinEventLoop(20);

    env.dataManager = m_data.get();
    env.backupManager = m_backups.get();
    env.permissionManager = m_permissions.get();
    env.descriptionInputManager = m_prompt.get();
    env.viewContext = &m_store->viewContext();
}

ViewTestEnvironment::~ViewTestEnvironment()
{
    m_prompt.reset();
    m_backups.reset();
    m_data.reset();
    m_permissions.reset();
    m_store.reset();
}

ProjectPtr ViewTestEnvironment::addProject(const NewProject& project)
{
    QString path = project.path;
    if (path.isEmpty()) {
        path = TestEnvironment::makeTempDir(project.name.isEmpty() ? QStringLiteral("project") : project.name);
        writeFile(path + QStringLiteral("/README.md"), "hello\n");
    }
    ProjectPtr p = m_store->viewContext().insertProject();
    p->id = QUuid::createUuid();
    if (!project.name.isNull())
        p->name = project.name;
    p->path = path;
    p->version = project.version;
    p->isActive = project.isActive;
    p->createdDate = QDateTime::currentDateTimeUtc();
    p->lastBackupDate = project.lastBackupDate;
    if (project.configuration)
        p->backupConfigData = project.configuration->toJsonData();
    m_data->saveContext();
    QSignalSpy published(m_data.get(), &DataManager::projectsChanged);
    m_data->loadProjects();
    EXPECT_TRUE(published.wait(5000));
    for (const ProjectPtr& loaded : m_data->projects())
        if (loaded->id == p->id)
            return loaded;
    return p;
}

} // namespace wisp::test
