#pragma once

#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"

#include <QList>
#include <QObject>

namespace wisp {

class BackUpNow;
class BackupStarter;

// "Back up now" of the projects-at-risk banner: backs the listed projects up
// strictly one after another, each asking for its description first when the
// project says "always ask" (the next prompt only appears once the previous
// backup has ended). A cancelled prompt skips its project and a failed
// backup does not stop the chain; each success is counted in today's
// activity. One chain runs at a time, to its end, even when the dashboard
// that started it is gone.
class RiskyBackupChain : public QObject {
    Q_OBJECT
public:
    // Starts a chain over `projects` (fixed now: projects that become or stop
    // being at risk meanwhile change nothing). Null when one is still running
    // or the list is empty. The chain deletes itself when done.
    static RiskyBackupChain* start(const QList<ProjectPtr>& projects, const ViewEnvironment& env,
                                   BackupStarter* starter = nullptr);
    // The chain in progress, if any.
    static RiskyBackupChain* running();

    const QList<ProjectPtr>& projects() const { return m_projects; }
    // The project now prompting or backing up.
    int position() const { return m_index; }

signals:
    // After each project: backed up (true), failed or skipped (false).
    void projectDone(const ProjectPtr& project, bool backedUp);
    void finished();

private:
    RiskyBackupChain(QList<ProjectPtr> projects, const ViewEnvironment& env, BackupStarter* starter);
    ~RiskyBackupChain() override;
    void step(int index);

    QList<ProjectPtr> m_projects;
    BackUpNow* m_backUp;
    int m_index = -1;
};

} // namespace wisp
