#include "cloud/SyncHistoryFile.h"

#include "util/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace wisp {

QByteArray SyncHistoryFile::encode(const QList<CloudSyncRecord>& records)
{
    QJsonArray array;
    for (const CloudSyncRecord& r : records)
        array.append(r.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<QList<CloudSyncRecord>> SyncHistoryFile::decode(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isArray()) {
        if (error)
            *error = QStringLiteral("the sync history is not a JSON array");
        return std::nullopt;
    }
    QList<CloudSyncRecord> records;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString why;
        const auto record = CloudSyncRecord::fromJson(array.at(i), &why);
        if (!record) {
            if (error)
                *error = QStringLiteral("record %1: %2").arg(i).arg(why);
            return std::nullopt;
        }
        records.append(*record);
    }
    return records;
}

bool SyncHistoryFile::load(const QString& path, QList<CloudSyncRecord>* records, QString* error, QString* movedTo)
{
    records->clear();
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

} // namespace wisp
