/*
 * Checks stored JSON values strictly as they are read: a value of the wrong kind gives an empty
 * optional or false instead of being converted. int64Value() builds on wholeNumber(), and
 * readOptionalString() on presentValue().
 */
#include "util/JsonValues.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace wisp {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QJsonObject> parseJsonObject(const QByteArray& data, QString* error, const QString& notAnObject)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // A failed parse also leaves a document that is no object, so the parser's message has to
        // be preferred over `notAnObject`.
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString() : notAnObject;
        return std::nullopt;
    }
    return doc.object();
}

std::optional<QJsonValue> presentValue(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

std::optional<long double> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong)
        return static_cast<long double>(v.toLongLong());
    const long double n = static_cast<long double>(value.toDouble());
    if (!std::isfinite(n) || std::trunc(n) != n)
        return std::nullopt;
    return n;
}

std::optional<qint64> int64Value(const QJsonValue& value)
{
    const auto n = wholeNumber(value);
    // The upper bound is exclusive: 2^63 is one past the largest qint64, and casting it would be
    // undefined, while -2^63 itself fits.
    if (!n || *n < -9223372036854775808.0L || *n >= 9223372036854775808.0L)
        return std::nullopt;
    return static_cast<qint64>(*n);
}

std::optional<QStringList> readStringList(const QJsonValue& value)
{
    return readJsonArray<QString>(value, [](const QJsonValue& item) -> std::optional<QString> {
        if (!item.isString())
            return std::nullopt;
        return item.toString();
    });
}

bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const auto v = presentValue(object, key);
    if (!v)
        return true;
    if (!v->isString())
        return false;
    out = v->toString();
    return true;
}

} // namespace wisp
