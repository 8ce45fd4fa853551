#include "util/JsonKeyReader.h"

namespace wisp {

std::optional<QJsonValue> JsonKeyReader::value(const char* key)
{
    auto v = optionalValue(key);
    if (!v && reading() && m_mode != Mode::Lenient)
        record(key, QStringLiteral("The key \"%1\" is missing.").arg(QLatin1String(key)));
    return v;
}

std::optional<QJsonValue> JsonKeyReader::optionalValue(const char* key)
{
    if (!reading())
        return std::nullopt;
    return presentValue(m_object, key);
}

void JsonKeyReader::fail(const char* key, const char* expected)
{
    record(key, QStringLiteral("The value of \"%1\" is not %2.").arg(QLatin1String(key), QLatin1String(expected)));
}

void JsonKeyReader::readString(const char* key, QString& field)
{
    readField(
        key, field,
        [](const QJsonValue& v) { return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt; },
        "a string");
}

void JsonKeyReader::readBool(const char* key, bool& field)
{
    readField(
        key, field, [](const QJsonValue& v) { return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt; },
        "a Boolean");
}

void JsonKeyReader::readInt64(const char* key, qint64& field, const char* expected)
{
    readField(key, field, &int64Value, expected);
}

std::optional<long double> JsonKeyReader::wholeNumber(const char* key, long double min, long double max,
                                                      const char* expected)
{
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (auto n = wisp::wholeNumber(*v); n && *n >= min && *n <= max)
        return n;
    fail(key, expected);
    return std::nullopt;
}

void JsonKeyReader::readStringList(const char* key, QStringList& field)
{
    readField(key, field, &wisp::readStringList, "a list of strings");
}

void JsonKeyReader::record(const char* key, const QString& message)
{
    if (!failed())
        m_error = message;
    m_failedKeys << QLatin1String(key);
}

} // namespace wisp
