/*
 * Swaps the contents of a folder for new ones by renaming, so that a failure can be undone. The
 * old entries move into a set-aside folder inside the target, the new ones move in, and old
 * entries to be kept are carried back. Steps are announced in the on-disk journal first and noted
 * in an in-memory list once done; that list drives the rollback. After the commit the old contents
 * are deleted, and problems then leave a leftover instead of undoing the swap.
 */
#include "restore/FolderSwap.h"

#include "util/FileNameBytes.h"
#include "util/SwapJournal.h"
#include "util/TreeRemoval.h"

#include <QDir>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

namespace {

QByteArray native(const QString& path)
{
    return fileNameBytes(path);
}

QString errnoText(const QString& what, const QString& path)
{
    // Reads errno, so it has to be called before another call can overwrite it.
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool isRealDirectory(const QString& path)
{
    // lstat does not follow links, so a link to a folder is not a real directory here.
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString& path)
{
    struct stat st;
    // A link counts as existing even when its target is gone.
    return ::lstat(native(path).constData(), &st) == 0;
}

unsigned modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return 0755;
    // Drops the file type bits and keeps the permissions, including setuid, setgid and sticky.
    return st.st_mode & 07777;
}

QString join(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// A step that has been carried out, kept in memory for the rollback. Steps announced on disk but
// not done do not get in.
struct JournalEntry {
    enum Kind { Move, MakeDirectory } kind;
    QString from; // Move: where it was
    QString to;   // Move: where it is now; MakeDirectory: the folder made
};

} // namespace

// ---- SwapFileOperations

bool SwapFileOperations::rename(const QString& from, const QString& to, QString* error)
{
    // rename(2) cannot cross file systems, so the incoming folder has to be on the same one as the
    // target.
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    if (error)
        *error = QStringLiteral("cannot move ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool SwapFileOperations::makePrivateFolder(const QString& path, QString* error)
{
    return makeFolder(path, 0700, error);
}

bool SwapFileOperations::makeFolder(const QString& path, unsigned mode, QString* error)
{
    if (::mkdir(native(path).constData(), mode) == 0) {
        ::chmod(native(path).constData(), mode); // not narrowed by the umask
        return true;
    }
    if (error)
        *error = errnoText(QStringLiteral("cannot create folder"), path);
    return false;
}

bool SwapFileOperations::removeEmptyFolder(const QString& path, QString* error)
{
    if (::rmdir(native(path).constData()) == 0)
        return true;
    if (error)
        *error = errnoText(QStringLiteral("cannot remove folder"), path);
    return false;
}

bool SwapFileOperations::removeRecursively(const QString& path, QString* error)
{
    int err = 0;
    // The error code comes back through `err`, so errno is not consulted.
    if (removeTree(path, &err))
        return true;
    if (error)
        *error = QStringLiteral("cannot remove ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return false;
}

SwapFileOperations& SwapFileOperations::standard()
{
    static SwapFileOperations operations;
    return operations;
}

bool listFolderNames(const QString& path, QStringList* names, QString* error)
{
    names->clear();
    DIR* dir = ::opendir(native(path).constData());
    if (!dir) {
        if (error)
            *error = errnoText(QStringLiteral("cannot list"), path);
        return false;
    }
    // readdir returns null both at the end and on failure; errno tells them apart, provided it was
    // zero before the call.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        names->append(fileNameText(n));
        // Cleared again because the work on the name may have set it.
        errno = 0;
    }
    // Taken before closedir, which can change errno.
    const bool failed = errno != 0;
    if (failed && error)
        *error = errnoText(QStringLiteral("cannot list"), path);
    ::closedir(dir);
    // A fixed order, independent of how the file system lists entries.
    names->sort();
    return !failed;
}

// ---- the swap

FolderSwapResult swapFolderContents(const FolderSwapRequest& request, SwapFileOperations& ops)
{
    FolderSwapResult result;
    QList<JournalEntry> journal;
    // Cleaned so that the plain string comparisons against paths below can match.
    const QString target = QDir::cleanPath(request.target);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString aside = join(target, QStringLiteral(".restore_previous_") + id);
    // Every step is announced in a journal on disk before it is taken, so a
    // swap cut short by a crash is put right the next time (recoverInterruptedSwaps).
    SwapJournal durable;

    auto keep = [&](const QString& relativePath) {
        return request.keepExisting && request.keepExisting(relativePath);
    };
    auto holdsProtected = [&](const QString& name) {
        const QString entry = join(target, name);
        for (const QString& p : request.protectedPaths) {
            const QString clean = QDir::cleanPath(p);
            // The added slash keeps an entry "docs" from matching a protected path under "docs2".
            // An entry counts when it is protected itself or contains something that is.
            if (clean == entry || clean.startsWith(entry + QLatin1Char('/')))
                return true;
        }
        return false;
    };

    // Undoes the journal in reverse order; the set-aside folder goes only
    // when it is empty again.
    auto rollBack = [&](FolderSwapResult::Status status, const QString& error) {
        result.status = status;
        result.error = error;
        // Goes on after a step that fails, so one stuck entry does not keep the others from going
        // back.
        for (qsizetype i = journal.size() - 1; i >= 0; --i) {
            const JournalEntry& step = journal.at(i);
            QString why;
            const bool undone = step.kind == JournalEntry::Move ? ops.rename(step.to, step.from, &why)
                                                                : ops.removeEmptyFolder(step.to, &why);
            if (!undone) {
                result.restored = false;
                if (!result.error.isEmpty())
                    result.error += QStringLiteral("; ");
                result.error += QStringLiteral("undo failed: ") + why;
            }
        }
        // Not empty when an undo failed; the folder then still holds old contents and is reported,
        // not deleted.
        if (exists(aside) && !ops.removeEmptyFolder(aside, nullptr))
            result.leftover = aside;
        // What could not be undone here stays announced for a later recovery.
        if (result.restored)
            durable.finish();
        return result;
    };
    auto move = [&](const QString& from, const QString& to, QString* why) {
        // Announce, rename, note: after a crash the disk journal may name a move that did not
        // happen, but it does not miss one that did.
        if (!durable.recordMove(from, to, why) || !ops.rename(from, to, why))
            return false;
        journal.append({JournalEntry::Move, from, to});
        return true;
    };

    QStringList current;
    QString error;
    if (!listFolderNames(target, &current, &error)) {
        result.status = FolderSwapResult::Status::SetAsideFailed;
        result.error = error;
        return result;
    }
    if (!durable.begin(target, id, aside, QDir::cleanPath(request.incoming), &error, request.recordId,
                       request.record)) {
        result.status = FolderSwapResult::Status::SetAsideFailed;
        result.error = error;
        return result;
    }
    if (!ops.makePrivateFolder(aside, &error)) {
        // Nothing has been moved yet, so there is nothing to recover.
        durable.finish();
        result.status = FolderSwapResult::Status::SetAsideFailed;
        result.error = error;
        return result;
    }

    const QSet<QString> incoming(request.incomingNames.begin(), request.incomingNames.end());
    QSet<QString> held;      // current entries that stay where they are
    QStringList setAside;    // current entries moved into `aside`

    // Moves announced together (one sync), then made one by one.
    auto moveAll = [&](const QList<std::pair<QString, QString>>& moves, QString* why) {
        // When a rename in the middle fails, the moves before it are already in the in-memory list
        // and the caller rolls them back.
        if (!durable.recordMoves(moves, why))
            return false;
        for (const auto& [from, to] : moves) {
            if (!ops.rename(from, to, why))
                return false;
            journal.append({JournalEntry::Move, from, to});
        }
        return true;
    };

    // 1. Set the current contents aside.
    QList<std::pair<QString, QString>> moves;
    for (const QString& name : std::as_const(current)) {
        // Ignored names stay put without joining `held`, so an incoming entry of the same name is
        // not skipped in step 2.
        if (request.ignoredNames.contains(name) || join(target, name) == aside ||
            join(target, name) == durable.path())
            continue;
        // A protected entry stays even against an incoming one of its name. A merely kept one
        // gives way: with "docs" kept and also incoming, the old "docs" is set aside and step 3
        // looks at its children.
        if (holdsProtected(name) || (keep(name) && !incoming.contains(name))) {
            held.insert(name);
            continue;
        }
        moves.append({join(target, name), join(aside, name)});
        setAside.append(name);
    }
    if (!moveAll(moves, &error))
        return rollBack(FolderSwapResult::Status::SetAsideFailed, error);

    // 2. Move the new contents in.
    moves.clear();
    for (const QString& name : request.incomingNames) {
        // What matches here is protected, since a kept entry is held only when no incoming name
        // equals it.
        if (held.contains(name)) {
            result.skippedNames.append(name);
            continue;
        }
        moves.append({join(request.incoming, name), join(target, name)});
    }
    if (!moveAll(moves, &error))
        return rollBack(FolderSwapResult::Status::MoveInFailed, error);

    // 3. Carry kept second-level entries over into the new folders. One with
    // nowhere to go (the new contents hold a file or a link of its folder's
    // name) keeps the set-aside folder from being removed.
    QStringList stranded;
    for (const QString& name : std::as_const(setAside)) {
        const QString old = join(aside, name);
        // Files and links have no second level to carry over, and links are not followed.
        if (!isRealDirectory(old))
            continue;
        QStringList children;
        if (!listFolderNames(old, &children, &error))
            return rollBack(FolderSwapResult::Status::MoveInFailed, error);
        const QString now = join(target, name);
        for (const QString& child : std::as_const(children)) {
            if (!keep(name + QLatin1Char('/') + child))
                continue;
            // The new contents lack this folder. If "app" was set aside and "app/config" is kept,
            // "app" is made again with its old mode, once, when the first kept child needs it.
            if (!exists(now)) {
                if (!durable.recordDirectory(now, &error) || !ops.makeFolder(now, modeOf(old), &error))
                    return rollBack(FolderSwapResult::Status::MoveInFailed, error);
                journal.append({JournalEntry::MakeDirectory, QString(), now});
            }
            if (!isRealDirectory(now)) {
                stranded.append(name + QLatin1Char('/') + child);
                continue;
            }
            if (exists(join(now, child)))
                continue; // the new contents hold this name themselves
            if (!move(join(old, child), join(now, child), &error))
                return rollBack(FolderSwapResult::Status::MoveInFailed, error);
        }
    }

    // 4. Every move succeeded: once that is on disk, the old contents can go.
    if (!durable.commit(!stranded.isEmpty(), &error))
        return rollBack(FolderSwapResult::Status::MoveInFailed, error);
    // Past the commit nothing is rolled back: the status is left as it is, and trouble shows in
    // `leftover` and `error`.
    if (!stranded.isEmpty()) {
        result.leftover = aside;
        result.error = QStringLiteral("kept entries have no folder to go into: ") + stranded.join(QStringLiteral(", "));
    } else if (!ops.removeRecursively(aside, &error)) {
        result.leftover = aside;
        result.error = error;
    }
    // Closes the journal even when old contents remain, as the swap itself is complete.
    durable.finish();
    return result;
}

} // namespace wisp
