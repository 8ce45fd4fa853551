#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace wisp {

// The value forms the stored JSON files share, and reading them back.

// An id as the files write it: upper-case, without braces.
QString uuidText(const QUuid& id);

// `data` as a JSON object. Otherwise nothing, and `error` gets the parser's
// message, or `notAnObject` when the document is valid but no object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& data, QString* error, const QString& notAnObject);

// The value of `key`, unless it is absent or null.
std::optional<QJsonValue> presentValue(const QJsonObject& object, const char* key);

// A JSON number that is a whole number, exactly (integers beyond 2^53 as the
// parser read them). Callers check the range they accept.
std::optional<long double> wholeNumber(const QJsonValue& value);
// A whole number within the signed 64-bit range.
std::optional<qint64> int64Value(const QJsonValue& value);

// Every element of a JSON array read by `read` (std::optional<T>(const
// QJsonValue&)): nothing when `value` is no array or any element does not read.
template <typename T, typename Read>
std::optional<QList<T>> readJsonArray(const QJsonValue& value, Read read)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> out;
    for (const QJsonValue& item : value.toArray()) {
        std::optional<T> element = read(item);
        if (!element)
            return std::nullopt;
        out.append(std::move(*element));
    }
    return out;
}

// A JSON array of strings.
std::optional<QStringList> readStringList(const QJsonValue& value);

// An optional text member: a string fills `out`, absent or null leaves it as
// it is. Returns false (and leaves `out`) when the member is anything else.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out);

} // namespace wisp
