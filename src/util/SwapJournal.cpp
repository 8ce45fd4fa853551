/*
 * Keeps a write-ahead journal of a folder swap and uses it after a crash to roll the swap back or
 * to complete its clean-up. A swap calls begin(), then a record method ahead of each step, then
 * commit() and finish(); the steps themselves are its caller's work. recoverInterruptedSwaps()
 * reads the journals left in a folder and judges each by whether it holds a commit line. The
 * swap's record lives in a separate store, and the order in which journal and record are written
 * and removed lets a later run tell a committed swap from an undone one.
 */
#include "util/SwapJournal.h"

#include "util/AppPaths.h"
#include "util/DurableWrites.h"
#include "util/FileNameBytes.h"
#include "util/JsonValues.h"
#include "util/LogLine.h"
#include "util/PendingRecords.h"
#include "util/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

namespace {

QByteArray native(const QString& path) { return fileNameBytes(path); }

// Reads errno as it stands, so call it right after the failed call, before another can overwrite
// it.
QString errnoText(const QString& what, const QString& path)
{
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// lstat does not follow links, so a symbolic link counts as present even when its target is
// missing.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

bool isRealDirectory(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes names added to or removed from the folder durable, which syncing a file alone does not
// promise. Best effort: a failure is not reported.
void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A folder that cannot be opened gives an empty list, like an empty one. Callers that go on to
// remove the folder use rmdir, which refuses one that still has entries.
QStringList entryNames(const QString& folder)
{
    QStringList names;
    if (DIR* dir = ::opendir(native(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* n = entry->d_name;
            if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0)
                names << fileNameText(n);
        }
        ::closedir(dir);
    }
    names.sort();
    return names;
}

// The steps a journal announced. A line cut short by the crash (the last one)
// announced nothing that was carried out.
struct Recorded {
    // Empty when no swap line was read.
    QString aside;
    QUuid recordId;
    bool committed = false;
    bool keepAside = false;
    struct Step {
        // False for a folder that was made: from is then empty and to is that folder.
        bool move;
        QString from;
        QString to;
    };
    QList<Step> steps;
};

Recorded readJournal(const QString& path)
{
    Recorded recorded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recorded;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A torn or empty line does not parse and gives an empty array; its kind is then an empty
        // string, which no branch takes. The piece after the last newline ends the same way.
        const QJsonArray fields = QJsonDocument::fromJson(line).array();
        const QString kind = fields.at(0).toString();
        if (kind == QLatin1String("swap") && fields.size() == 3)
            recorded.aside = fields.at(1).toString();
        else if (kind == QLatin1String("record") && fields.size() == 2)
            recorded.recordId = QUuid::fromString(fields.at(1).toString());
        else if (kind == QLatin1String("move") && fields.size() == 3)
            recorded.steps.append({true, fields.at(1).toString(), fields.at(2).toString()});
        else if (kind == QLatin1String("mkdir") && fields.size() == 2)
            recorded.steps.append({false, QString(), fields.at(1).toString()});
        else if (kind == QLatin1String("commit")) {
            recorded.committed = true;
            // A bare commit has no second field, which reads as an empty string and leaves this
            // false.
            recorded.keepAside = fields.at(1).toString() == QLatin1String("keep");
        }
    }
    return recorded;
}

PendingRecords swapRecordStore()
{
    return PendingRecords(SwapRecords::folder());
}

} // namespace

// Closes the descriptor only: without finish() the journal stays on disk for
// recoverInterruptedSwaps() to find.
SwapJournal::~SwapJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SwapJournal::begin(const QString& folder, const QString& id, const QString& aside, const QString& incoming,
                        QString* error, const QUuid& recordId, const QJsonObject& record)
{
    m_folder = folder;
    m_path = folder + QLatin1Char('/') + QLatin1String(kPrefix) + id;
    // O_EXCL makes an id already used in this folder fail here instead of mixing two swaps in one
    // journal.
    m_fd = ::open(native(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot create journal"), m_path);
        return false;
    }
    QList<QStringList> lines{{QStringLiteral("swap"), aside, incoming}};
    if (!recordId.isNull())
        lines.append({QStringLiteral("record"), uuidText(recordId)});
    if (!append(lines, error)) {
        // Nothing has moved yet, so the partly written journal can go at once.
        finish();
        return false;
    }
    syncFolder(folder); // the journal's name is on disk before anything moves
    if (!recordId.isNull()) {
        // Only once the journal names it: a record without a journal means a commit.
        QString why;
        const QJsonObject entry{{QStringLiteral("folder"), QDir::cleanPath(folder)},
                                {QStringLiteral("record"), record}};
        // m_recordId is set only when the store took the record, so finish() withdraws nothing
        // otherwise. A failed write is logged and does not stop the swap.
        if (swapRecordStore().write(recordId, entry, &why))
            m_recordId = recordId;
        else
            logLine(QStringLiteral("[Restore] Could not note the record of the restore of ") + folder +
                    QStringLiteral(" (") + why +
                    QStringLiteral("): a crash before its record is saved would leave it unlisted"));
    }
    return true;
}

// Returns true only once the lines are synced, so the caller may take the announced steps after
// that and not before.
bool SwapJournal::append(const QList<QStringList>& lines, QString* error)
{
    QByteArray text;
    for (const QStringList& fields : lines)
        text += QJsonDocument(QJsonArray::fromStringList(fields)).toJson(QJsonDocument::Compact) + '\n';
    qsizetype done = 0;
    // One write may take only part of the text, or be interrupted by a signal before taking any;
    // done marks where to go on.
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = errnoText(QStringLiteral("cannot write journal"), m_path);
            return false;
        }
        done += n;
    }
    if (::fdatasync(m_fd) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot write journal"), m_path);
        return false;
    }
    return true;
}

bool SwapJournal::recordMove(const QString& from, const QString& to, QString* error)
{
    return recordMoves({{from, to}}, error);
}

bool SwapJournal::recordMoves(const QList<std::pair<QString, QString>>& moves, QString* error)
{
    if (moves.isEmpty())
        return true;
    QList<QStringList> lines;
    for (const auto& [from, to] : moves) {
        lines.append({QStringLiteral("move"), from, to});
        // A rename changes both parents: moving /a/x to /b/x takes a name from /a and adds one to
        // /b, so commit() has to flush both.
        noteChanged(QFileInfo(from).path());
        noteChanged(QFileInfo(to).path());
    }
    return append(lines, error);
}

bool SwapJournal::recordDirectory(const QString& path, QString* error)
{
    noteChanged(QFileInfo(path).path());
    // The new folder is noted besides its parent, as its own entries need flushing too.
    noteChanged(path);
    return append({{QStringLiteral("mkdir"), path}}, error);
}

void SwapJournal::noteChanged(const QString& folder)
{
    // Cleaned paths make /a/b/ and /a//b one entry in the set, flushed once.
    m_changed.insert(QDir::cleanPath(folder));
}

bool SwapJournal::commit(bool keepAside, QString* error)
{
    // The renames reach the disk before the commit that says they were made:
    // every folder they changed is flushed, children before parents (what the
    // moves brought in was left durable by its writer). A file system without
    // an ordered journal is flushed whole.
    QStringList folders(m_changed.begin(), m_changed.end());
    // Depth is the number of slashes: /a/b/c with 3 comes before /a/b with 2. Equal depths fall
    // back to the name, which keeps the order fixed.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        const qsizetype da = a.count(QLatin1Char('/')), db = b.count(QLatin1Char('/'));
        return da != db ? da > db : a < b;
    });
    QList<QByteArray> paths;
    for (const QString& folder : std::as_const(folders))
        paths.append(native(folder));
    // A failed flush returns before the commit line is written, so recovery would still undo the
    // moves.
    if (!DurableWrites(native(m_folder)).flushChanges(paths)) {
        if (error)
            *error = errnoText(QStringLiteral("cannot flush"), m_folder);
        return false;
    }
    // Until the line is written and synced m_committed stays false, and finish() then withdraws
    // the record.
    m_committed = append({keepAside ? QStringList{QStringLiteral("commit"), QStringLiteral("keep")}
                                    : QStringList{QStringLiteral("commit")}},
                         error);
    return m_committed;
}

void SwapJournal::finish()
{
    // An undone swap's record goes before its journal (see the class comment).
    if (!m_committed && !m_recordId.isNull())
        SwapRecords::withdraw(m_recordId);
    if (m_fd >= 0) {
        ::close(m_fd);
        // Keeps the destructor from closing a number that may by then belong to another file.
        m_fd = -1;
    }
    if (!m_path.isEmpty()) {
        ::unlink(native(m_path).constData());
        // Without this a power cut could bring the journal back, and recovery would act on a swap
        // that is already over.
        syncFolder(m_folder);
    }
}

// Gives one line for each kind of outcome, however many swaps it counts, but one line for each
// problem.
QStringList SwapRecovery::logLines(const QString& folder) const
{
    QStringList lines;
    if (undone)
        lines << QStringLiteral("[Restore] An interrupted restore of %1 was undone: the folder holds its previous contents")
                     .arg(folder);
    if (finished)
        lines << QStringLiteral("[Restore] An interrupted restore of %1 was completed: the folder holds the snapshot")
                     .arg(folder);
    if (scratchRemoved)
        lines << QStringLiteral("[Restore] Removed the extraction of an interrupted restore in %1").arg(folder);
    for (const QString& problem : problems)
        lines << QStringLiteral("[Restore] Could not put an interrupted restore right: ") + problem;
    return lines;
}

QString SwapRecords::folder()
{
    return AppPaths::dataDirectory() + QStringLiteral("/unrecorded_restores");
}

QList<AnnouncedSwapRecord> SwapRecords::announced(int* removed)
{
    const PendingRecords store = swapRecordStore();
    QList<AnnouncedSwapRecord> result;
    for (const PendingRecords::Entry& entry : store.entries()) {
        // An entry without a record becomes an empty object, whose missing keys fail the check
        // below, so it is removed like one with wrong fields.
        const QJsonObject object = entry.record.value_or(QJsonObject());
        const QJsonValue folder = object.value(QStringLiteral("folder"));
        const QJsonValue record = object.value(QStringLiteral("record"));
        if (!folder.isString() || folder.toString().isEmpty() || !record.isObject()) {
            logLine(QStringLiteral("[Restore] Removed an unreadable restore record: ") + entry.file);
            store.removeUnreadable(entry);
            if (removed)
                ++*removed;
            continue;
        }
        result.append({entry.id, folder.toString(), record.toObject(), entry.written});
    }
    return result;
}

void SwapRecords::withdraw(const QUuid& id)
{
    swapRecordStore().remove(id);
}

void SwapRecords::withdrawStored(const QList<QUuid>& ids, const QString& historyPath)
{
    swapRecordStore().removeStored(ids, historyPath);
}

int SwapRecords::removeInterruptedWrites()
{
    return swapRecordStore().removeInterruptedWrites();
}

SwapRecovery recoverInterruptedSwaps(const QString& folder)
{
    SwapRecovery recovery;
    const QString clean = QDir::cleanPath(folder);
    // Listed once, before anything changes; both loops below work from this list.
    const QStringList names = entryNames(clean);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(SwapJournal::kPrefix)))
            continue;
        const QString journal = clean + QLatin1Char('/') + name;
        const Recorded recorded = readJournal(journal);
        QStringList problems;
        // commit() writes its line only after the moves were flushed, so that line alone decides
        // the direction: with it the new contents stay, without it the old ones come back.
        if (recorded.committed) {
            // Every move was made: what is left of the old contents goes.
            if (!recorded.keepAside && !recorded.aside.isEmpty() && exists(recorded.aside) &&
                !removeTree(recorded.aside))
                problems << QStringLiteral("cannot remove ") + recorded.aside;
            else
                ++recovery.finished;
        } else {
            // Cut short: every move that was made is undone, newest first.
            for (qsizetype i = recorded.steps.size() - 1; i >= 0; --i) {
                // The order matters where steps build on one another: after mkdir /f/d and a move
                // of /s/x to /f/d/x, x has to go back before d is empty and can be removed.
                const Recorded::Step& step = recorded.steps.at(i);
                if (!step.move) {
                    if (isRealDirectory(step.to) && entryNames(step.to).isEmpty())
                        ::rmdir(native(step.to).constData());
                    continue;
                }
                // A move counts as made only if its target is there and its source is gone. One
                // never made, or already moved back by an earlier attempt, is passed over, so
                // recovery can itself be cut short and run again.
                const bool made = exists(step.to) && !exists(step.from);
                if (made && ::rename(native(step.to).constData(), native(step.from).constData()) != 0)
                    problems << errnoText(QStringLiteral("cannot move back"), step.to);
            }
            // With the moves undone this folder is expected to be empty. Whatever is still in it
            // is left alone and reported, which also keeps the journal.
            if (!recorded.aside.isEmpty() && isRealDirectory(recorded.aside)) {
                if (entryNames(recorded.aside).isEmpty())
                    ::rmdir(native(recorded.aside).constData());
                else
                    problems << QStringLiteral("old contents remain in ") + recorded.aside;
            }
            if (problems.isEmpty()) {
                ++recovery.undone;
                // Withdrawn before the journal is unlinked: a crash in between leaves the journal
                // to be worked through again, while a record left alone would pass for a committed
                // swap.
                if (!recorded.recordId.isNull())
                    SwapRecords::withdraw(recorded.recordId);
            } else if (!recorded.recordId.isNull()) {
                // The swap is still half made, so its record is neither withdrawn nor to be taken
                // as committed.
                recovery.undecided.append(recorded.recordId);
            }
        }
        if (problems.isEmpty()) {
            ::unlink(native(journal).constData());
        } else {
            recovery.problems << problems; // the journal stays for a later attempt
        }
    }
    // Scratch extractions of restores cut short (no restore of this folder runs now).
    for (const QString& name : names) {
        // A symbolic link with such a name is not a real directory and is left in place.
        if (name.startsWith(QLatin1String(".restore_extract_")) && isRealDirectory(clean + QLatin1Char('/') + name)) {
            if (removeTree(clean + QLatin1Char('/') + name))
                ++recovery.scratchRemoved;
            else
                recovery.problems << QStringLiteral("cannot remove ") + clean + QLatin1Char('/') + name;
        }
    }
    // One sync at the end covers the journals and scratch folders removed above.
    if (recovery.acted() || !recovery.problems.isEmpty())
        syncFolder(clean);
    return recovery;
}

} // namespace wisp
