#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// History files hold a JSON array of records. `Record` has `QJsonObject
// toJson() const` and `static std::optional<Record> fromJson(const QJsonValue&,
// QString* error)`.
template <typename Record>
QByteArray encodeJsonRecordList(const QList<Record>& records, QJsonDocument::JsonFormat format)
{
    QJsonArray array;
    for (const Record& r : records)
        array.append(r.toJson());
    return QJsonDocument(array).toJson(format);
}

// All records or none: one record that cannot be read makes the whole list
// unreadable (`error` says which and why; `notAnArray` when the top level is
// not a list).
template <typename Record>
std::optional<QList<Record>> decodeJsonRecordList(const QByteArray& data, QString* error, const QString& notAnArray)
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
            *error = notAnArray;
        return std::nullopt;
    }
    const QJsonArray array = doc.array();
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString why;
        std::optional<Record> r = Record::fromJson(array.at(i), &why);
        if (!r) {
            if (error)
                *error = QStringLiteral("record %1: %2").arg(i).arg(why);
            return std::nullopt;
        }
        records.append(std::move(*r));
    }
    return records;
}

} // namespace wisp
