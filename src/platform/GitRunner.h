#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace wisp {

// The outcome of one run of the git program.
struct GitResult {
    enum class Status {
        finished,      // ran to the end; see exitCode
        notFound,      // no git program at the configured path
        failedToStart, // the process could not be started
        timedOut,      // killed after the time limit
        crashed,       // ended by a signal
    };
    Status status = Status::notFound;
    int exitCode = -1;
    QByteArray standardOutput;
    QString errorText; // why it did not start or finish

    bool succeeded() const { return status == Status::finished && exitCode == 0; }
};

// Runs the git command line. Runs never block the caller: the result comes
// back later on the context object's thread, and a run that outlives its time
// limit is killed. Standard output and standard error are both drained while
// the process runs, so a process with a lot to say never stalls on a full pipe.
class GitRunner {
public:
    using Done = std::function<void(const GitResult&)>;

    virtual ~GitRunner() = default;

    // The program's path and whether a program is there.
    virtual QString program() const = 0;
    virtual bool isAvailable() const = 0;

    // Runs git with `arguments` in `workingDirectory`. `done` runs once, on
    // `context`'s thread, after the call returned; never when `context` is
    // gone by then.
    virtual void run(const QStringList& arguments, const QString& workingDirectory, int timeoutMs,
                     QObject* context, Done done) = 0;

    // The process's runner over defaultGitProgram().
    static GitRunner& system();
};

// "git" found on PATH, else "/usr/bin/git".
QString defaultGitProgram();

} // namespace wisp
