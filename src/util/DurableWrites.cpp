#include "util/DurableWrites.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace wisp {

namespace {

constexpr long kExtMagic = 0xEF53;     // ext2, ext3 and ext4 alike
constexpr long kXfsMagic = 0x58465342; // "XFSB"

// The block device's name ("vda", "dm-0") of a file system, from sysfs.
QByteArray deviceName(dev_t device)
{
    const QByteArray link = "/sys/dev/block/" + QByteArray::number(major(device)) + ':' +
                            QByteArray::number(minor(device));
    char target[512];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    const QByteArray path(target, qsizetype(n));
    return path.mid(path.lastIndexOf('/') + 1);
}

// ext2 and an ext4 made without a journal share ext4's magic number; a
// mounted journal shows in /proc/fs/jbd2 as "<device>-<journal inode>".
bool hasExtJournal(dev_t device)
{
    const QByteArray name = deviceName(device);
    if (name.isEmpty())
        return false;
    const QStringList journals = QDir(QStringLiteral("/proc/fs/jbd2")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString prefix = QString::fromLatin1(name) + QLatin1Char('-');
    for (const QString& journal : journals)
        if (journal.startsWith(prefix))
            return true;
    return false;
}

} // namespace

DurableWrites::DurableWrites(const QByteArray& folder) : m_folder(folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        m_inOrder = commitsInOrder(fd);
        ::close(fd);
    }
}

bool DurableWrites::commitsInOrder(int fd)
{
    struct statfs fs;
    struct stat st;
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0)
        return false;
    if (long(fs.f_type) == kXfsMagic)
        return true;
    return long(fs.f_type) == kExtMagic && hasExtJournal(st.st_dev);
}

void DurableWrites::startWriteBack(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DurableWrites::settleFile(int fd) const
{
    // Written out: the allocation it needed is in the journal's running
    // commit or an earlier one, which the folder flush at the end commits.
    return ::sync_file_range(fd, 0, 0,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
}

bool DurableWrites::flushChanges(const QList<QByteArray>& folders) const
{
    if (!m_inOrder) {
        const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::syncfs(fd) == 0;
        const int err = errno;
        ::close(fd);
        errno = err;
        return ok;
    }
    for (const QByteArray& folder : folders) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // gone: its parent's flush covers it
            return false;
        }
        const bool ok = ::fsync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!ok) {
            errno = err;
            return false;
        }
    }
    return true;
}

} // namespace wisp
