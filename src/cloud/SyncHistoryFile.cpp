/*
 * Turns the list of sync records into indented JSON and back, and keeps it in a file at the
 * caller's path. Saves are written at once or queued at the shared background writer; a load first
 * waits for that writer, so it sees a save queued just before. A file that cannot be read or
 * decoded is moved aside.
 */
#include "cloud/SyncHistoryFile.h"

#include "util/AtomicFileWriter.h"
#include "util/JsonRecordList.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace wisp {

QByteArray SyncHistoryFile::encode(const QList<CloudSyncRecord>& records)
{
    return encodeJsonRecordList(records, QJsonDocument::Indented);
}

std::optional<QList<CloudSyncRecord>> SyncHistoryFile::decode(const QByteArray& data, QString* error)
{
    return decodeJsonRecordList<CloudSyncRecord>(data, error, QStringLiteral("the sync history is not a JSON array"));
}

// A missing file is a success with an empty list. On failure the list stays empty; `error` and
// `movedTo` may be null.
bool SyncHistoryFile::load(const QString& path, QList<CloudSyncRecord>* records, QString* error, QString* movedTo)
{
    records->clear();
    BackgroundFileWriter::shared().waitForIdle(); // read what was last handed over
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    std::optional<QList<CloudSyncRecord>> decoded;
    QString why;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else
        decoded = decode(file.readAll(), &why);
    file.close();
    if (decoded) {
        *records = *decoded;
        return true;
    }
    if (error)
        *error = why;
    const QString aside = AtomicFileWriter::moveAside(path);
    if (movedTo)
        *movedTo = aside;
    return false;
}

bool SyncHistoryFile::save(const QString& path, const QList<CloudSyncRecord>& records, QString* error)
{
    return AtomicFileWriter::write(path, encode(records), 0644, error);
}

void SyncHistoryFile::saveInBackground(const QString& path, const QList<CloudSyncRecord>& records, QObject* context,
                                       BackgroundFileWriter::FailureHandler failed)
{
    // The lambda holds its own copy of the list, so the caller may change or drop its own after
    // this call.
    BackgroundFileWriter::shared().writeEncoded(path, [records] { return encode(records); }, 0644, context,
                                                std::move(failed));
}

} // namespace wisp
