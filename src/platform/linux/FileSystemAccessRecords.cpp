/*
 * Turns a path into a byte record and back, and counts accesses in memory. makeRecord() stores the
 * path with the identity that stat() reports; resolve() asks for it again and compares. The counts
 * are independent of the records.
 */
#include "platform/linux/FileSystemAccessRecords.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace wisp {

namespace {

// Record layout: magic, format version, path, device, inode.
constexpr quint32 kMagic = 0x57415243; // "WARC"
// resolve() rejects every other number, so a changed layout needs a new one.
constexpr quint16 kVersion = 1;

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

// stat() follows symbolic links, so the identity is the target's: pointing a link elsewhere makes
// its record stale.
std::optional<Identity> identityOf(const QString& path, QString* error)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    return Identity{quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

std::optional<QByteArray> FileSystemAccessRecords::makeRecord(const QString& path, QString* error)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an absolute path.").arg(path);
        return std::nullopt;
    }
    const QString clean = QDir::cleanPath(path);
    const auto id = identityOf(clean, error);
    if (!id)
        return std::nullopt;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixed to the same version as in resolve(), so the encoding does not depend on the Qt release
    // in use.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << clean << id->device << id->inode;
    return bytes;
}

std::optional<AccessRecords::Resolution> FileSystemAccessRecords::resolve(const QByteArray& record, QString* error)
{
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    in >> magic >> version >> path >> device >> inode;
    // Data cut short sets the stream's status, and extra bytes at the end fail atEnd().
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || path.isEmpty() || !in.atEnd()) {
        if (error)
            *error = QStringLiteral("The access record is damaged.");
        return std::nullopt;
    }
    const auto id = identityOf(path, error);
    if (!id)
        return std::nullopt;
    // A changed identity is no failure: the path is returned and marked stale. A path that is gone
    // fails above with the system's error text.
    return Resolution{path, id->device != device || id->inode != inode};
}

bool FileSystemAccessRecords::startAccessing(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable())
        return false;
    // Cleaned keys let "/a/b/" and "/a//b" share one count.
    ++m_counts[QDir::cleanPath(path)];
    return true;
}

// Undoes one successful startAccessing(). A path without a count is ignored, and an entry goes
// when it reaches zero.
void FileSystemAccessRecords::stopAccessing(const QString& path)
{
    auto it = m_counts.find(QDir::cleanPath(path));
    if (it == m_counts.end())
        return;
    if (--it.value() <= 0)
        m_counts.erase(it);
}

int FileSystemAccessRecords::accessCount(const QString& path) const
{
    return m_counts.value(QDir::cleanPath(path), 0);
}

} // namespace wisp
