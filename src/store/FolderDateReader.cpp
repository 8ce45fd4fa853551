/*
 * Reads folder times with stat() on a pool thread and hands the finished hash back to the reader,
 * with m_reading barring a second read in between.
 */
#include "store/FolderDateReader.h"

#include "util/PoolJob.h"

#include <QFile>
#include <QThreadPool>
#include <QTimeZone>

#include <sys/stat.h>

namespace wisp {

std::optional<QDateTime> folderModificationDate(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Whole milliseconds: 5 s and 7,900,000 ns give 5007, the rest being cut off.
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

FolderDateReader::FolderDateReader(QObject* parent) : QObject(parent) {}

bool FolderDateReader::read(const QStringList& paths)
{
    if (m_reading)
        return false;
    m_reading = true;
    PoolJob::run(
        QThreadPool::globalInstance(),
        [paths] {
            Dates dates;
            for (const QString& path : paths) {
                if (const auto date = folderModificationDate(path))
                    dates.insert(path, *date);
            }
            return dates;
        },
        this,
        [this](const Dates& dates) {
            // Cleared before the signal, so a slot on datesRead() can start the next read straight
            // away.
            m_reading = false;
            m_dates = dates;
            emit datesRead();
        });
    return true;
}

} // namespace wisp
