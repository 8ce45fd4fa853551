#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileSystemWatcher;

namespace wisp {

class GitRunner;

// True when `path` is an existing folder holding ".git", ".git/refs/heads"
// and ".git/HEAD" (existence only: ".git" may be a file). Prints nothing.
bool isValidGitRepository(const QString& path);

// Exactly 40 hexadecimal digits (0-9, a-f, A-F, or their full-width forms).
bool isValidCommitHash(const QString& text);

// How long one git run may take before it is killed.
inline constexpr int kGitTimeoutMs = 3000;

using OptionalTextCallback = std::function<void(const std::optional<QString>&)>;

// Runs git with `arguments` in `directory`; `done` gets its standard output
// (untrimmed) when it exited with status 0 and the output is UTF-8, else
// nothing. Never blocks; `done` runs later on `context`'s thread.
void runGit(GitRunner& git, const QStringList& arguments, const QString& directory, int timeoutMs,
            QObject* context, OptionalTextCallback done);

// The text describing the newest commit of the repository at `path`, from the
// first source that gives a non-empty text: the first line of
// ".git/COMMIT_EDITMSG", the last commit's subject, the first non-blank line
// of its whole message, its abbreviated hash. Nothing when none does.
void commitDescription(const QString& path, GitRunner& git, int timeoutMs, QObject* context,
                       OptionalTextCallback done);

// Watches one working copy's branch-reference folder (".git/refs/heads") and
// calls `onChange` on the GUI thread when the commit HEAD points to changed.
//
// The starting commit is read by start() and never reported. A watcher whose
// starting reading gave no commit (a repository without commits, no git
// program) never reports; after a reading that gives no commit it reports
// once and then stays silent. The hash comes from the repository's files, and
// from "git rev-parse HEAD" (time-limited, never blocking) when they do not
// give one. Readings run one at a time; events that arrive meanwhile lead to
// one more reading.
class GitCommitWatcher : public QObject {
    Q_OBJECT
public:
    // Nothing is opened or read yet. `git` null: GitRunner::system().
    GitCommitWatcher(QString path, std::function<void()> onChange, GitRunner* git = nullptr,
                     int gitTimeoutMs = kGitTimeoutMs, QObject* parent = nullptr);
    ~GitCommitWatcher() override;

    const QString& path() const { return m_path; }
    std::optional<QString> lastCommitHash() const { return m_lastCommitHash; }
    // An event source is installed (start() succeeded and no stop() since).
    bool isWatching() const { return m_fileWatcher != nullptr; }
    // No reading of the commit is under way (tests).
    bool isIdle() const { return !m_reading; }

    // Watches the reference folder and reads the starting commit.
    void start();
    // Stops watching and forgets the last commit; a stopped watcher is not restarted.
    void stop();

    // The per-event check: reads the commit and reports a change.
    void checkForNewCommit();

    // The commit HEAD points to, or nothing (with a printed reason).
    void currentCommitHash(OptionalTextCallback done);
    // The commit as the repository's files give it: HEAD, and the loose
    // reference HEAD names. Nothing when they do not give a valid hash.
    std::optional<QString> readHeadCommitHash() const;

private:
    void runGitRevParse(OptionalTextCallback done);
    void read(bool starting);
    void finishReading(bool starting, quint64 generation, const std::optional<QString>& hash);

    QString m_path;
    std::function<void()> m_onChange;
    GitRunner* m_git;
    int m_gitTimeoutMs;
    QFileSystemWatcher* m_fileWatcher = nullptr;
    std::optional<QString> m_lastCommitHash;
    bool m_reading = false;
    bool m_readAgain = false;
    // Bumped by stop(): readings started before are dropped.
    quint64 m_generation = 0;
};

} // namespace wisp
