/*
 * Runs git as a child process and reports the outcome through a callback. run() checks the program
 * and then hands over to a GitRun, which owns the process, its time limit and its output, and
 * deletes itself after reporting. The callback comes from a later turn of the event loop and only
 * while the context object exists, so a null context gets no report.
 */
#include "platform/linux/ProcessGitRunner.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace wisp {

// The fixed path is returned even if nothing is there; isAvailable() then says no and run()
// reports notFound.
QString defaultGitProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("git"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/git") : found;
}

GitRunner& GitRunner::system()
{
    static ProcessGitRunner runner;
    return runner;
}

ProcessGitRunner::ProcessGitRunner(QString program) : m_program(std::move(program)) {}

// Looked up on disk at each run, so a program removed or installed at this path later is noticed.
bool ProcessGitRunner::isAvailable() const
{
    const QFileInfo info(m_program);
    return info.exists() && info.isFile() && info.isExecutable();
}

namespace {

// One running git process; deletes itself when it has reported.
class GitRun : public QObject {
public:
    // The context is not the parent: when it is destroyed the process runs on to its end or limit,
    // and just the report is dropped.
    GitRun(QObject* context, GitRunner::Done done) : m_context(context), m_done(std::move(done))
    {
        m_limit.setSingleShot(true);
        // Only marks and kills; the report follows from finished().
        connect(&m_limit, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_process.kill();
        });
        // Drain both pipes as data arrives; standard error is read and dropped.
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
                [this] { m_output += m_process.readAllStandardOutput(); });
        connect(&m_process, &QProcess::readyReadStandardError, this,
                [this] { m_process.readAllStandardError(); });
        connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            m_output += m_process.readAllStandardOutput();
            GitResult result;
            // Tested before the exit status because a killed process also ends as CrashExit and
            // would be reported as crashed.
            if (m_timedOut) {
                result.status = GitResult::Status::timedOut;
                result.errorText = QStringLiteral("timed out");
            } else if (status == QProcess::CrashExit) {
                result.status = GitResult::Status::crashed;
                result.errorText = m_process.errorString();
            } else {
                result.status = GitResult::Status::finished;
                result.exitCode = exitCode;
                // Output is passed on for a normal exit alone, whatever the exit code; partial
                // output of a crashed or timed-out run is left out.
                result.standardOutput = m_output;
            }
            report(result);
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return; // the others end in finished()
            GitResult result;
            result.status = GitResult::Status::failedToStart;
            result.errorText = m_process.errorString();
            report(result);
        });
    }

    void start(const QString& program, const QStringList& arguments, const QString& directory, int timeoutMs)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setWorkingDirectory(directory);
        // With the null device as input, a git command that reads standard input gets end of file
        // instead of waiting.
        m_process.setStandardInputFile(QProcess::nullDevice());
        // A negative limit is raised to 0, so it expires at once rather than meaning no limit.
        m_limit.start(std::max(0, timeoutMs));
        m_process.start(QIODevice::ReadOnly);
    }

private:
    void report(const GitResult& result)
    {
        if (m_reported)
            return;
        m_reported = true;
        m_limit.stop();
        // Never inside start(): a failed start may be reported from there.
        QTimer::singleShot(0, this, [this, result] {
            // Tested when the callback is due, since the context may be destroyed after the report
            // was queued.
            if (m_context && m_done)
                m_done(result);
            deleteLater();
        });
    }

    QProcess m_process;
    QTimer m_limit;
    QByteArray m_output;
    QPointer<QObject> m_context;
    GitRunner::Done m_done;
    bool m_timedOut = false;
    bool m_reported = false;
};

} // namespace

void ProcessGitRunner::run(const QStringList& arguments, const QString& workingDirectory, int timeoutMs,
                           QObject* context, Done done)
{
    QPointer<QObject> guard(context);
    if (!isAvailable()) {
        GitResult result;
        result.status = GitResult::Status::notFound;
        result.errorText = QStringLiteral("Git executable not found");
        // Reported later, as every other outcome is.
        QTimer::singleShot(0, context, [guard, done = std::move(done), result] {
            if (guard && done)
                done(result);
        });
        return;
    }
    auto* run = new GitRun(context, std::move(done));
    run->start(m_program, arguments, workingDirectory, timeoutMs);
}

} // namespace wisp
