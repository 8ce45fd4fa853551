/*
 * Reads and writes the list of backup records as one JSON file. load() gives the records or tries
 * to move the file aside, so a later save does not overwrite what could not be read. Saving goes
 * through the file writers, at once or in the background.
 */
#include "backup/BackupHistoryFile.h"

#include "util/AtomicFileWriter.h"
#include "util/JsonRecordList.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace wisp {

BackupHistoryFile::LoadResult BackupHistoryFile::load() const
{
    LoadResult result;
    BackgroundFileWriter::shared().waitForIdle(); // read what was last handed over
    const QFileInfo info(m_path);
    // exists() follows links and says no for a dangling one; such a link still goes on to the
    // failure path instead of passing for a missing file.
    if (!info.exists() && !info.isSymLink())
        return result;
    result.fileExisted = true;

    QFile file(m_path);
    std::optional<QList<BackupRecord>> records;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
    } else {
        const QByteArray data = file.readAll();
        // readAll() returns whatever it got before a failure, so only this check tells a partial
        // read from a whole file.
        if (file.error() != QFileDevice::NoError)
            result.error = file.errorString();
        else
            records = decode(data, &result.error);
    }
    if (records) {
        result.ok = true;
        result.records = std::move(*records);
        return result;
    }
    result.movedAsideTo = AtomicFileWriter::moveAside(m_path);
    return result;
}

bool BackupHistoryFile::save(const QList<BackupRecord>& records, QString* error) const
{
    return AtomicFileWriter::write(m_path, encode(records), 0600, error);
}

void BackupHistoryFile::saveInBackground(const QList<BackupRecord>& records, QObject* context,
                                         BackgroundFileWriter::FailureHandler failed) const
{
    // The lambda holds its own copy of the list, so later changes to the caller's history do not
    // reach this save.
    BackgroundFileWriter::shared().writeEncoded(m_path, [records] { return encode(records); }, 0600, context,
                                                std::move(failed));
}

QByteArray BackupHistoryFile::encode(const QList<BackupRecord>& records)
{
    return encodeJsonRecordList(records, QJsonDocument::Compact);
}

std::optional<QList<BackupRecord>> BackupHistoryFile::decode(const QByteArray& data, QString* error)
{
    return decodeJsonRecordList<BackupRecord>(data, error, QStringLiteral("the file does not hold a list of records"));
}

} // namespace wisp
