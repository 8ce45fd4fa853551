/*
 * Replaces files whole by way of a temporary file in the same folder, and tidies up what such
 * writes or damaged files leave behind. A write creates and registers its temporary file, fills
 * it, flushes it, and renames it over the target; a failure after creation unlinks it. The
 * clean-up looks for names of the same pattern and skips those registered in g_writing. That set
 * and its mutex are the only shared state, so writes and clean-ups may run on different threads of
 * the process.
 */
#include "util/AtomicFileWriter.h"

#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

namespace {

// Used by both the write and the clean-up, so the two agree on the names. For "a.json" it gives
// ".a.json.tmp-".
QString temporaryPrefix(const QFileInfo& info)
{
    return QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp-");
}

// The temporary files this process is writing, so that a clean-up of stale
// ones never takes a file from under a write in progress.
// Known by device and inode, whatever path names them.
std::mutex g_writingMutex;
QSet<QPair<quint64, quint64>> g_writing;

QPair<quint64, quint64> identity(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Creates the temporary file from `templ` and notes it as being written
// until the returned guard goes.
struct TemporaryFile {
    // Creation and registration happen under one lock. Otherwise a clean-up could find the new
    // file before its identity is in the set, and unlink it.
    explicit TemporaryFile(QByteArray& templ)
    {
        const std::lock_guard lock(g_writingMutex);
        fd = ::mkostemp(templ.data(), O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            id = identity(st);
            g_writing.insert(id);
        }
    }
    ~TemporaryFile()
    {
        const std::lock_guard lock(g_writingMutex);
        g_writing.remove(id);
    }
    // A copy's destructor would take the identity out of the set while the write still goes on.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // The guard does not close this descriptor; write() does.
    int fd = -1;
    QPair<quint64, quint64> id;
};

} // namespace

bool AtomicFileWriter::write(const QString& path, const QByteArray& data, unsigned mode, QString* error)
{
    // Reads errno when called, so a caller that cleans up first must save errno and put it back.
    auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create folder ") + info.absolutePath());

    // The same folder means the same file system as a rule, which rename needs to replace the
    // target in one step.
    QByteArray templ =
        QFile::encodeName(info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info) + QStringLiteral("XXXXXX"));
    // mkostemp puts the chosen characters into `templ`, which from here on holds the real name for
    // unlink and rename. The guard lasts until the function returns, so the file stays registered
    // through the rename.
    const TemporaryFile temporary(templ);
    const int fd = temporary.fd;
    if (fd < 0)
        return fail(QStringLiteral("cannot create temporary file for ") + path);
    ::fchmod(fd, mode);
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // A write may take fewer bytes than asked: if 4 of 10 go, p moves on by 4 and 6 are left.
        // Empty data skips the loop and yields an empty file.
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            ::unlink(templ.constData());
            errno = saved;
            return fail(QStringLiteral("cannot write ") + path);
        }
        p += n;
        left -= n;
    }
    // The flush comes before the rename, so that the target's name is not given to contents that
    // have not reached the disk. An error from close counts as a failed write too.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int saved = errno;
        ::unlink(templ.constData());
        errno = saved;
        return fail(QStringLiteral("cannot flush ") + path);
    }
    if (::rename(templ.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(templ.constData());
        errno = saved;
        return fail(QStringLiteral("cannot replace ") + path);
    }
    return true;
}

int AtomicFileWriter::removeStaleTemporaryFiles(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = QFile::encodeName(temporaryPrefix(info));
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // The rest of the name must be exactly six letters or digits: ".a.json.tmp-Ab12Cd" passes,
        // ".a.json.tmp-Ab12Cd.bak" does not.
        if (!name.startsWith(prefix) || !suffix.match(QString::fromLatin1(name.mid(prefix.size()))).hasMatch())
            continue;
        const QByteArray full = folder + '/' + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link fails the regular-file test and is left,
        // as are files of other users.
        if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Check and unlink share the lock. If a write finished since the lstat, its temporary name
        // is gone and the unlink fails without harm.
        const std::lock_guard lock(g_writingMutex);
        if (!g_writing.contains(identity(st)) && ::unlink(full.constData()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

QString AtomicFileWriter::moveAside(const QString& path)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    // A second move within the same second gets "-2" after the stamp, the next "-3", so an earlier
    // file set aside is not overwritten.
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(i);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return {};
    return target;
}

} // namespace wisp
