/*
 * Lets schedule tests drive a ScheduleManager without real backups and look at what it did.
 * Closures from ScheduleFakes write its calls into plain lists that a test reads afterwards, while
 * StdoutCapture diverts the process's standard output into a temporary file. The git helpers build
 * on each other: commitFile and makeGitRepository go through runGitSync, which blocks until git
 * ends.
 */
#include "support/ScheduleTestSupport.h"

#include "store/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace wisp::test {

StdoutCapture::StdoutCapture()
{
    m_path = TestEnvironment::makeTempDir(QStringLiteral("stdout")) + QStringLiteral("/out.txt");
    // Text buffered earlier must reach the real output now, or it would land in the capture.
    std::fflush(stdout);
    // Close-on-exec keeps this spare descriptor out of child processes; the copy dup2 puts on
    // standard output lacks that flag, so children write into the capture too.
    m_savedFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    const int fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture()
{
    // Must come before the descriptor is restored, or the buffered tail would miss the file and
    // the replay below.
    std::fflush(stdout);
    ::dup2(m_savedFd, STDOUT_FILENO);
    ::close(m_savedFd);
    // Show what was captured, for failing tests.
    const QByteArray text = readFile(m_path);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

QStringList StdoutCapture::lines()
{
    std::fflush(stdout);
    // Blank lines vanish: "a\n\nb\n" gives just "a" and "b".
    return QString::fromUtf8(readFile(m_path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool StdoutCapture::contains(const QString& prefix)
{
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

// The closures hold this object's address, so it must stay in place and outlive the manager. They
// read activeProjects, batchSucceeds and level at call time, so a test may change these later; git
// and commitSettleMs are copied here and must be set first.
ScheduleManager::Dependencies ScheduleFakes::dependencies()
{
    ScheduleManager::Dependencies deps;
    deps.timers = &timers;
    deps.git = git;
    deps.activeProjects = [this] { return activeProjects; };
    deps.runBackupSession = [this](const QList<ProjectPtr>& projects, const std::optional<QString>& description,
                                   std::function<void(bool)> completion) {
        // Recorded before the completion runs, which happens inside this call, not later from an
        // event loop.
        batches << Batch{projects, description};
        if (completion)
            completion(batchSucceeds);
    };
    deps.sendNotification = [this](const QString& title, const QString& body, bool isSuccess) {
        notifications << Notification{title, body, isSuccess};
    };
    deps.startActivityMonitoring = [this] { ++monitoringStarts; };
    deps.currentActivityLevel = [this] { return level; };
    deps.commitSettleMs = commitSettleMs;
    return deps;
}

void storeScheduleConfiguration(const ScheduleConfiguration& config)
{
    UserDefaults::standard().set(QStringLiteral("ScheduleConfiguration"), config.toJsonData());
}

ProjectPtr makeProject(const QString& name, const std::optional<QString>& path)
{
    auto project = std::make_shared<Project>();
    project->id = QUuid::createUuid();
    project->name = name;
    project->path = path;
    project->isActive = true;
    return project;
}

QDateTime localTime(int y, int mo, int d, int h, int mi, int s, const QTimeZone& zone)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

std::optional<QString> runGitSync(const QString& dir, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(dir);
    git.setProgram(QStringLiteral("git"));
    // Git takes -c options only ahead of the subcommand; they override the machine's own settings,
    // such as commit signing.
    git.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
                                 QStringLiteral("user.email=test@example.com"), QStringLiteral("-c"),
                                 QStringLiteral("init.defaultBranch=main"), QStringLiteral("-c"),
                                 QStringLiteral("commit.gpgsign=false")}
                     + arguments);
    git.start();
    // A git that cannot start, runs out of time, crashes or exits non-zero gives nullopt; success
    // without output gives an empty string.
    if (!git.waitForFinished(budgetMs(30000)) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(git.readAllStandardOutput());
}

QString makeGitRepository(int commits, const QString& hint)
{
    const QString dir = TestEnvironment::makeTempDir(hint);
    runGitSync(dir, {QStringLiteral("init"), QStringLiteral("-q")});
    // With 2 commits: file0.txt as "Commit 0", then file1.txt as "Commit 1". With 0 the repository
    // has no HEAD commit.
    for (int i = 0; i < commits; ++i)
        commitFile(dir, QStringLiteral("file%1.txt").arg(i), QStringLiteral("Commit %1").arg(i));
    return dir;
}

QString commitFile(const QString& repo, const QString& file, const QString& message)
{
    // Random content makes a repeated commit of the same file a real change, which git would
    // otherwise refuse as empty.
    writeFile(repo + QLatin1Char('/') + file, QUuid::createUuid().toByteArray());
    runGitSync(repo, {QStringLiteral("add"), file});
    runGitSync(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    return runGitSync(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).value_or(QString()).trimmed();
}

QString writeFakeGit(const QString& scriptBody)
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("fakegit")) + QStringLiteral("/git");
    writeFile(path, (QStringLiteral("#!/bin/sh\n") + scriptBody + QLatin1Char('\n')).toUtf8());
    // Without the owner's execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace wisp::test
