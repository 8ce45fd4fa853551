// Writing a zip archive entry by entry: the entry writer, ZipTool's instance
// interface over it and the file-list forms.
//
// The archive is written to a temporary file beside the final path and renamed
// into place only when it is complete, so a failed or interrupted run never
// leaves a half-written archive at the final path (nor replaces an older one).
#include "zip/ZipEntryWriter.h"
#include "util/LogLine.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipEntryDataReader.h"
#include "zip/ZipEntryFacts.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include "util/Clock.h"
#include "util/FileNameBytes.h"
#include "util/FileNameFit.h"
#include "util/LongPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace wisp {

using namespace zipsupport;

namespace {

// Lets every return path, including the early ones in copyExisting(), free the libarchive header
// it built without a call of its own.
struct EntryDeleter {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
using EntryPtr = std::unique_ptr<struct archive_entry, EntryDeleter>;

// An entry's name, as its very bytes: marked UTF-8 when it is (the thread's
// locale is UTF-8), left unmarked by writtenHeader() when it holds other
// bytes (FileNameBytes), as Info-ZIP's zip stores such a name on UNIX. Never
// given to the library as UTF-8 text, which it would fold into another
// Unicode form (a decomposed "é" composed), so that two names differing only
// in that form would become one.
void setEntryName(struct archive_entry* entry, const QString& name)
{
    // libarchive copies the string, so the temporary byte array may end with this statement.
    archive_entry_set_pathname(entry, fileNameBytes(name).constData());
}

// Writes the header of the entry named `name`. libarchive marks every name
// that is not ASCII as UTF-8 (general purpose bit 11) while the thread's
// locale is UTF-8, so a name of other bytes is written in the C locale.
int writtenHeader(struct archive* a, struct archive_entry* entry, const QString& name)
{
    if (!holdsRawBytes(name))
        return archive_write_header(a, entry);
    // Lives until the call below has returned, so the locale is switched for this one header and
    // the thread's own is back before any other entry is written.
    const ByteLocaleScope bytes;
    return archive_write_header(a, entry);
}

// A new entry header: its name, type, mode, date and owner.
EntryPtr makeEntry(const QString& name, unsigned type, mode_t perm, const struct timespec& mtime, uid_t uid,
                   gid_t gid)
{
    // The size is left to the callers, because it depends on the kind of entry. Type and
    // permissions occupy separate bits of the mode, so copyExisting() can change the type later
    // and keep the permissions set here.
    EntryPtr entry(archive_entry_new());
    setEntryName(entry.get(), name);
    archive_entry_set_filetype(entry.get(), type);
    archive_entry_set_perm(entry.get(), perm);
    archive_entry_set_mtime(entry.get(), mtime.tv_sec, mtime.tv_nsec);
    archive_entry_set_uid(entry.get(), uid);
    archive_entry_set_gid(entry.get(), gid);
    return entry;
}

// The temporary archives this process is writing, so a clean-up of stale ones
// never takes a file from under a running job.
std::mutex g_temporaryArchivesMutex;
// Holds full paths, compared byte for byte, and is read or changed only under the mutex above.
// open() and removeStaleTemporaryArchives() must therefore spell a path alike: the folder's
// absolute path, a slash, then the file's name.
QSet<QByteArray> g_temporaryArchives;

// Called by open() as soon as the file exists. The claim ends in commit() once the file has been
// renamed, or in discard() once it has been unlinked.
void claimTemporaryArchive(const QByteArray& path)
{
    const std::lock_guard lock(g_temporaryArchivesMutex);
    g_temporaryArchives.insert(path);
}

// Removing a path that is not in the set does nothing.
void releaseTemporaryArchive(const QByteArray& path)
{
    const std::lock_guard lock(g_temporaryArchivesMutex);
    g_temporaryArchives.remove(path);
}

// ".<archive name>.XXXXXX": the name of a temporary archive ZipTool::open() makes.
bool isTemporaryArchiveName(const QByteArray& name)
{
    // A dot, at least one character, another dot and exactly six letters or digits, the shape
    // mkostemp() gives the template in open(). Built once and shared by later calls.
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    if (!pattern.match(QString::fromUtf8(name)).hasMatch())
        return false;
    // Takes off the leading dot and the seven characters of ".XXXXXX", eight in all.
    // ".site.zip.a1B2c3" has 16 characters, so the 8 from position 1 are kept: "site.zip". Without
    // the check on the stem, other programs' dot files with a six-character ending would match
    // too.
    const QByteArray stem = name.mid(1, name.size() - 8);
    // The archive name, or its shortened form; earlier versions cut a very
    // long one at 200 bytes.
    return stem.endsWith(".zip") || stem.endsWith(".ZIP") || stem.size() == 200;
}

// The archive's name as its temporary file carries it: whole when
// ".<name>.XXXXXX" fits the folder's file-name limit, else its start (whole
// characters) and "….zip", which isTemporaryArchiveName() knows as well.
QByteArray temporaryArchiveBase(const QString& archiveName, const QString& folder)
{
    // With a limit of 255, for example, the archive's name may take 247, and the dot and the
    // suffix fill the rest.
    return fsPath(archiveNameWithin(archiveName, fileNameLimit(folder) - 8)); // "." and ".XXXXXX"
}

} // namespace

// Deletes the temporary archives that earlier runs left in `folder` and returns how many went. A
// folder that cannot be opened gives 0, and a file that cannot be deleted is passed over without
// stopping the rest.
int ZipTool::removeStaleTemporaryArchives(const QString& folder)
{
    const QByteArray path = fsPath(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryArchiveName(name))
            continue;
        // Spelled as open() spells its template, or the lookup below would miss a claimed file and
        // delete it.
        const QByteArray full = path + '/' + name;
        {
            // The inner block holds the lock for the lookup alone, so other jobs can claim and
            // release while this one waits on the file system.
            const std::lock_guard lock(g_temporaryArchivesMutex);
            if (g_temporaryArchives.contains(full))
                continue;
        }
        struct stat st;
        // lstat() does not follow links, so a symbolic link or a folder that happens to have a
        // matching name is left where it is.
        if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(full.constData()) == 0) {
            ++removed;
            logLine(QStringLiteral("[ZipTool] Removed %1, left by an interrupted backup").arg(fromFs(full)));
        }
    }
    ::closedir(dir);
    return removed;
}

// ---- the entry writer ----------------------------------------------------------------

namespace zipsupport {

// Tells whether a file about to be added is the archive itself, either the temporary one or the
// one being replaced. Device and inode are compared rather than paths, so another spelling, a hard
// link or a symbolic link to it is recognised as well.
bool EntryWriter::isSelf(const struct stat& st) const
{
    return (st.st_dev == tempDev && st.st_ino == tempIno)
        || (hasFinal && st.st_dev == finalDev && st.st_ino == finalIno);
}

// Marks the whole archive as lost: the write methods then refuse further entries, and finish()
// discards the temporary file instead of renaming it. `what` is an entry's name or the step that
// failed.
void EntryWriter::archiveFailed(const QString& what)
{
    damaged = true;
    const char* text = a ? archive_error_string(a) : nullptr;
    logLine(QStringLiteral("[ZipTool] Failed to write the archive (%1): %2")
            .arg(what, text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error")));
}

// Opens the libarchive writer with settings that hold for the whole archive. The order matters:
// level, encryption and passphrase must be set before the writer is opened, and the writer must be
// open before any entry. Later calls change nothing and only report whether the archive is still
// sound.
bool EntryWriter::start(int level, const QString& newPassword, bool newAes)
{
    if (started)
        return !damaged;
    if (level >= 0) {
        // A level of 12 becomes 9, while a negative level skips this block and leaves the
        // library's default in force.
        const QByteArray value = QByteArray::number(std::clamp(level, 0, 9));
        archive_write_set_format_option(a, "zip", "compression-level", value.constData());
    }
    if (!newPassword.isEmpty()) {
        if (archive_write_set_format_option(a, "zip", "encryption", newAes ? "aes256" : "zipcrypt") != ARCHIVE_OK
            || archive_write_set_passphrase(a, newPassword.toUtf8().constData()) != ARCHIVE_OK) {
            archiveFailed(QStringLiteral("encryption"));
            return false;
        }
    }
    // Only a write callback is given: deliver() gets `this` as its client pointer, and opening and
    // closing the descriptor stay with EntryWriter.
    if (archive_write_open2(a, this, nullptr, &EntryWriter::deliver, nullptr, nullptr) != ARCHIVE_OK) {
        archiveFailed(QStringLiteral("open"));
        return false;
    }
    // Set before anything is copied, so that abandonArchive() closes the opened writer if a step
    // below fails. The password is needed just as early, since copyExisting() decrypts the old
    // entries with it.
    started = true;
    password = newPassword;
    aes = newAes;
    // This fixes the order in the archive: the old entries, then the folders queued so far, then
    // the entry whose writing caused the start.
    if (appending && !copyExisting())
        return false;
    return flushPendingFolders();
}

// An entry without a password fits only an archive without one, and its `entryAes` is then
// ignored. Otherwise both must match: after a start with a password and AES, the same password
// with `entryAes` false is refused. A refusal does not damage the archive.
bool EntryWriter::accepts(const QString& entryPassword, bool entryAes, const QString& name) const
{
    const bool same = entryPassword.isEmpty()
        ? password.isEmpty()
        : (entryPassword == password && entryAes == aes);
    if (!same)
        logLine(QStringLiteral("[ZipTool] Refusing entry %1: the archive's password and encryption method are set "
                           "by its first entry")
                .arg(name));
    return same;
}

// Must run before header(), because libarchive applies the compression method to the entries that
// follow. The first file, link or data entry starts the archive with its own level and password
// unless start() was called earlier. After that, a level only chooses between storing and
// deflating: with a first entry at 9, a later one at 1 is still deflated at 9, and one at 0 is
// stored.
bool EntryWriter::prepare(int level, bool store, const QString& entryPassword, bool entryAes, const QString& name)
{
    if (damaged)
        return false;
    if (!started) {
        if (!start(level, entryPassword, entryAes))
            return false;
    } else if (!accepts(entryPassword, entryAes, name)) {
        return false;
    }
    if (store || level == 0)
        archive_write_zip_set_compression_store(a);
    else
        archive_write_zip_set_compression_deflate(a);
    return true;
}

// A warning still means that the header was written. A fatal result ends the archive, while any
// other failure rejects this entry alone and lets the next one be tried.
bool EntryWriter::header(struct archive_entry* entry, const QString& name)
{
    const int r = writtenHeader(a, entry, name);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN)
        return true;
    if (r == ARCHIVE_FATAL)
        archiveFailed(name);
    else
        logLine(QStringLiteral("[ZipTool] Failed to add %1: %2")
                .arg(name, QString::fromLocal8Bit(archive_error_string(a))));
    return false;
}

bool EntryWriter::finishEntry(const QString& name)
{
    // libarchive's codes fall as they get worse: OK is 0, WARN -20, FAILED -25 and FATAL -30.
    // "Less than WARN" thus catches the last two. Both damage the archive here, unlike in
    // header(), because part of the entry may already be in the output.
    if (archive_write_finish_entry(a) < ARCHIVE_WARN) {
        archiveFailed(name);
        return false;
    }
    return true;
}

// Needs a started archive, which both callers ensure. The store method it sets stays in force
// afterwards, and prepare() chooses again for the next entry with data.
bool EntryWriter::writeFolderEntry(const PendingFolder& folder)
{
    EntryPtr entry = makeEntry(folder.name, AE_IFDIR, folder.perm, folder.mtime, folder.uid, folder.gid);
    archive_entry_set_size(entry.get(), 0);
    // Folder entries carry no data; libarchive never encrypts them.
    archive_write_zip_set_compression_store(a);
    if (!header(entry.get(), folder.name))
        return false;
    return finishEntry(folder.name);
}

bool EntryWriter::flushPendingFolders()
{
    std::vector<PendingFolder> folders;
    // Emptied before writing, so that a folder is not written a second time if one of them fails
    // and the list is flushed again.
    folders.swap(pendingFolders);
    for (const PendingFolder& folder : folders)
        if (!writeFolderEntry(folder))
            return false;
    return true;
}

// Writes the old archive's entries anew into the temporary file, in their old order. The archive
// at the final path is only read, and stays in place until commit() renames over it. One entry
// that cannot be read or written damages the new archive, since going on would silently lose it.
bool EntryWriter::copyExisting()
{
    ZipError error;
    const std::shared_ptr<const ZipArchiveEntries> entries = ZipArchiveEntries::read(finalPathText, error);
    if (!entries) {
        damaged = true;
        logLine(QStringLiteral("[ZipTool] Failed to open %1 for appending").arg(finalPathText));
        return false;
    }
    // Each entry as its central record states it, its data read (and
    // decrypted with the archive's password) by the product itself.
    ZipEntryDataReader reader(password.toUtf8());
    bool ok = true;
    for (qint64 number = 0; number < entries->count() && ok; ++number) {
        const EntryName name = entries->naming().name(number);
        ZipEntryFacts facts;
        if (!ZipEntryFacts::read(entries->index(), number, facts)) {
            ok = false;
            break;
        }
        // Names are copied as they are stored, backslashes included (those
        // of a host that separates folders with them as slashes: the copy is
        // made on UNIX).
        QString stored = name.decoded;
        // "dir\a.txt" from an MS-DOS host is copied as "dir/a.txt", and from a UNIX host it keeps
        // its backslash. The decoded name is used rather than the cleaned path, so "a/../b" is
        // copied as it stands.
        if (backslashSeparatesFolders(entries->index().record(number).host))
            stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const struct timespec mtime = {facts.modified ? time_t(*facts.modified) : time_t(0), 0};
        // A regular file for now; the branches below change the type for links and folders. The
        // copies belong to the user running the process, and an entry without a date gets second 0
        // of the epoch.
        EntryPtr entry = makeEntry(stored, AE_IFREG, mode_t(facts.permissions(name.isDirectory())), mtime, ::getuid(),
                                   ::getgid());
        reader.open(entries->fd(), entries->index(), number);
        ZipEntryDataReader::Status status = ZipEntryDataReader::Status::End;
        const char* data = nullptr;
        size_t size = 0;
        if (name.isLink()) {
            // A link's text is its data.
            QByteArray text;
            // The whole target is gathered before the header is written, because libarchive takes
            // it from the header and not from data written afterwards.
            while ((status = reader.next(&data, &size)) == ZipEntryDataReader::Status::Data)
                text.append(data, qsizetype(size));
            if (status != ZipEntryDataReader::Status::End) {
                ok = false;
                break;
            }
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_size(entry.get(), 0);
            // Cut at the first NUL byte, where a C string ends: the bytes "a", NUL, "b" give the
            // target "a". Without a NUL the whole text is used.
            archive_entry_set_symlink(entry.get(), text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')).constData());
        } else if (name.isDirectory()) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_size(entry.get(), 0);
            archive_write_zip_set_compression_store(a);
        } else {
            // The size has to be known before the header is written. An empty file is stored, as
            // there is nothing to deflate.
            archive_entry_set_size(entry.get(), la_int64_t(facts.record.uncompressedSize));
            if (facts.record.uncompressedSize == 0)
                archive_write_zip_set_compression_store(a);
            else
                archive_write_zip_set_compression_deflate(a);
        }
        // Calls writtenHeader() directly instead of header(), because here even a failure that
        // concerns one entry must stop the copy.
        if (writtenHeader(a, entry.get(), stored) < ARCHIVE_WARN) {
            ok = false;
            break;
        }
        // Folders have no data, and a link's text has already gone into its header.
        if (name.kind == EntryKind::File) {
            while ((status = reader.next(&data, &size)) == ZipEntryDataReader::Status::Data) {
                // The library returns the number of bytes it accepted, so a short count fails too,
                // as when the data runs past the size in the header.
                if (archive_write_data(a, data, size) != la_ssize_t(size)) {
                    ok = false;
                    break;
                }
            }
            // `ok` is tested first because a failed write leaves the status at Data, and the
            // reader's message would then blame the wrong side.
            if (ok && status != ZipEntryDataReader::Status::End) {
                logLine(QStringLiteral("[ZipTool] %1: %2").arg(name.path, reader.message()));
                ok = false;
            }
        }
        if (ok && archive_write_finish_entry(a) < ARCHIVE_WARN)
            ok = false;
    }
    if (!ok) {
        damaged = true;
        logLine(QStringLiteral("[ZipTool] Failed to copy the entries of %1 for appending").arg(finalPathText));
    }
    return ok;
}

// libarchive's write callback, through which all of the archive's bytes pass. They are dropped,
// handed to another sink or written to the temporary file, tested in that order. Returning
// `length` reports everything as taken, and -1 makes the library's call fail.
la_ssize_t EntryWriter::deliver(struct archive* a, void* client, const void* buffer, size_t length)
{
    auto* writer = static_cast<EntryWriter*>(client);
    // Claims the bytes as written so that the closing calls in abandonArchive() run to their end
    // without touching the file.
    if (writer->dropping)
        return la_ssize_t(length);
    if (writer->sinkWrite)
        return writer->sinkWrite(a, writer->sinkClient, buffer, length);
    const char* bytes = static_cast<const char*>(buffer);
    size_t left = length;
    while (left > 0) {
        // write() may take only part of the buffer: if 40000 of 65536 bytes go out, the next turn
        // writes the remaining 25536.
        const ssize_t n = ::write(writer->fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
            // retried forever.
            archive_set_error(a, n < 0 ? errno : ENOSPC, "Write error");
            return -1;
        }
        bytes += n;
        left -= size_t(n);
    }
    return la_ssize_t(length);
}

// Frees the libarchive writer without completing the archive. It may be called repeatedly: `a` is
// null after the first call, and the later ones return at once.
void EntryWriter::abandonArchive()
{
    if (!a)
        return;
    // Freeing a writer marked failed leaves what its output and an entry
    // under way hold (libarchive frees them in the close it then skips). So
    // the entry and the writer are closed first, with every byte they would
    // still write dropped: nothing completes the archive in the file.
    dropping = true;
    if (started) {
        archive_write_finish_entry(a); // refused when no entry is under way
        archive_write_fail(a);
        archive_write_close(a);
    }
    archive_write_free(a);
    a = nullptr;
}

// Ends the archive in one of two ways: commit() moves the temporary file into place, or discard()
// removes it. A true result therefore means the final path holds what was asked for, which
// includes an append that added nothing.
bool EntryWriter::finish()
{
    if (writtenElsewhere && !damaged) {
        // libarchive wrote nothing to the file: drop it without letting it.
        abandonArchive();
        return commit();
    }
    if (!started && !damaged) {
        if (appending && pendingFolders.empty()) {
            // Nothing was added: the existing archive stays as it is.
            discard();
            return true;
        }
        // Reached when no entry has opened the archive. Starting it here, without a password,
        // writes the queued folders, or gives a new archive with no entries at all.
        start(-1, QString(), true);
    }
    if (damaged) {
        discard();
        return false;
    }
    // Closing writes the central directory and flushes the last block through deliver(), so it
    // must come before commit() syncs and closes the descriptor.
    if (archive_write_close(a) != ARCHIVE_OK) {
        archiveFailed(QStringLiteral("close"));
        discard();
        return false;
    }
    archive_write_free(a);
    a = nullptr;
    return commit();
}

// Puts the file in place in a fixed order: sync, close, rename, then sync the folder. If the
// rename came before the sync, a crash could leave the final name on a file whose data had not
// reached the disk, with the older archive already gone.
bool EntryWriter::commit()
{
    // The archive holds the project's content: owner-only, whatever the project's modes.
    ::fchmod(fd, 0600);
    if (::fdatasync(fd) != 0) {
        logLine(QStringLiteral("[ZipTool] Failed to write the archive: %1").arg(errnoText(errno)));
        discard();
        return false;
    }
    const int closed = ::close(fd);
    // Cleared even when close() failed, since the descriptor must not be closed a second time by
    // discard().
    fd = -1;
    if (closed != 0) {
        logLine(QStringLiteral("[ZipTool] Failed to write the archive: %1").arg(errnoText(errno)));
        discard();
        return false;
    }
    if (::rename(tempPath.constData(), finalPath.constData()) != 0) {
        logLine(QStringLiteral("[ZipTool] Failed to move the archive into place at %1: %2")
                .arg(finalPathText, errnoText(errno)));
        discard();
        return false;
    }
    releaseTemporaryArchive(tempPath);
    // The temporary name is gone after the rename. Emptying the path keeps a later discard() from
    // unlinking whatever might have that name by then.
    tempPath.clear();
    const QByteArray folder = fsPath(QFileInfo(finalPathText).absolutePath());
    // Syncing the folder makes the rename itself last through a crash. The archive is already in
    // place by now, so a failure here does not change the result.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Drops the archive at whatever stage it is, leaving a file at the final path untouched. Each step
// checks whether there is something to release, so a call after a partial commit() or an earlier
// discard() does no harm.
void EntryWriter::discard()
{
    abandonArchive();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!tempPath.isEmpty()) {
        ::unlink(tempPath.constData());
        releaseTemporaryArchive(tempPath);
        tempPath.clear();
    }
    damaged = true;
}

// Adds one regular file. Skipped is returned before prepare() has run, so a skipped file leaves no
// trace in the archive and does not fix its password or level. Failed may concern this entry alone
// or, when `damaged` is set, the whole archive.
EntryWriter::Outcome EntryWriter::writeFile(const QByteArray& path, const QString& name, int level,
                                            const QString& entryPassword, bool entryAes)
{
    if (damaged)
        return Outcome::Failed;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Such files are turned away by their type further
    // down.
    const int input = longpaths::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (input < 0 && errno == ENOENT) {
        // Deleted since the walk found it (build tools and editors remove
        // their temporary files all the time): the snapshot is taken without it.
        logLine(QStringLiteral("[ZipTool] Skipping %1: it was deleted while the archive was written").arg(fromFs(path)));
        return Outcome::Skipped;
    }
    if (input < 0) {
        logLine(QStringLiteral("[ZipTool] Failed to open %1: %2").arg(fromFs(path), errnoText(errno)));
        return Outcome::Failed;
    }
    struct InputCloser {
        int fd;
        ~InputCloser() { ::close(fd); }
    } closer{input};
    struct stat st;
    // Asks the open descriptor and not the path, so that type, size and identity belong to the
    // very file that is read, even if the path is replaced meanwhile.
    if (::fstat(input, &st) != 0) {
        logLine(QStringLiteral("[ZipTool] Failed to read %1: %2").arg(fromFs(path), errnoText(errno)));
        return Outcome::Failed;
    }
    // Reading the archive into itself would feed it its own growing output.
    if (isSelf(st)) {
        logLine(QStringLiteral("[ZipTool] the archive path and the file path: %1 are the same, which is forbidden.")
                .arg(fromFs(path)));
        return Outcome::Skipped;
    }
    if (!S_ISREG(st.st_mode)) {
        logLine(QStringLiteral("[ZipTool] Skipping %1: not a regular file, folder or symbolic link").arg(fromFs(path)));
        return Outcome::Skipped;
    }
    ::posix_fadvise(input, 0, 0, POSIX_FADV_SEQUENTIAL);

    EntryPtr entry = makeEntry(name, AE_IFREG, st.st_mode & 07777, st.st_mtim, st.st_uid, st.st_gid);
    archive_entry_set_size(entry.get(), st.st_size);
    if (!prepare(level, st.st_size == 0, entryPassword, entryAes, name))
        return Outcome::Failed;
    if (!header(entry.get(), name))
        return Outcome::Failed;

    // Allocated by the first file that needs it and reused for later ones.
    if (buffer.isEmpty())
        buffer.resize(kBlockSize);
    // The header already states this size, so exactly this many bytes must follow.
    const qint64 expected = st.st_size;
    qint64 done = 0;
    bool changed = false;
    int readError = 0;
    for (;;) {
        const ssize_t n = ::read(input, buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            readError = errno;
            break;
        }
        if (n == 0)
            break;
        qint64 take = n;
        // If a file of 100 bytes grows to 130 while it is read, a read returning 130 is cut to
        // 100. If the first read returned 100, the next one returns 30 and is cut to 0. Either way
        // `changed` ends the loop.
        if (take > expected - done) {
            take = expected - done;
            changed = true;
        }
        if (take > 0 && archive_write_data(a, buffer.constData(), size_t(take)) != la_ssize_t(take)) {
            archiveFailed(name);
            return Outcome::Failed;
        }
        done += take;
        if (changed)
            break;
    }
    // The header is already in the output and cannot be taken back, so a read error costs the
    // whole archive and not just this entry.
    if (readError != 0) {
        damaged = true;
        logLine(QStringLiteral("[ZipTool] Failed to read %1: %2").arg(fromFs(path), errnoText(readError)));
        return Outcome::Failed;
    }
    // `done` catches the opposite case: a file that shrank from 100 bytes to 60 ends the loop with
    // 60 done and 100 expected.
    if (changed || done != expected) {
        damaged = true;
        logLine(QStringLiteral("[ZipTool] %1 changed size while it was read").arg(fromFs(path)));
        return Outcome::Failed;
    }
    return finishEntry(name) ? Outcome::Written : Outcome::Failed;
}

bool EntryWriter::writeFolder(const QByteArray& path, const QString& folderName)
{
    if (damaged)
        return false;
    PendingFolder folder;
    // The trailing slash is what marks a folder in an archive, whichever host made it;
    // ZipEntryNaming::kind() tests for it first.
    folder.name = folderName.endsWith(QLatin1Char('/')) ? folderName : folderName + QLatin1Char('/');
    struct stat st;
    if (longpaths::stat(path, &st) == 0) {
        folder.perm = st.st_mode & 07777;
        folder.mtime = st.st_mtim;
        folder.uid = st.st_uid;
        folder.gid = st.st_gid;
    } else {
        // A path that cannot be examined still gets an entry, with ordinary folder permissions,
        // the current time and the current user.
        folder.perm = 0755;
        folder.mtime.tv_sec = Clock::now().toSecsSinceEpoch();
        folder.mtime.tv_nsec = 0;
        folder.uid = ::getuid();
        folder.gid = ::getgid();
    }
    if (!started) {
        // Folders do not fix the archive's options; the first file does.
        pendingFolders.push_back(folder);
        return true;
    }
    return writeFolderEntry(folder);
}

bool EntryWriter::writeLink(const QByteArray& path, const QString& name, int level, const QString& entryPassword,
                            bool entryAes)
{
    if (damaged)
        return false;
    // A result that fills the buffer may have been cut short, so it is refused below: the longest
    // target accepted has 4095 bytes. This failure comes before prepare() and leaves the archive
    // usable.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = longpaths::readLink(path, target.data(), size_t(target.size()));
    struct stat st;
    if (n < 0 || n >= target.size() || longpaths::stat(path, &st, /*follow=*/false) != 0) {
        logLine(QStringLiteral("[ZipTool] Failed to read sylink"));
        return false;
    }
    target.truncate(n);
    EntryPtr entry = makeEntry(name, AE_IFLNK, st.st_mode & 07777, st.st_mtim, st.st_uid, st.st_gid);
    archive_entry_set_symlink(entry.get(), target.constData()); // its very bytes, as for names
    if (!prepare(level, false, entryPassword, entryAes, name) || !header(entry.get(), name))
        return false;
    return finishEntry(name);
}

// Adds bytes from memory as a file. With no file on disk to ask, the entry is readable and
// writable by its owner only and carries the current time and user.
bool EntryWriter::writeData(const QByteArray& data, const QString& name, int level, const QString& entryPassword,
                            bool entryAes)
{
    if (damaged)
        return false;
    const struct timespec now = {time_t(Clock::now().toSecsSinceEpoch()), 0};
    EntryPtr entry = makeEntry(name, AE_IFREG, 0600, now, ::getuid(), ::getgid());
    archive_entry_set_size(entry.get(), data.size());
    if (!prepare(level, data.isEmpty(), entryPassword, entryAes, name) || !header(entry.get(), name))
        return false;
    if (!data.isEmpty() && archive_write_data(a, data.constData(), size_t(data.size())) != data.size()) {
        archiveFailed(name);
        return false;
    }
    return finishEntry(name);
}

} // namespace zipsupport

// ---- instance interface ------------------------------------------------------------

ZipTool::ZipTool(const QString& path) : m_path(path) {}

ZipTool::~ZipTool() = default; // the entry writer discards an unfinished archive

bool ZipTool::isOpen() const { return m_zip != nullptr; }

// Prepares the temporary file and the libarchive writer but writes nothing yet: the first entry,
// or close(), starts the archive. The writer object stays local until the last step, so m_zip is
// set only when everything has succeeded.
bool ZipTool::open()
{
    // libarchive converts names by the calling thread's locale, so each public method that reaches
    // it sets the locale for its own duration.
    const Utf8LocaleScope utf8Scope;
    if (m_zip) {
        logLine(QStringLiteral("Attempting to open an archive which is already open"));
        return false;
    }
    tuneAllocatorOnce();
    auto writer = std::make_unique<EntryWriter>();
    writer->finalPathText = m_path;
    writer->finalPath = fsPath(m_path);
    if (m_path.isEmpty())
        return false;
    const QFileInfo info(m_path);
    const QByteArray base = temporaryArchiveBase(info.fileName(), info.absolutePath());
    // Comes before the new temporary file is made, because that file would match the pattern and
    // is not yet claimed.
    removeStaleTemporaryArchives(info.absolutePath());
    // Placed in the archive's own folder because rename() replaces a file atomically only within
    // one file system. mkostemp() overwrites the X characters in this array, which then holds the
    // real name.
    QByteArray tempTemplate = fsPath(info.absolutePath()) + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(tempTemplate.data(), O_CLOEXEC);
    if (fd < 0) {
        logLine(QStringLiteral("[ZipTool] Failed to create the archive %1: %2").arg(m_path, errnoText(errno)));
        return false;
    }
    writer->fd = fd;
    writer->tempPath = tempTemplate;
    claimTemporaryArchive(tempTemplate);
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        writer->tempDev = st.st_dev;
        writer->tempIno = st.st_ino;
    }
    // stat() follows a symbolic link, so isSelf() then knows the archive the link leads to.
    if (::stat(writer->finalPath.constData(), &st) == 0) {
        writer->hasFinal = true;
        writer->finalDev = st.st_dev;
        writer->finalIno = st.st_ino;
    }
    writer->a = archive_write_new();
    if (!writer->a || archive_write_set_format_zip(writer->a) != ARCHIVE_OK) {
        return false; // the writer discards the temporary file
    }
    archive_write_set_bytes_per_block(writer->a, int(kBlockSize));
    // A last block of 1 byte means no padding; otherwise the end of the archive could be filled up
    // to a full block.
    archive_write_set_bytes_in_last_block(writer->a, 1);
    m_zip = std::move(writer);
    return true;
}

// The existing archive is read once here only to see that it can be, before any temporary file is
// made. Its entries are copied later, by start(), when the first entry's password is known.
bool ZipTool::openForAppending()
{
    const Utf8LocaleScope utf8Scope;
    if (m_zip) {
        logLine(QStringLiteral("Attempting to open an archive which is already open"));
        return false;
    }
    ZipError error;
    if (!ZipArchiveEntries::read(m_path, error))
        return false;
    if (!open())
        return false;
    m_zip->appending = true;
    return true;
}

// The writer is dropped whether or not finish() succeeds, so a failed archive cannot be closed
// again, but the same object can be opened anew.
bool ZipTool::close()
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        logLine(QStringLiteral("[ZipTool] Attempting to close an archive which was never opened"));
        return false;
    }
    const bool ok = m_zip->finish();
    m_zip.reset();
    return ok;
}

bool ZipTool::writeFolderAtPath(const QString& path, const QString& folderName, const QString& /*password*/)
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        logLine(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    return m_zip->writeFolder(fsPath(path), folderName);
}

bool ZipTool::writeFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                              const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        logLine(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    // Only a null name is replaced by the path's last part. An empty name that is not null is
    // passed on as given.
    const QString name = fileName.isNull() ? QFileInfo(path).fileName() : fileName;
    // A skipped file counts as false here, the same as a failed one.
    return m_zip->writeFile(fsPath(path), name, compressionLevel, password, aes) == EntryWriter::Outcome::Written;
}

bool ZipTool::writeData(const QByteArray& data, const QString& filename, int compressionLevel,
                        const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    // Null data is refused, while data that is empty but not null makes an empty entry.
    if (data.isNull() || !m_zip)
        return false;
    return m_zip->writeData(data, filename, compressionLevel, password, aes);
}

bool ZipTool::writeSymlinkFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                                     const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        logLine(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    const QString name = fileName.isNull() ? QFileInfo(path).fileName() : fileName;
    return m_zip->writeLink(fsPath(path), name, compressionLevel, password, aes);
}

// ---- file lists ------------------------------------------------------------------------

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password,
                                  const ZipProgressHandler& progressHandler)
{
    const Utf8LocaleScope utf8Scope;
    ZipTool zip(path);
    // Started explicitly so that the password is fixed before the first item. Folders are then
    // written at once, in list order, instead of being queued.
    if (!zip.open() || !zip.m_zip->start(-1, password, true))
        return false;
    const quint64 total = quint64(paths.size());
    quint64 done = 0;
    bool ok = true;
    for (const QString& item : paths) {
        struct stat st;
        const QByteArray itemPath = fsPath(item);
        const bool isFolder = ::stat(itemPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        // cleanPath() removes a trailing slash: "/a/b/" would otherwise give an empty name instead
        // of "b".
        const QString name = QFileInfo(QDir::cleanPath(item)).fileName();
        // A folder adds its own entry only; its contents are not walked.
        const bool written = isFolder ? zip.writeFolderAtPath(item, name, password) : zip.writeFile(item, password);
        // One failed item does not stop the others, but the archive is then not kept: the return
        // below destroys `zip` unclosed, which discards the temporary file.
        ok = ok && written;
        if (zip.m_zip->damaged)
            return false;
        ++done;
        if (progressHandler)
            progressHandler(done, total);
    }
    if (!ok)
        return false;
    return zip.close();
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password,
                                  bool keepSymlinks)
{
    const Utf8LocaleScope utf8Scope;
    if (!keepSymlinks)
        return createZipFileAtPath(path, paths, password);
    ZipTool zip(path);
    if (!zip.open() || !zip.m_zip->start(-1, password, true))
        return false;
    bool ok = true;
    for (const QString& item : paths) {
        struct stat st;
        // lstat() looks at the link itself; stat() would report the file it leads to, and no link
        // would be found.
        const bool isLink = ::lstat(fsPath(item).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        const bool written = isLink ? zip.writeSymlinkFileAtPath(item, QString(), -1, password, true)
                                    : zip.writeFile(item, password);
        ok = ok && written;
        if (zip.m_zip->damaged)
            return false;
    }
    if (!ok)
        return false;
    return zip.close();
}

} // namespace wisp
