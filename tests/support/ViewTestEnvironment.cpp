/*
 * Builds the managers a view needs on top of the store fixture and hands them over as plain
 * pointers in `env`. The environment owns everything behind those pointers, so views made from
 * `env` must go before it does. Projects are written straight into the store and then loaded
 * through the registry, which lets a test set fields such as the last backup date.
 */
#include "support/ViewTestEnvironment.h"

#include "backup/BackupManager.h"
#include "triggers/DescriptionInputManager.h"

#include "fakes/FakeNotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wisp::test {

ViewTestEnvironment::ViewTestEnvironment()
    : m_backupDirectory(TestEnvironment::makeTempDir(QStringLiteral("backups")))
    , m_notifications(std::make_unique<FakeNotificationCenter>())
{
    BackupManager::Dependencies deps;
    deps.backupDirectory = m_backupDirectory;
    deps.notifications = m_notifications.get();
    deps.permissions = m_world.permissions.get();
    deps.defaults = m_world.defaults.get();
    m_backups = std::make_unique<BackupManager>(deps);
    m_prompt = std::make_unique<DescriptionInputManager>();
    processPendingEvents(); // the first loads publish

    env.dataManager = m_world.data.get();
    env.backupManager = m_backups.get();
    env.permissionManager = m_world.permissions.get();
    env.descriptionInputManager = m_prompt.get();
    env.viewContext = &m_world.store->viewContext();
    env.folderChooser = &m_world.chooser;
    env.fileRevealer = &m_world.revealer;
    env.notificationCenter = m_notifications.get();
    env.launchAtLogin = &m_launchAtLogin;
}

ViewTestEnvironment::~ViewTestEnvironment()
{
    // Both go while the store fixture and the fake notifications, which the backup manager was
    // given pointers to, are still alive.
    m_prompt.reset();
    m_backups.reset();
}

ProjectPtr ViewTestEnvironment::addProject(const NewProject& project)
{
    QString path = project.path;
    if (path.isEmpty()) {
        path = TestEnvironment::makeTempDir(project.name.isEmpty() ? QStringLiteral("project") : project.name);
        writeFile(path + QStringLiteral("/README.md"), "hello\n");
    }
    ProjectPtr p = m_world.store->viewContext().insertProject();
    p->id = QUuid::createUuid();
    // A null name leaves the field unset, while an empty but non-null one is stored, so tests can
    // tell the two cases apart.
    if (!project.name.isNull())
        p->name = project.name;
    p->path = path;
    p->version = project.version;
    p->isActive = project.isActive;
    p->createdDate = QDateTime::currentDateTimeUtc();
    p->lastBackupDate = project.lastBackupDate;
    if (project.configuration)
        p->backupConfigData = project.configuration->toJsonData();
    m_world.data->saveContext();
    // Watching starts before the load is asked for, so its signal cannot be missed.
    QSignalSpy published(m_world.data.get(), &DataManager::projectsChanged);
    m_world.data->loadProjects();
    EXPECT_TRUE(published.wait(budgetMs(5000)));
    // Matched by id, so the caller gets the registry's own object; the inserted one is the
    // fallback when the list lacks it.
    for (const ProjectPtr& loaded : m_world.data->projects())
        if (loaded->id == p->id)
            return loaded;
    return p;
}

} // namespace wisp::test
