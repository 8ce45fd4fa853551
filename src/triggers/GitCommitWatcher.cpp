/*
 * Detects new commits in a working copy by comparing the hash HEAD resolves to with the last one
 * seen, and separately finds a text describing the newest commit. A folder event goes through
 * checkForNewCommit to read, which asks currentCommitHash for the hash; the repository's files are
 * tried first, then git rev-parse. The answer arrives later in finishReading, which decides
 * whether to call the change callback. Because a reading outlasts the call that began it,
 * m_reading and m_readAgain fold overlapping events together and m_generation discards answers
 * from before stop().
 */
#include "triggers/GitCommitWatcher.h"

#include "platform/GitRunner.h"
#include "triggers/ScheduleLog.h"
#include "util/LogLine.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

namespace wisp {

namespace {

// Follows symbolic links, so a link whose target is gone counts as missing.
bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The file's contents as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8(const QString& path, QString* error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Decoding substitutes invalid bytes and carries on, so the error flag must be checked before
    // the text is used.
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("The file is not valid UTF-8 text");
        return std::nullopt;
    }
    return text;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Trimmed text, or nothing when it is empty.
std::optional<QString> nonEmpty(const QString& text)
{
    // Text made only of whitespace counts as empty, which lets callers move on to their next
    // source.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

bool isValidGitRepository(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isDir())
        return false;
    // A ".git" that is a plain file passes the first test but fails the next two, since nothing
    // can exist below a file.
    return exists(path + QStringLiteral("/.git")) && exists(path + QStringLiteral("/.git/refs/heads"))
        && exists(path + QStringLiteral("/.git/HEAD"));
}

bool isValidCommitHash(const QString& text)
{
    // Callers trim first: a hash with its trailing newline has 41 characters and fails here, as do
    // abbreviated and 64-digit hashes.
    if (text.size() != 40)
        return false;
    for (const QChar c : text) {
        // The full-width block keeps ASCII's spacing, so one offset serves digits and letters:
        // U+FF21 gives 0xFF21 - 0xFF10 + 0x30 = 0x41, "A". Other characters the range maps, such
        // as a full-width "z", are refused by the test that follows.
        char16_t u = c.unicode();
        // Full-width digits and letters (U+FF10…) count as their ASCII forms.
        if (u >= 0xFF10 && u <= 0xFF5A)
            u = char16_t(u - 0xFF10 + u'0');
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

void runGit(GitRunner& git, const QStringList& arguments, const QString& directory, int timeoutMs,
            QObject* context, OptionalTextCallback done)
{
    // A failed run and undecodable output look the same to `done`. A successful run that prints
    // nothing gives an empty string instead, so callers still have to test for blank text.
    git.run(arguments, directory, timeoutMs, context, [done = std::move(done)](const GitResult& result) {
        if (!result.succeeded()) {
            done(std::nullopt);
            return;
        }
        done(decodeUtf8(result.standardOutput));
    });
}

namespace {

// The sources of a commit description after COMMIT_EDITMSG, tried in order.
void describeFromGit(const QString& path, GitRunner& git, int timeoutMs, QPointer<QObject> context, int step,
                     OptionalTextCallback done)
{
    // The position in this list is the `step` number, and the callback below treats step 1 as the
    // whole message. Reordering the queries means changing that test too.
    static const QList<QStringList> queries{
        {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--pretty=%s")},
        {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--pretty=%B")},
        {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")},
    };
    // With the context gone the chain ends silently: `done` is not called, not even with nothing.
    if (!context)
        return;
    if (step >= queries.size()) {
        done(std::nullopt);
        return;
    }
    // Only the context is guarded; the runner is carried as a plain pointer from step to step, so
    // it has to outlive the whole chain.
    GitRunner* runner = &git;
    runGit(git, queries[step], path, timeoutMs, context,
           [path, runner, timeoutMs, context, step, done](const std::optional<QString>& output) {
               std::optional<QString> text;
               if (output) {
                   // For "\n\nFix typo\n" the first two pieces are blank and the third gives "Fix
                   // typo".
                   if (step == 1) {
                       // The whole message: its first line that is not blank.
                       for (const QString& line : output->split(QLatin1Char('\n'))) {
                           if ((text = nonEmpty(line)))
                               break;
                       }
                   } else {
                       // The subject and the short hash are one line each, so trimming just
                       // removes the line end git prints.
                       text = nonEmpty(*output);
                   }
               }
               if (text) {
                   done(text);
                   return;
               }
               // Reached both when git failed and when its output was blank. The step rises by one
               // each time, so after step 2 the next call finds no query left and reports nothing.
               describeFromGit(path, *runner, timeoutMs, context, step + 1, done);
           });
}

} // namespace

void commitDescription(const QString& path, GitRunner& git, int timeoutMs, QObject* context,
                       OptionalTextCallback done)
{
    // The message file of the last commit made here: its first line only.
    if (const std::optional<QString> message = readUtf8(path + QStringLiteral("/.git/COMMIT_EDITMSG"))) {
        QString firstLine = *message;
        // Cuts at whichever of CR and LF comes first: "Fix bug\r\n\r\nDetails" has its end at
        // index 7 and leaves "Fix bug".
        const qsizetype lineEnd = firstLine.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineEnd >= 0)
            firstLine.truncate(lineEnd);
        // A blank first line is not searched past, even if text follows it; git is asked instead.
        if (const std::optional<QString> text = nonEmpty(firstLine)) {
            // Still reported later, like the other sources.
            QPointer<QObject> guard(context);
            QMetaObject::invokeMethod(
                context, [guard, done, text] {
                    if (guard)
                        done(text);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    describeFromGit(path, git, timeoutMs, QPointer<QObject>(context), 0, std::move(done));
}

// ---- GitCommitWatcher

GitCommitWatcher::GitCommitWatcher(QString path, std::function<void()> onChange, GitRunner* git, int gitTimeoutMs,
                                   QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_onChange(std::move(onChange)),
      m_git(git ? git : &GitRunner::system()), m_gitTimeoutMs(gitTimeoutMs)
{
}

GitCommitWatcher::~GitCommitWatcher()
{
    stop();
}

void GitCommitWatcher::start()
{
    const QString refs = m_path + QStringLiteral("/.git/refs/heads");
    if (!exists(refs)) {
        logLine(QStringLiteral("Git refs directory does not exist: ") + refs);
        return;
    }
    // The new watcher must prove itself before the old one is deleted, so a failed start leaves an
    // existing watch in place.
    auto* watcher = new QFileSystemWatcher(this);
    if (!watcher->addPath(refs)) {
        delete watcher;
        logLine(QStringLiteral("Failed to open git refs directory: ") + refs);
        return;
    }
    delete m_fileWatcher;
    m_fileWatcher = watcher;
    // Events arrive on this thread; each one leads to a check.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { checkForNewCommit(); });
    // Read only once the folder is watched: a commit landing in between raises an event, which
    // sets m_readAgain and is checked after the starting reading.
    read(true);
}

void GitCommitWatcher::stop()
{
    delete m_fileWatcher;
    m_fileWatcher = nullptr;
    m_lastCommitHash.reset();
    // A reading under way carries the old number, so finishReading returns before touching any
    // state. That is also why m_reading is cleared here: the dropped reading will not do it.
    ++m_generation;
    m_reading = false;
    m_readAgain = false;
}

void GitCommitWatcher::checkForNewCommit()
{
    // However many events arrive during a reading, they lead to a single further one. Git replaces
    // a reference through a lock file and a rename, so one commit can raise several events.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    read(false);
}

void GitCommitWatcher::read(bool starting)
{
    m_reading = true;
    // Cleared at the outset because this reading covers all events so far; only those arriving
    // from here on need another.
    m_readAgain = false;
    const quint64 generation = m_generation;
    QPointer<GitCommitWatcher> self(this);
    currentCommitHash([self, starting, generation](const std::optional<QString>& hash) {
        if (self)
            self->finishReading(starting, generation, hash);
    });
}

void GitCommitWatcher::finishReading(bool starting, quint64 generation, const std::optional<QString>& hash)
{
    if (generation != m_generation)
        return; // stopped meanwhile
    m_reading = false;
    bool changed = false;
    // The starting reading sets the baseline without reporting. Later readings compare only if
    // there is a baseline: going from hash A to nothing reports once and empties it, so going from
    // nothing to hash B stays silent.
    if (starting) {
        m_lastCommitHash = hash;
    } else if (m_lastCommitHash && (!hash || *hash != *m_lastCommitHash)) {
        // Stored before the callback runs, so lastCommitHash() called from there gives the new
        // value.
        m_lastCommitHash = hash;
        changed = true;
    }
    // Copied first because the callback may call checkForNewCommit(), whose reading resets the
    // flag, or stop(), which changes the generation; the last test covers both. The callback must
    // not delete the watcher, as members may be read after it returns.
    const bool again = m_readAgain;
    if (changed && m_onChange)
        m_onChange();
    // Events that came in while reading: one more look.
    if (again && generation == m_generation && !m_reading)
        read(false);
}

void GitCommitWatcher::currentCommitHash(OptionalTextCallback done)
{
    // The first check that fails gives the reason. Git has to be available even when the files
    // alone could supply the hash.
    std::optional<QString> failure;
    if (!m_git->isAvailable())
        failure = QStringLiteral("Git executable not found");
    else if (!exists(m_path + QStringLiteral("/.git")))
        failure = QStringLiteral("Not a git repository: ") + m_path;
    else if (const QString refs = m_path + QStringLiteral("/.git/refs/heads"); !exists(refs))
        failure = QStringLiteral("Git refs directory does not exist: ") + refs;
    else if (const QString head = m_path + QStringLiteral("/.git/HEAD"); !exists(head))
        failure = QStringLiteral("Git HEAD file does not exist: ") + head;

    std::optional<QString> hash;
    if (!failure)
        hash = readHeadCommitHash();
    // Three outcomes: a failure is logged and reported as nothing, a hash from the files is
    // reported as it is, and with neither of them git is asked.
    if (failure || hash) {
        if (failure)
            logLine(*failure);
        // Always reported later, never inside the call.
        QPointer<GitCommitWatcher> self(this);
        QMetaObject::invokeMethod(
            this, [self, done = std::move(done), hash] {
                if (self)
                    done(hash);
            },
            Qt::QueuedConnection);
        return;
    }
    runGitRevParse(std::move(done));
}

std::optional<QString> GitCommitWatcher::readHeadCommitHash() const
{
    QString error;
    const std::optional<QString> headText = readUtf8(m_path + QStringLiteral("/.git/HEAD"), &error);
    if (!headText) {
        logLine(QStringLiteral("Failed to read HEAD file: ") + error);
        return std::nullopt;
    }
    const QString head = headText->trimmed();
    QString candidate;
    if (head.startsWith(QStringLiteral("ref: "))) {
        // "ref: refs/heads/main" becomes "refs/heads/main", looked up below ".git". Reference
        // names cannot contain spaces, so only the prefix is removed.
        const QString reference = QString(head).remove(QStringLiteral("ref: "));
        const QString referencePath = m_path + QStringLiteral("/.git/") + reference;
        if (!exists(referencePath))
            return std::nullopt; // packed or missing: git rev-parse answers
        const std::optional<QString> referenceText = readUtf8(referencePath, &error);
        if (!referenceText) {
            logLine(QStringLiteral("Failed to read HEAD file: ") + error);
            return std::nullopt;
        }
        candidate = referenceText->trimmed();
    } else {
        candidate = head; // detached HEAD
    }
    // Anything else, such as a reference that names another reference, yields nothing and leaves
    // the answer to git rev-parse.
    if (!isValidCommitHash(candidate))
        return std::nullopt;
    return candidate;
}

void GitCommitWatcher::runGitRevParse(OptionalTextCallback done)
{
    m_git->run({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, m_path, m_gitTimeoutMs, this,
               [done = std::move(done)](const GitResult& result) {
                   // Each path must call `done` exactly once. If one did not, m_reading would stay
                   // set and later events would only mark m_readAgain without starting a reading.
                   switch (result.status) {
                   case GitResult::Status::notFound:
                       logLine(QStringLiteral("Git executable not found"));
                       done(std::nullopt);
                       return;
                   case GitResult::Status::failedToStart:
                       logLine(QStringLiteral("Failed to run git command: ") + result.errorText);
                       done(std::nullopt);
                       return;
                   case GitResult::Status::timedOut:
                       logLine(QStringLiteral("Git command timed out"));
                       done(std::nullopt);
                       return;
                   case GitResult::Status::crashed:
                       logLine(QStringLiteral("Git command failed: ") + result.errorText);
                       done(std::nullopt);
                       return;
                   case GitResult::Status::finished:
                       break;
                   }
                   // A repository without commits ends up here, as HEAD cannot be resolved yet.
                   if (result.exitCode != 0) {
                       logLine(QStringLiteral("Git command failed with status: ")
                                   + QString::number(result.exitCode));
                       done(std::nullopt);
                       return;
                   }
                   const std::optional<QString> output = decodeUtf8(result.standardOutput);
                   const QString trimmed = output ? output->trimmed() : QString();
                   if (output && isValidCommitHash(trimmed)) {
                       done(trimmed);
                       return;
                   }
                   // "nil" in the log means the output was not UTF-8; otherwise the rejected text
                   // itself is shown.
                   logLine(QStringLiteral("Invalid commit hash received: ")
                               + (output ? trimmed : QStringLiteral("nil")));
                   done(std::nullopt);
               });
}

} // namespace wisp
