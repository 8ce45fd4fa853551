#include "util/AtomicFileWriter.h"

#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

bool AtomicFileWriter::write(const QString& path, const QByteArray& data, unsigned mode, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create folder ") + info.absolutePath());

    QByteArray templ = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                                         info.fileName() + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(templ.data());
    if (fd < 0)
        return fail(QStringLiteral("cannot create temporary file for ") + path);
    ::fchmod(fd, mode);
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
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

QString AtomicFileWriter::moveAside(const QString& path)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(i);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return {};
    return target;
}

} // namespace wisp
