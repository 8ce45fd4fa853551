/*
 * Keeps the restore history as one compact JSON array in a given folder. Loading waits for pending
 * background writes, then creates an empty file, decodes the existing one, or moves an unreadable
 * one aside and reports the error together with its new place. Saving encodes the whole list and
 * replaces the file through the atomic writer, either at once or through the shared background
 * writer.
 */
#include "restore/RestoreHistoryFile.h"

#include "util/AtomicFileWriter.h"
#include "util/JsonRecordList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace wisp {

RestoreHistoryFile::RestoreHistoryFile(QString folder) : m_folder(std::move(folder)) {}

QString RestoreHistoryFile::path() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(FileName);
}

QByteArray RestoreHistoryFile::encode(const QList<RestoreRecord>& records)
{
    return encodeJsonRecordList(records, QJsonDocument::Compact);
}

std::optional<QList<RestoreRecord>> RestoreHistoryFile::decode(const QByteArray& data, QString* error)
{
    return decodeJsonRecordList<RestoreRecord>(data, error, QStringLiteral("the file does not hold a JSON array"));
}

RestoreHistoryFile::LoadResult RestoreHistoryFile::load() const
{
    LoadResult result;
    BackgroundFileWriter::shared().waitForIdle(); // read what was last handed over
    if (!QDir().mkpath(m_folder)) {
        result.error = QStringLiteral("cannot create folder ") + m_folder;
        return result;
    }
    const QString file = path();
    if (!QFileInfo::exists(file)) {
        QString why;
        // A first load leaves an empty array on disk and returns ok with no records; ok is set
        // only after this write has succeeded.
        if (!AtomicFileWriter::write(file, encode({}), 0644, &why)) {
            result.error = why;
            return result;
        }
        result.ok = true;
        return result;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        result.error = f.errorString();
    } else {
        QString why;
        std::optional<QList<RestoreRecord>> records = decode(f.readAll(), &why);
        if (records) {
            result.ok = true;
            result.records = std::move(*records);
            return result;
        }
        result.error = why;
    }
    // Reached when the file could not be opened or decoded, with ok still false. Moving it aside
    // keeps a later save from overwriting it.
    f.close();
    result.movedAsideTo = AtomicFileWriter::moveAside(file);
    return result;
}

bool RestoreHistoryFile::save(const QList<RestoreRecord>& records, QString* error) const
{
    return AtomicFileWriter::write(path(), encode(records), 0644, error);
}

void RestoreHistoryFile::saveInBackground(const QList<RestoreRecord>& records, QObject* context,
                                           BackgroundFileWriter::FailureHandler failed) const
{
    // The lambda owns its copy of the list, so the caller may go on changing its own before the
    // encoding takes place.
    BackgroundFileWriter::shared().writeEncoded(path(), [records] { return encode(records); }, 0644, context,
                                                std::move(failed));
}

} // namespace wisp
