#pragma once

#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace wisp {

// What back-up-now asks of the engine: one project's backup, reporting on the
// GUI thread whether the archive was written. The engine's own
// (BackupManager::performBackup) unless a test hands in another.
class BackupStarter {
public:
    virtual ~BackupStarter() = default;
    virtual void start(const ProjectPtr& project, const std::optional<QString>& description,
                       std::function<void(bool success)> done) = 0;
};

// The back-up button of project cards and rows: asks for a description when
// the project's configuration says "always ask" (DescriptionInputManager),
// backs the one project up, and after a success stamps its last backup date
// and saves the store (a card also counts the backup in today's activity).
// A press on a project whose back-up-now is still prompting or queued is
// ignored; an unreadable configuration asks nothing (the engine refuses the
// backup and records why). The backup runs to its end even when the widget
// that started it is gone.
class BackUpNow : public QObject {
    Q_OBJECT
public:
    // MiniCard (the dashboard's top projects): prompted like a card; without
    // the prompt the backup runs as a one-project backup session
    // (DataManager::runBackupSession), which stamps the date itself.
    enum class Caller { Card, Row, MiniCard };

    // Uses env.backupManager (or `starter`), env.dataManager and
    // env.descriptionInputManager.
    BackUpNow(const ViewEnvironment& env, Caller caller, BackupStarter* starter = nullptr, QObject* parent = nullptr);

    // The button's action. False when the press was ignored.
    bool trigger(const ProjectPtr& project);

    // Between a press and the end of its backup (or the prompt's cancel).
    static bool isInFlight(const Project& project);
    // The button: enabled unless a batch runs; the spinner replaces its bolt on
    // the project the batch is busy with (a project without a name never).
    static bool buttonEnabled(bool batchRunning) { return !batchRunning; }
    static bool showsSpinner(bool batchRunning, const QString& currentBackupProject, const Project& project);

    // Tests: forget every project in flight.
    static void resetForTesting();

signals:
    // After the backup of `project` ended (and the writes after a success).
    void finished(const ProjectPtr& project, bool success);
    // The prompt for `project` was cancelled: nothing is backed up.
    void cancelled(const ProjectPtr& project);

private:
    static void run(const ViewEnvironment& env, Caller caller, BackupStarter* starter, QPointer<BackUpNow> self,
                    const ProjectPtr& project, const std::optional<QString>& description);
    static void runSession(const ViewEnvironment& env, QPointer<BackUpNow> self, const ProjectPtr& project);

    ViewEnvironment m_env;
    Caller m_caller;
    BackupStarter* m_starter;
};

} // namespace wisp
