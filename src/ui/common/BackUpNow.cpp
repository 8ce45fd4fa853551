/*
 * Runs one project's backup from a button press and keeps a process-wide set of the projects under
 * way, so that a second press is ignored. trigger() enters the project in the set, then starts at
 * once or waits for the description prompt. From there run() drives a starter and runSession() a
 * backup session. Success, failure and cancelling all take the project off the set before they
 * signal, so a listener may trigger it again straight away.
 */
#include "ui/common/BackUpNow.h"

#include "backup/BackupConfiguration.h"
#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "triggers/DescriptionInputManager.h"
#include "util/Clock.h"

#include <QPointer>
#include <QSet>

namespace wisp {

namespace {

// Projects between a press and the end of their backup, by id (by address
// for a project without one).
QSet<QString>& inFlight()
{
    static QSet<QString> projects;
    return projects;
}

QString flightKey(const Project& project)
{
    if (!project.id.isNull())
        return project.id.toString();
    // The "@" keeps an address key from matching an id. Two Project objects without an id count as
    // two projects, even with equal contents.
    return QStringLiteral("@") + QString::number(quintptr(&project), 16);
}

class EngineStarter final : public BackupStarter {
public:
    explicit EngineStarter(BackupManager& engine) : m_engine(engine) {}
    void start(const ProjectPtr& project, const std::optional<QString>& description,
               std::function<void(bool)> done) override
    {
        m_engine.performBackup(project, std::nullopt, description, std::move(done));
    }

private:
    BackupManager& m_engine;
};

} // namespace

BackUpNow::BackUpNow(const ViewEnvironment& env, Caller caller, BackupStarter* starter, QObject* parent)
    : QObject(parent), m_env(env), m_caller(caller), m_starter(starter)
{
}

bool BackUpNow::isInFlight(const Project& project) { return inFlight().contains(flightKey(project)); }

bool BackUpNow::showsSpinner(bool batchRunning, const QString& currentBackupProject, const Project& project)
{
    return batchRunning && project.name && *project.name == currentBackupProject;
}

void BackUpNow::resetForTesting() { inFlight().clear(); }

bool BackUpNow::trigger(const ProjectPtr& project)
{
    if (!project || isInFlight(*project))
        return false;
    // Entered before the prompt opens, so a press while it is still open already counts as a
    // repeat.
    inFlight().insert(flightKey(*project));

    const StoredBackupConfiguration stored = storedBackupConfiguration(*project);
    const BackupConfiguration config = stored.configuration.value_or(BackupConfiguration{});
    if (stored.state == StoredConfigState::Unreadable || !config.alwaysAskForDescription) {
        // Without a prompt there is no description, and a mini card goes through a session. After
        // a prompt all callers, mini cards included, use run().
        if (m_caller == Caller::MiniCard)
            runSession(m_env, this, project);
        else
            run(m_env, m_caller, m_starter, this, project, std::nullopt);
        return true;
    }

    DescriptionInputManager& prompt = required(m_env.descriptionInputManager);
    // The callbacks hold what the backup needs: it runs even when this
    // object is gone by then.
    QPointer<BackUpNow> self(this);
    const ViewEnvironment env = m_env;
    const Caller caller = m_caller;
    BackupStarter* starter = m_starter;
    prompt.show(
        project->name.value_or(QStringLiteral("Unknown Project")), project->version.value_or(QString()),
        config.defaultDescription,
        [env, caller, starter, self, project](const QString& description) {
            run(env, caller, starter, self, project, description);
        },
        [self, project] {
            inFlight().remove(flightKey(*project));
            if (self)
                emit self->cancelled(project);
        });
    return true;
}

void BackUpNow::run(const ViewEnvironment& env, Caller caller, BackupStarter* starter, QPointer<BackUpNow> self,
                    const ProjectPtr& project, const std::optional<QString>& description)
{
    std::shared_ptr<BackupStarter> engine;
    if (!starter) {
        if (!env.backupManager) {
            inFlight().remove(flightKey(*project));
            if (self)
                emit self->finished(project, false);
            return;
        }
        // The callback below captures this pointer, which keeps the starter alive while the backup
        // may still report. A starter handed in is not owned and must still exist when the prompt
        // is answered.
        engine = std::make_shared<EngineStarter>(*env.backupManager);
        starter = engine.get();
    }
    QPointer<DataManager> data = env.dataManager;
    starter->start(project, description, [engine, data, caller, self, project](bool success) {
        if (success) {
            // Stamped before saveContext(), so that the save takes in the new date.
            project->lastBackupDate = Clock::now();
            if (data) {
                data->saveContext();
                // Rows leave today's activity alone; cards and prompted mini cards record it here.
                if (caller != Caller::Row)
                    data->recordTodayActivity(1, 1, 0);
            }
        }
        inFlight().remove(flightKey(*project));
        if (self)
            emit self->finished(project, success);
    });
}

void BackUpNow::runSession(const ViewEnvironment& env, QPointer<BackUpNow> self, const ProjectPtr& project)
{
    if (!env.dataManager) {
        inFlight().remove(flightKey(*project));
        if (self)
            emit self->finished(project, false);
        return;
    }
    // The callback only clears the project and signals; the writes that run() makes after a
    // success are left to the session.
    env.dataManager->runBackupSession({project}, std::nullopt, [self, project](bool success) {
        inFlight().remove(flightKey(*project));
        if (self)
            emit self->finished(project, success);
    });
}

} // namespace wisp
