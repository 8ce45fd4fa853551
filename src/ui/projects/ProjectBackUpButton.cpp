/*
 * A button that starts a backup of its one project and mirrors the state of the running batch. A
 * click goes to the BackUpNow action, while BackupManager's two change signals both lead to
 * showBatchState(), which reads the state afresh. The rules for enabling and for the spinner live
 * in BackUpNow.
 */
#include "ui/projects/ProjectBackUpButton.h"

#include "backup/BackupManager.h"
#include "store/LanguageManager.h"
#include "ui/common/ProjectTexts.h"

namespace wisp {

ProjectBackUpButton::ProjectBackUpButton(const ProjectPtr& project, const ViewEnvironment& env,
                                         BackUpNow::Caller caller, int textPixelSize, QWidget* parent)
    : TintButton(localized(QStringLiteral("project_backup")), Tint::Blue, Look::Filled, parent)
    , m_project(project)
    , m_backups(&required(env.backupManager))
    , m_action(new BackUpNow(env, caller, nullptr, this))
{
    setObjectName(QStringLiteral("backUpButton"));
    setSymbol(QStringLiteral("bolt.fill"));
    setTextStyle(textPixelSize, QFont::Medium);
    setAccessibleName(text() + QStringLiteral(": ") + ProjectTexts::of(*project).name);
    connect(this, &QPushButton::clicked, this, [this] { m_action->trigger(m_project); });
    connect(m_backups, &BackupManager::isBackingUpChanged, this, &ProjectBackUpButton::showBatchState);
    connect(m_backups, &BackupManager::currentBackupProjectChanged, this, &ProjectBackUpButton::showBatchState);
    // A button built in the middle of a batch has missed the signals, so it reads the state once
    // here.
    showBatchState();
}

void ProjectBackUpButton::showBatchState()
{
    const bool batch = m_backups->isBackingUp();
    setEnabled(BackUpNow::buttonEnabled(batch));
    setBusy(BackUpNow::showsSpinner(batch, m_backups->currentBackupProject(), *m_project));
}

} // namespace wisp
