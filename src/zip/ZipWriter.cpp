// Writing zip archives: the instance interface and the folder and file-list forms.
//
// The archive is written to a temporary file beside the final path and renamed
// into place only when it is complete, so a failed or interrupted run never
// leaves a half-written archive at the final path (nor replaces an older one).
#include "zip/ZipCentralDirectory.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include "util/Clock.h"
#include "util/ProcessorCount.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wisp {

using namespace zipsupport;

namespace {

struct EntryDeleter {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
using EntryPtr = std::unique_ptr<struct archive_entry, EntryDeleter>;

QString errnoText(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

enum class Outcome { Written, Failed, Skipped };

// The temporary archives this process is writing, so a clean-up of stale ones
// never takes a file from under a running job.
std::mutex g_temporaryArchivesMutex;
QSet<QByteArray> g_temporaryArchives;

void claimTemporaryArchive(const QByteArray& path)
{
    const std::lock_guard lock(g_temporaryArchivesMutex);
    g_temporaryArchives.insert(path);
}

void releaseTemporaryArchive(const QByteArray& path)
{
    const std::lock_guard lock(g_temporaryArchivesMutex);
    g_temporaryArchives.remove(path);
}

// ".<archive name>.XXXXXX": the name of a temporary archive ZipTool::open() makes.
bool isTemporaryArchiveName(const QByteArray& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    if (!pattern.match(QString::fromUtf8(name)).hasMatch())
        return false;
    const QByteArray stem = name.mid(1, name.size() - 8);
    // The archive name, cut at 200 bytes for a very long one.
    return stem.endsWith(".zip") || stem.endsWith(".ZIP") || stem.size() == 200;
}

} // namespace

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
        const QByteArray full = path + '/' + name;
        {
            const std::lock_guard lock(g_temporaryArchivesMutex);
            if (g_temporaryArchives.contains(full))
                continue;
        }
        struct stat st;
        if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(full.constData()) == 0) {
            ++removed;
            log(QStringLiteral("[ZipTool] Removed %1, left by an interrupted backup").arg(fromFs(full)));
        }
    }
    ::closedir(dir);
    return removed;
}

struct ZipTool::Writer {
    QString finalPathText;
    QByteArray finalPath;
    QByteArray tempPath;
    int fd = -1;
    struct archive* a = nullptr;
    bool started = false;  // configured and opened on the file
    bool damaged = false;  // the archive cannot be completed soundly
    bool appending = false;
    QString password;
    bool aes = true;
    dev_t tempDev = 0;
    ino_t tempIno = 0;
    bool hasFinal = false;
    dev_t finalDev = 0;
    ino_t finalIno = 0;
    QByteArray buffer;
    // Set for a writer whose archive bytes go to a callback instead of `fd`.
    void* sinkClient = nullptr;
    archive_write_callback* sinkWrite = nullptr;
    // The archive's bytes were written to `fd` by other means: finish() only
    // completes the file.
    bool writtenElsewhere = false;

    struct PendingFolder {
        QString name;
        mode_t perm;
        struct timespec mtime;
        uid_t uid;
        gid_t gid;
    };
    std::vector<PendingFolder> pendingFolders;

    ~Writer() { discard(); }

    bool isSelf(const struct stat& st) const
    {
        return (st.st_dev == tempDev && st.st_ino == tempIno)
            || (hasFinal && st.st_dev == finalDev && st.st_ino == finalIno);
    }

    void archiveFailed(const QString& what)
    {
        damaged = true;
        const char* text = a ? archive_error_string(a) : nullptr;
        log(QStringLiteral("[ZipTool] Failed to write the archive (%1): %2")
                .arg(what, text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error")));
    }

    // Configures the archive-wide options (libarchive takes them only before the
    // archive is opened) and opens it on the temporary file.
    bool start(int level, const QString& newPassword, bool newAes)
    {
        if (started)
            return !damaged;
        if (level >= 0) {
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
        const int opened = sinkWrite ? archive_write_open2(a, sinkClient, nullptr, sinkWrite, nullptr, nullptr)
                                     : archive_write_open_fd(a, fd);
        if (opened != ARCHIVE_OK) {
            archiveFailed(QStringLiteral("open"));
            return false;
        }
        started = true;
        password = newPassword;
        aes = newAes;
        if (appending && !copyExisting())
            return false;
        return flushPendingFolders();
    }

    // Every entry after the first must use the archive's password and method.
    bool accepts(const QString& entryPassword, bool entryAes, const QString& name) const
    {
        const bool same = entryPassword.isEmpty()
            ? password.isEmpty()
            : (entryPassword == password && entryAes == aes);
        if (!same)
            log(QStringLiteral("[ZipTool] Refusing entry %1: the archive's password and encryption method are set "
                               "by its first entry")
                    .arg(name));
        return same;
    }

    // Makes the archive ready for a file, data or link entry. The first entry
    // configures the archive; `store` keeps this entry uncompressed.
    bool prepare(int level, bool store, const QString& entryPassword, bool entryAes, const QString& name)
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

    // Writes a header; false when the entry was refused (a fatal error damages the archive).
    bool header(struct archive_entry* entry, const QString& name)
    {
        const int r = archive_write_header(a, entry);
        if (r == ARCHIVE_OK || r == ARCHIVE_WARN)
            return true;
        if (r == ARCHIVE_FATAL)
            archiveFailed(name);
        else
            log(QStringLiteral("[ZipTool] Failed to add %1: %2")
                    .arg(name, QString::fromLocal8Bit(archive_error_string(a))));
        return false;
    }

    bool finishEntry(const QString& name)
    {
        if (archive_write_finish_entry(a) < ARCHIVE_WARN) {
            archiveFailed(name);
            return false;
        }
        return true;
    }

    bool writeFolderEntry(const PendingFolder& folder)
    {
        EntryPtr entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), folder.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), folder.perm);
        archive_entry_set_mtime(entry.get(), folder.mtime.tv_sec, folder.mtime.tv_nsec);
        archive_entry_set_uid(entry.get(), folder.uid);
        archive_entry_set_gid(entry.get(), folder.gid);
        archive_entry_set_size(entry.get(), 0);
        // Folder entries carry no data; libarchive never encrypts them.
        archive_write_zip_set_compression_store(a);
        if (!header(entry.get(), folder.name))
            return false;
        return finishEntry(folder.name);
    }

    bool flushPendingFolders()
    {
        std::vector<PendingFolder> folders;
        folders.swap(pendingFolders);
        for (const PendingFolder& folder : folders)
            if (!writeFolderEntry(folder))
                return false;
        return true;
    }

    // Copies the entries of the archive being appended to into the new one.
    bool copyExisting()
    {
        struct archive* reader = openReader(finalPathText, password);
        if (!reader) {
            damaged = true;
            log(QStringLiteral("[ZipTool] Failed to open %1 for appending").arg(finalPathText));
            return false;
        }
        bool ok = true;
        struct archive_entry* entry = nullptr;
        for (;;) {
            int r = archive_read_next_header(reader, &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                ok = false;
                break;
            }
            const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
            if (archive_entry_filetype(entry) == AE_IFREG) {
                if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) == 0)
                    archive_write_zip_set_compression_store(a);
                else
                    archive_write_zip_set_compression_deflate(a);
            }
            if (archive_write_header(a, entry) < ARCHIVE_WARN) {
                ok = false;
                break;
            }
            const void* data;
            size_t size;
            la_int64_t offset;
            while ((r = archive_read_data_block(reader, &data, &size, &offset)) == ARCHIVE_OK) {
                if (size > 0 && archive_write_data(a, data, size) != la_ssize_t(size)) {
                    r = ARCHIVE_FATAL;
                    break;
                }
            }
            if (r != ARCHIVE_EOF || archive_write_finish_entry(a) < ARCHIVE_WARN) {
                ok = false;
                break;
            }
        }
        archive_read_free(reader);
        if (!ok) {
            damaged = true;
            log(QStringLiteral("[ZipTool] Failed to copy the entries of %1 for appending").arg(finalPathText));
        }
        return ok;
    }

    // Completes the archive and renames it into place.
    bool finish()
    {
        if (writtenElsewhere && !damaged) {
            // libarchive wrote nothing to the file: drop it without letting it.
            archive_write_fail(a);
            archive_write_free(a);
            a = nullptr;
            return commit();
        }
        if (!started && !damaged) {
            if (appending && pendingFolders.empty()) {
                // Nothing was added: the existing archive stays as it is.
                discard();
                return true;
            }
            start(-1, QString(), true);
        }
        if (damaged) {
            discard();
            return false;
        }
        if (archive_write_close(a) != ARCHIVE_OK) {
            archiveFailed(QStringLiteral("close"));
            discard();
            return false;
        }
        archive_write_free(a);
        a = nullptr;
        return commit();
    }

    // Makes the complete archive in the temporary file durable and renames it
    // into place.
    bool commit()
    {
        // The archive holds the project's content: owner-only, whatever the project's modes.
        ::fchmod(fd, 0600);
        if (::fdatasync(fd) != 0) {
            log(QStringLiteral("[ZipTool] Failed to write the archive: %1").arg(errnoText(errno)));
            discard();
            return false;
        }
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) {
            log(QStringLiteral("[ZipTool] Failed to write the archive: %1").arg(errnoText(errno)));
            discard();
            return false;
        }
        if (::rename(tempPath.constData(), finalPath.constData()) != 0) {
            log(QStringLiteral("[ZipTool] Failed to move the archive into place at %1: %2")
                    .arg(finalPathText, errnoText(errno)));
            discard();
            return false;
        }
        releaseTemporaryArchive(tempPath);
        tempPath.clear();
        const QByteArray folder = fsPath(QFileInfo(finalPathText).absolutePath());
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }

    // Drops the archive being written; nothing appears at the final path.
    void discard()
    {
        if (a) {
            archive_write_fail(a);
            archive_write_free(a);
            a = nullptr;
        }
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

    // A file entry from `path`; links are followed unless `followLinks` is false.
    Outcome writeFile(const QByteArray& path, const QString& name, int level, const QString& entryPassword,
                      bool entryAes)
    {
        if (damaged)
            return Outcome::Failed;
        const int input = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (input < 0 && errno == ENOENT) {
            // Deleted since the walk found it (build tools and editors remove
            // their temporary files all the time): the snapshot is taken without it.
            log(QStringLiteral("[ZipTool] Skipping %1: it was deleted while the archive was written").arg(fromFs(path)));
            return Outcome::Skipped;
        }
        if (input < 0) {
            log(QStringLiteral("[ZipTool] Failed to open %1: %2").arg(fromFs(path), errnoText(errno)));
            return Outcome::Failed;
        }
        struct InputCloser {
            int fd;
            ~InputCloser() { ::close(fd); }
        } closer{input};
        struct stat st;
        if (::fstat(input, &st) != 0) {
            log(QStringLiteral("[ZipTool] Failed to read %1: %2").arg(fromFs(path), errnoText(errno)));
            return Outcome::Failed;
        }
        if (isSelf(st)) {
            log(QStringLiteral("[ZipTool] the archive path and the file path: %1 are the same, which is forbidden.")
                    .arg(fromFs(path)));
            return Outcome::Skipped;
        }
        if (!S_ISREG(st.st_mode)) {
            log(QStringLiteral("[ZipTool] Skipping %1: not a regular file, folder or symbolic link").arg(fromFs(path)));
            return Outcome::Skipped;
        }
        ::posix_fadvise(input, 0, 0, POSIX_FADV_SEQUENTIAL);

        EntryPtr entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), st.st_mode & 07777);
        archive_entry_set_size(entry.get(), st.st_size);
        archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_set_uid(entry.get(), st.st_uid);
        archive_entry_set_gid(entry.get(), st.st_gid);
        if (!prepare(level, st.st_size == 0, entryPassword, entryAes, name))
            return Outcome::Failed;
        if (!header(entry.get(), name))
            return Outcome::Failed;

        if (buffer.isEmpty())
            buffer.resize(kBlockSize);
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
        if (readError != 0) {
            damaged = true;
            log(QStringLiteral("[ZipTool] Failed to read %1: %2").arg(fromFs(path), errnoText(readError)));
            return Outcome::Failed;
        }
        if (changed || done != expected) {
            damaged = true;
            log(QStringLiteral("[ZipTool] %1 changed size while it was read").arg(fromFs(path)));
            return Outcome::Failed;
        }
        return finishEntry(name) ? Outcome::Written : Outcome::Failed;
    }

    bool writeFolder(const QByteArray& path, const QString& folderName)
    {
        if (damaged)
            return false;
        PendingFolder folder;
        folder.name = folderName.endsWith(QLatin1Char('/')) ? folderName : folderName + QLatin1Char('/');
        struct stat st;
        if (::stat(path.constData(), &st) == 0) {
            folder.perm = st.st_mode & 07777;
            folder.mtime = st.st_mtim;
            folder.uid = st.st_uid;
            folder.gid = st.st_gid;
        } else {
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

    bool writeLink(const QByteArray& path, const QString& name, int level, const QString& entryPassword,
                   bool entryAes)
    {
        if (damaged)
            return false;
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        struct stat st;
        if (n < 0 || n >= target.size() || ::lstat(path.constData(), &st) != 0) {
            log(QStringLiteral("[ZipTool] Failed to read sylink"));
            return false;
        }
        target.truncate(n);
        EntryPtr entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), st.st_mode & 07777);
        archive_entry_set_symlink_utf8(entry.get(), fromFs(target).toUtf8().constData());
        archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_set_uid(entry.get(), st.st_uid);
        archive_entry_set_gid(entry.get(), st.st_gid);
        if (!prepare(level, false, entryPassword, entryAes, name) || !header(entry.get(), name))
            return false;
        return finishEntry(name);
    }

    bool writeData(const QByteArray& data, const QString& name, int level, const QString& entryPassword,
                   bool entryAes)
    {
        if (damaged)
            return false;
        EntryPtr entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_size(entry.get(), data.size());
        archive_entry_set_mtime(entry.get(), Clock::now().toSecsSinceEpoch(), 0);
        archive_entry_set_uid(entry.get(), ::getuid());
        archive_entry_set_gid(entry.get(), ::getgid());
        if (!prepare(level, data.isEmpty(), entryPassword, entryAes, name) || !header(entry.get(), name))
            return false;
        if (!data.isEmpty() && archive_write_data(a, data.constData(), size_t(data.size())) != data.size()) {
            archiveFailed(name);
            return false;
        }
        return finishEntry(name);
    }
};

// ---- instance interface ------------------------------------------------------------

ZipTool::ZipTool(const QString& path) : m_path(path) {}

ZipTool::~ZipTool() = default; // the Writer discards an unfinished archive

bool ZipTool::isOpen() const { return m_zip != nullptr; }

bool ZipTool::open()
{
    const Utf8LocaleScope utf8Scope;
    if (m_zip) {
        log(QStringLiteral("Attempting to open an archive which is already open"));
        return false;
    }
    tuneAllocatorOnce();
    auto writer = std::make_unique<Writer>();
    writer->finalPathText = m_path;
    writer->finalPath = fsPath(m_path);
    if (m_path.isEmpty())
        return false;
    const QFileInfo info(m_path);
    QByteArray base = fsPath(info.fileName());
    if (base.size() > 200)
        base.truncate(200);
    removeStaleTemporaryArchives(info.absolutePath());
    QByteArray tempTemplate = fsPath(info.absolutePath()) + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(tempTemplate.data(), O_CLOEXEC);
    if (fd < 0) {
        log(QStringLiteral("[ZipTool] Failed to create the archive %1: %2").arg(m_path, errnoText(errno)));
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
    archive_write_set_bytes_in_last_block(writer->a, 1);
    m_zip = std::move(writer);
    return true;
}

bool ZipTool::openForAppending()
{
    const Utf8LocaleScope utf8Scope;
    if (m_zip) {
        log(QStringLiteral("Attempting to open an archive which is already open"));
        return false;
    }
    struct archive* existing = openReader(m_path, QString());
    if (!existing)
        return false;
    archive_read_free(existing);
    if (!open())
        return false;
    m_zip->appending = true;
    return true;
}

bool ZipTool::close()
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        log(QStringLiteral("[ZipTool] Attempting to close an archive which was never opened"));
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
        log(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    return m_zip->writeFolder(fsPath(path), folderName);
}

bool ZipTool::writeFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                              const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        log(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    const QString name = fileName.isNull() ? QFileInfo(path).fileName() : fileName;
    return m_zip->writeFile(fsPath(path), name, compressionLevel, password, aes) == Outcome::Written;
}

bool ZipTool::writeData(const QByteArray& data, const QString& filename, int compressionLevel,
                        const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    if (data.isNull() || !m_zip)
        return false;
    return m_zip->writeData(data, filename, compressionLevel, password, aes);
}

bool ZipTool::writeSymlinkFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                                     const QString& password, bool aes)
{
    const Utf8LocaleScope utf8Scope;
    if (!m_zip) {
        log(QStringLiteral("Attempting to write to an archive which was never opened"));
        return false;
    }
    const QString name = fileName.isNull() ? QFileInfo(path).fileName() : fileName;
    return m_zip->writeLink(fsPath(path), name, compressionLevel, password, aes);
}

// ---- entries written by several threads ----------------------------------------------

namespace zipsupport {

// Writes the entries of a folder archive on several threads. Each lane is a
// libarchive writer of its own whose bytes go to memory, one entry at a time;
// the entries go into the archive file in the order they were submitted, and
// at the end the lanes' central directories are joined into one, their local
// header offsets moved to where the entries landed. Entries are independent of
// their position, so the archive is the one a single writer would make (with
// other AES salts).
//
// Memory stays bounded: at most `m_window` entries and kPendingBudget bytes are
// in flight, and an entry that grows past kDirectThreshold waits for its turn
// and then streams straight into the file.
class ParallelEntries {
public:
    enum class Kind { File, Folder, Link, None };

    ParallelEntries(ZipTool::Writer* target, int lanes, int level, const QString& password, bool aes,
                    std::function<void()> report)
        : m_target(target), m_laneCount(lanes), m_level(level), m_password(password), m_aes(aes),
          m_report(std::move(report)), m_window(qint64(lanes) * 64)
    {
    }

    ~ParallelEntries() { stopLanes(); }

    ParallelEntries(const ParallelEntries&) = delete;
    ParallelEntries& operator=(const ParallelEntries&) = delete;

    // Configures the lanes and starts their threads; false when a lane cannot
    // be configured (the reason is logged).
    bool begin()
    {
        for (int i = 0; i < m_laneCount; ++i) {
            auto lane = std::make_unique<Lane>();
            lane->owner = this;
            lane->id = i;
            auto writer = std::make_unique<ZipTool::Writer>();
            writer->a = archive_write_new();
            if (!writer->a || archive_write_set_format_zip(writer->a) != ARCHIVE_OK)
                return false;
            archive_write_set_bytes_per_block(writer->a, 0); // every byte to the callback as it comes
            writer->sinkClient = lane.get();
            writer->sinkWrite = &ParallelEntries::laneWrite;
            writer->tempDev = m_target->tempDev;
            writer->tempIno = m_target->tempIno;
            writer->hasFinal = m_target->hasFinal;
            writer->finalDev = m_target->finalDev;
            writer->finalIno = m_target->finalIno;
            if (!writer->start(m_level, m_password, m_aes))
                return false;
            lane->writer = std::move(writer);
            m_lanes.push_back(std::move(lane));
        }
        for (auto& lane : m_lanes)
            lane->thread = std::thread([this, l = lane.get()] { runLane(*l); });
        return true;
    }

    bool failed() const { return m_failed.load(); }

    // Queues the next item of the walk (None: an item without an entry of its
    // own, a folder with contents). Waits while too much is in flight, and
    // reports the items finished so far, on this thread.
    void submit(Kind kind, const QByteArray& path, const QString& name)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            reportFinished(lock);
            if (m_failed)
                return;
            if (m_submitted - m_nextToWrite < m_window && m_pendingBytes.load() < kPendingBudget)
                break;
            m_wake.wait(lock);
        }
        Job& job = m_jobs.emplace_back();
        job.index = m_submitted++;
        job.kind = kind;
        job.path = path;
        job.name = name;
        if (kind == Kind::None) {
            job.done = true;
            job.outcome = Outcome::Written;
            drainLocked();
        }
        m_wake.notify_all();
    }

    // Waits for every entry, then writes the joined central directory when all
    // of them were written and `complete` (the walk itself succeeded). True
    // when the archive in the file is complete.
    bool finish(bool complete)
    {
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                reportFinished(lock);
                if (m_failed || m_nextToWrite == m_submitted)
                    break;
                m_wake.wait(lock);
            }
        }
        stopLanes();
        if (m_failed || m_anyFailed || !complete)
            return false;

        // The lanes' central directories, each record moved to its entry's
        // place. A lane's own copies (libarchive's, the trailer, the offsets)
        // are let go as soon as its records are taken, and the moved records
        // sit in one block per lane with a small index, so the join holds
        // about one copy of the directory at a time.
        struct Placed {
            quint64 offset;
            size_t lane;
            qsizetype start;
            qsizetype size;
        };
        std::vector<Placed> placed;
        std::vector<QByteArray> blocks(m_lanes.size());
        for (size_t i = 0; i < m_lanes.size(); ++i) {
            Lane& lane = *m_lanes[i];
            ZipTool::Writer& writer = *lane.writer;
            lane.trailer = true;
            if (archive_write_close(writer.a) != ARCHIVE_OK) {
                writer.archiveFailed(QStringLiteral("close"));
                return false;
            }
            archive_write_free(writer.a);
            writer.a = nullptr;
            std::vector<CentralRecord> laneRecords;
            const bool split = splitCentralDirectory(lane.trailerBytes, laneRecords);
            blocks[i].reserve(lane.trailerBytes.size() + qsizetype(laneRecords.size()) * 32);
            lane.trailerBytes = QByteArray();
            if (!split)
                return joinFailed();
            for (const CentralRecord& record : laneRecords) {
                const auto found = lane.offsets.find(record.localHeaderOffset);
                if (found == lane.offsets.end())
                    return joinFailed();
                const QByteArray moved = withLocalHeaderOffset(record.bytes, found->second);
                if (moved.isEmpty())
                    return joinFailed();
                placed.push_back({found->second, i, blocks[i].size(), moved.size()});
                blocks[i].append(moved);
            }
            std::unordered_map<quint64, quint64>().swap(lane.offsets);
        }
        std::sort(placed.begin(), placed.end(), [](const Placed& l, const Placed& r) { return l.offset < r.offset; });
        const quint64 directoryOffset = m_position;
        QByteArray block;
        for (const Placed& record : placed) {
            block.append(blocks[record.lane].constData() + record.start, record.size);
            if (block.size() >= kBlockSize) {
                if (!writeOut(block.constData(), size_t(block.size())))
                    return false;
                block.clear();
            }
        }
        const quint64 directorySize = quint64(block.size()) + (m_position - directoryOffset);
        block.append(endOfCentralDirectory(placed.size(), directorySize, directoryOffset));
        if (!writeOut(block.constData(), size_t(block.size())))
            return false;
        m_target->writtenElsewhere = true;
        return true;
    }

private:
    struct Job {
        qint64 index = 0;
        Kind kind = Kind::None;
        QByteArray path;
        QString name;
        bool done = false;
        Outcome outcome = Outcome::Skipped;
        QByteArray bytes; // the entry while it waits for its turn
        int lane = -1;
        qint64 laneOffset = 0; // where the entry starts in its lane's stream
    };

    struct Lane {
        ParallelEntries* owner = nullptr;
        int id = 0;
        std::unique_ptr<ZipTool::Writer> writer;
        std::thread thread;
        Job* job = nullptr;  // the entry being written
        bool direct = false; // its bytes go straight into the file
        bool trailer = false; // closing: the bytes are the central directory
        qint64 streamPosition = 0;
        QByteArray trailerBytes;
        std::unordered_map<quint64, quint64> offsets; // lane stream offset -> archive offset
    };

    static constexpr qint64 kPendingBudget = 16 * 1024 * 1024;
    static constexpr qsizetype kDirectThreshold = 1024 * 1024;

    static la_ssize_t laneWrite(struct archive*, void* client, const void* buffer, size_t length)
    {
        Lane* lane = static_cast<Lane*>(client);
        return lane->owner->accept(*lane, static_cast<const char*>(buffer), length) ? la_ssize_t(length) : -1;
    }

    bool accept(Lane& lane, const char* data, size_t length)
    {
        lane.streamPosition += qint64(length);
        if (lane.trailer) {
            lane.trailerBytes.append(data, qsizetype(length));
            return true;
        }
        Job* job = lane.job;
        if (!job)
            return false;
        if (!lane.direct && job->bytes.size() + qsizetype(length) > kDirectThreshold) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_nextToWrite == job->index || m_failed; });
            if (m_failed)
                return false;
            lane.offsets.emplace(job->laneOffset, m_position);
            m_pendingBytes -= job->bytes.size();
            const bool written = writeOut(job->bytes.constData(), size_t(job->bytes.size()));
            job->bytes = QByteArray();
            lane.direct = true;
            if (!written)
                return false;
        }
        if (lane.direct) {
            std::lock_guard lock(m_mutex);
            return writeOut(data, length);
        }
        job->bytes.append(data, qsizetype(length));
        m_pendingBytes += qint64(length);
        return true;
    }

    void runLane(Lane& lane)
    {
        const Utf8LocaleScope utf8Scope;
        ZipTool::Writer& writer = *lane.writer;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    if (m_failed)
                        return;
                    job = takeLocked();
                    if (job)
                        break;
                    if (m_closing)
                        return;
                    m_wake.wait(lock);
                }
            }
            lane.job = job;
            lane.direct = false;
            job->lane = lane.id;
            job->laneOffset = lane.streamPosition;
            Outcome outcome = Outcome::Failed;
            switch (job->kind) {
            case Kind::File:
                outcome = writer.writeFile(job->path, job->name, m_level, m_password, m_aes);
                break;
            case Kind::Folder:
                outcome = writer.writeFolder(job->path, job->name) ? Outcome::Written : Outcome::Failed;
                break;
            case Kind::Link:
                outcome = writer.writeLink(job->path, job->name, m_level, m_password, m_aes) ? Outcome::Written
                                                                                          : Outcome::Failed;
                break;
            case Kind::None:
                outcome = Outcome::Written;
                break;
            }
            lane.job = nullptr;
            std::lock_guard lock(m_mutex);
            job->outcome = outcome;
            job->done = true;
            if (outcome == Outcome::Failed)
                m_anyFailed = true;
            if (writer.damaged)
                m_failed = true;
            if (lane.direct) {
                // Its bytes are in the file already; the next entry's turn.
                lane.direct = false;
                ++m_nextToWrite;
            }
            drainLocked();
            m_wake.notify_all();
        }
    }

    // The next item with an entry to write, for a lane (the mutex held).
    // Items without one are finished when submitted and may be reported and
    // gone already.
    Job* takeLocked()
    {
        while (m_nextToTake < m_submitted) {
            if (m_nextToTake < m_firstIndex) {
                m_nextToTake = m_firstIndex;
                continue;
            }
            Job& job = m_jobs[size_t(m_nextToTake - m_firstIndex)];
            ++m_nextToTake;
            if (job.kind != Kind::None)
                return &job;
        }
        return nullptr;
    }

    // Writes the finished entries whose turn it is (the mutex held).
    void drainLocked()
    {
        while (m_nextToWrite < m_submitted) {
            Job& job = m_jobs[size_t(m_nextToWrite - m_firstIndex)];
            if (!job.done)
                break;
            if (job.outcome == Outcome::Written && !job.bytes.isEmpty() && !m_failed) {
                m_lanes[size_t(job.lane)]->offsets.emplace(job.laneOffset, m_position);
                writeOut(job.bytes.constData(), size_t(job.bytes.size()));
            }
            m_pendingBytes -= job.bytes.size();
            job.bytes = QByteArray();
            ++m_nextToWrite;
        }
    }

    // Appends to the archive file (the mutex held, or the lanes stopped).
    bool writeOut(const char* data, size_t length)
    {
        while (length > 0) {
            const ssize_t n = ::write(m_target->fd, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (!m_failed)
                    log(QStringLiteral("[ZipTool] Failed to write the archive: %1")
                            .arg(errnoText(n < 0 ? errno : ENOSPC)));
                m_failed = true;
                return false;
            }
            data += n;
            length -= size_t(n);
            m_position += quint64(n);
        }
        return true;
    }

    // Hands the finished items to the progress report, in order, on the
    // submitting thread (the mutex is released around each report).
    void reportFinished(std::unique_lock<std::mutex>& lock)
    {
        while (m_firstIndex < m_nextToWrite) {
            const Job& job = m_jobs.front();
            const bool counted = !(job.kind == Kind::File && job.outcome == Outcome::Skipped);
            m_jobs.pop_front();
            ++m_firstIndex;
            if (counted && m_report) {
                lock.unlock();
                m_report();
                lock.lock();
            }
        }
    }

    void stopLanes()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            if (m_nextToWrite != m_submitted)
                m_failed = true; // stopped early: whatever is left is abandoned
            m_wake.notify_all();
        }
        for (auto& lane : m_lanes)
            if (lane->thread.joinable())
                lane->thread.join();
    }

    bool joinFailed()
    {
        log(QStringLiteral("[ZipTool] Failed to write the archive (central directory): unexpected entry records"));
        return false;
    }

    ZipTool::Writer* m_target;
    const int m_laneCount;
    const int m_level;
    const QString m_password;
    const bool m_aes;
    const std::function<void()> m_report;
    const qint64 m_window;
    std::vector<std::unique_ptr<Lane>> m_lanes;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs; // m_firstIndex .. m_submitted - 1
    qint64 m_firstIndex = 0;  // the oldest item not yet reported
    qint64 m_nextToTake = 0;  // the next item a lane picks up
    qint64 m_nextToWrite = 0; // the next item whose bytes go into the file
    qint64 m_submitted = 0;
    quint64 m_position = 0;   // bytes in the archive file
    std::atomic<qint64> m_pendingBytes{0};
    std::atomic<bool> m_failed{false}; // the archive cannot be completed
    bool m_anyFailed = false;          // an item failed
    bool m_closing = false;
};

// Lanes for a folder archive of `items` items: one per processor this process
// may use, up to eight; a single one (no threads) for a handful of items or a
// single processor.
int laneCountFor(quint64 items)
{
    if (items < 2)
        return 1;
    return std::clamp(usableProcessorCount(), 1, 8);
}

} // namespace zipsupport

// ---- the folder walk -----------------------------------------------------------------

namespace zipsupport {

// Walks a folder tree in sorted pre-order. Run once to count the items and once
// to write them, so memory stays bounded by the depth and the largest folder.
class FolderWalk {
public:
    enum class Kind { File, Folder, Link };
    struct Child {
        QByteArray name;
        Kind kind;
    };

    FolderWalk(ZipTool::Writer* writer, const QByteArray& root, const QString& namePrefix, bool keepSymlinks,
               const ZipEntryFilter& filter, int level, const QString& password, bool aes,
               const ZipProgressHandler& progress)
        : m_writer(writer), m_root(root), m_prefix(namePrefix), m_keepSymlinks(keepSymlinks), m_filter(filter),
          m_level(level), m_password(password), m_aes(aes), m_progress(progress)
    {
    }

    quint64 count()
    {
        m_counting = true;
        m_count = 0;
        seedAncestors();
        walk(m_root, QString(), false);
        return m_count;
    }

    // Writes every item; false when one failed (the walk goes on unless the
    // archive itself can no longer be completed).
    bool write(quint64 total)
    {
        m_counting = false;
        m_total = total;
        m_done = 0;
        m_ok = true;
        seedAncestors();
        walk(m_root, QString(), false);
        return m_ok && !m_writer->damaged;
    }

    // Hands the entries to several lanes; their progress is reported as they
    // are written.
    void setParallel(ParallelEntries* parallel) { m_parallel = parallel; }

    void reportItem()
    {
        ++m_done;
        if (m_progress)
            m_progress(m_done, std::max(m_total, m_done));
    }

private:
    QString entryName(const QString& relative) const { return m_prefix + relative; }

    // The folders above the root (its real path's parents, up to "/"): a link
    // to one of them holds the root itself, so following it would archive the
    // whole folder again (a link to "/" or ".." would take in the disk or the
    // neighbouring projects). They count as ancestors of every item.
    void seedAncestors()
    {
        m_ancestors.clear();
        char* real = ::realpath(m_root.constData(), nullptr);
        if (!real)
            return;
        QByteArray path(real);
        std::free(real);
        for (;;) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash < 0 || path == "/")
                break;
            path.truncate(slash == 0 ? 1 : slash);
            struct stat st;
            if (::stat(path.constData(), &st) == 0)
                m_ancestors.emplace_back(st.st_dev, st.st_ino);
        }
        m_outerAncestors = m_ancestors.size();
    }

    bool stopped() const { return !m_counting && (m_writer->damaged || (m_parallel && m_parallel->failed())); }

    // Lists one folder into `children` (sorted); false when it cannot be listed.
    bool list(const QByteArray& folder, const QString& relative, std::vector<Child>& children,
              struct stat& folderStat)
    {
        DIR* dir = openFolderForListing(folder.constData());
        if (!dir) {
            if (!m_counting)
                log(QStringLiteral("[ZipTool] Failed to list folder %1: %2").arg(fromFs(folder), errnoText(errno)));
            return false;
        }
        const int dfd = ::dirfd(dir);
        ::fstat(dfd, &folderStat);
        bool ok = true;
        for (;;) {
            errno = 0;
            struct dirent* item = ::readdir(dir);
            if (!item) {
                if (errno != 0) {
                    if (!m_counting)
                        log(QStringLiteral("[ZipTool] Failed to list folder %1: %2")
                                .arg(fromFs(folder), errnoText(errno)));
                    ok = false;
                }
                break;
            }
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = item->d_type;
            struct stat st;
            if (type == DT_UNKNOWN) {
                if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // vanished
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                                                                                                        : DT_FIFO;
            }
            enum { Keep, Dangling, Special, Cycle, Outer } verdict = Keep;
            Kind kind = Kind::File;
            if (type == DT_REG) {
                kind = Kind::File;
            } else if (type == DT_DIR) {
                kind = Kind::Folder;
            } else if (type == DT_LNK && m_keepSymlinks) {
                kind = Kind::Link;
            } else if (type == DT_LNK) {
                // Followed, as zip -r does.
                if (::fstatat(dfd, name, &st, 0) != 0) {
                    verdict = Dangling;
                } else if (S_ISDIR(st.st_mode)) {
                    kind = Kind::Folder;
                    for (size_t i = 0; i < m_ancestors.size(); ++i)
                        if (m_ancestors[i].first == st.st_dev && m_ancestors[i].second == st.st_ino)
                            verdict = i < m_outerAncestors ? Outer : Cycle;
                    if (st.st_dev == folderStat.st_dev && st.st_ino == folderStat.st_ino)
                        verdict = Cycle;
                } else if (S_ISREG(st.st_mode)) {
                    kind = Kind::File;
                } else {
                    verdict = Special;
                }
            } else {
                verdict = Special;
            }
            const QByteArray nameBytes(name);
            if (m_filter) {
                const QString childRelative = relative.isEmpty()
                    ? fromFs(nameBytes)
                    : relative + QLatin1Char('/') + fromFs(nameBytes);
                if (!m_filter(childRelative, verdict == Keep && kind == Kind::Folder))
                    continue;
            }
            if (verdict != Keep) {
                if (!m_counting) {
                    const QString full = fromFs(folder + '/' + nameBytes);
                    if (verdict == Dangling)
                        log(QStringLiteral("[ZipTool] Skipping dangling symbolic link: %1").arg(full));
                    else if (verdict == Cycle)
                        log(QStringLiteral("[ZipTool] Skipping %1: the link leads back into a folder being archived")
                                .arg(full));
                    else if (verdict == Outer)
                        log(QStringLiteral("[ZipTool] Skipping %1: the link leads to a folder that holds the folder "
                                           "being archived")
                                .arg(full));
                    else
                        log(QStringLiteral("[ZipTool] Skipping %1: not a regular file, folder or symbolic link")
                                .arg(full));
                }
                continue;
            }
            children.push_back({nameBytes, kind});
        }
        ::closedir(dir);
        std::sort(children.begin(), children.end(),
                  [](const Child& l, const Child& r) { return l.name < r.name; });
        return ok;
    }

    // One folder: `isItem` when it is an item of the walk (everything but the root).
    void walk(const QByteArray& folder, const QString& relative, bool isItem)
    {
        std::vector<Child> children;
        struct stat folderStat {};
        const bool listed = list(folder, relative, children, folderStat);
        if (!listed && !m_counting)
            m_ok = false;
        if (isItem) {
            if (m_counting) {
                ++m_count;
            } else if (m_parallel) {
                m_parallel->submit(listed && children.empty() ? ParallelEntries::Kind::Folder
                                                               : ParallelEntries::Kind::None,
                                   folder, entryName(relative));
                if (stopped())
                    return;
            } else {
                if (listed && children.empty()
                    && !m_writer->writeFolder(folder, entryName(relative)))
                    m_ok = false;
                if (stopped())
                    return;
                reportItem();
            }
        }
        if (children.empty())
            return;
        m_ancestors.emplace_back(folderStat.st_dev, folderStat.st_ino);
        for (const Child& child : children) {
            const QByteArray path = folder == "/" ? "/" + child.name : folder + '/' + child.name;
            const QString childRelative = relative.isEmpty()
                ? fromFs(child.name)
                : relative + QLatin1Char('/') + fromFs(child.name);
            if (child.kind == Kind::Folder) {
                walk(path, childRelative, true);
            } else if (m_counting) {
                ++m_count;
            } else if (m_parallel) {
                m_parallel->submit(child.kind == Kind::Link ? ParallelEntries::Kind::Link : ParallelEntries::Kind::File,
                                   path, entryName(childRelative));
            } else {
                bool counted = true;
                if (child.kind == Kind::Link) {
                    if (!m_writer->writeLink(path, entryName(childRelative), m_level, m_password, m_aes))
                        m_ok = false;
                } else {
                    const Outcome outcome =
                        m_writer->writeFile(path, entryName(childRelative), m_level, m_password, m_aes);
                    if (outcome == Outcome::Failed)
                        m_ok = false;
                    counted = outcome != Outcome::Skipped;
                }
                if (stopped())
                    break;
                if (counted)
                    reportItem();
            }
            if (stopped())
                break;
        }
        m_ancestors.pop_back();
    }

    ZipTool::Writer* m_writer;
    QByteArray m_root;
    QString m_prefix;
    bool m_keepSymlinks;
    const ZipEntryFilter& m_filter;
    int m_level;
    QString m_password;
    bool m_aes;
    const ZipProgressHandler& m_progress;

    bool m_counting = true;
    quint64 m_count = 0;
    quint64 m_total = 0;
    quint64 m_done = 0;
    bool m_ok = true;
    ParallelEntries* m_parallel = nullptr;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    size_t m_outerAncestors = 0; // the first ones: the folders above the root
};

} // namespace zipsupport

bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                  int compressionLevel, const QString& password, bool aes,
                                  const ZipProgressHandler& progressHandler, bool keepSymlinks,
                                  const ZipEntryFilter& filter)
{
    const Utf8LocaleScope utf8Scope;
    ZipTool zip(path);
    if (!zip.open())
        return false;
    Writer* writer = zip.m_zip.get();

    const QByteArray root = withoutTrailingSlashes(fsPath(directoryPath));
    struct stat st;
    if (root.isEmpty() || ::stat(root.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        log(QStringLiteral("[ZipTool] %1 is not a folder").arg(directoryPath));
        return false; // nothing is left at the archive path
    }
    const QString folderName = QFileInfo(QDir::cleanPath(QFileInfo(directoryPath).absoluteFilePath())).fileName();
    const QString prefix = keepParentDirectory ? folderName + QLatin1Char('/') : QString();

    FolderWalk walk(writer, root, prefix, keepSymlinks, filter, compressionLevel, password, aes, progressHandler);
    const quint64 total = walk.count();
    const int lanes = laneCountFor(total);
    if (lanes > 1) {
        auto parallel = std::make_unique<ParallelEntries>(writer, lanes, compressionLevel, password, aes,
                                                          [&walk] { walk.reportItem(); });
        if (!parallel->begin())
            return false;
        walk.setParallel(parallel.get());
        const bool walked = walk.write(total);
        if (!parallel->finish(walked) || !walked)
            return false;
        return zip.close();
    }
    if (!writer->start(compressionLevel, password, aes))
        return false;
    bool ok;
    if (total == 0 && keepParentDirectory) {
        // An empty folder kept under its own name: one folder entry.
        ok = walk.write(1); // lists the folder: an unreadable one fails
        ok = writer->writeFolder(root, folderName) && ok;
        walk.reportItem();
    } else {
        ok = walk.write(total);
    }
    if (!ok)
        return false; // the unfinished archive is discarded with `zip`
    return zip.close();
}

bool ZipTool::createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password,
                                  const ZipProgressHandler& progressHandler)
{
    const Utf8LocaleScope utf8Scope;
    ZipTool zip(path);
    if (!zip.open() || !zip.m_zip->start(-1, password, true))
        return false;
    const quint64 total = quint64(paths.size());
    quint64 done = 0;
    bool ok = true;
    for (const QString& item : paths) {
        struct stat st;
        const QByteArray itemPath = fsPath(item);
        const bool isFolder = ::stat(itemPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        const QString name = QFileInfo(QDir::cleanPath(item)).fileName();
        const bool written = isFolder ? zip.writeFolderAtPath(item, name, password) : zip.writeFile(item, password);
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
