#pragma once

#include "util/JsonValues.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// Reads the keys of a stored JSON object into fields, one key after another.
// A key that reads sets its field; one that does not leaves the field as it
// was and is recorded (error() is the first message, failedKeys() lists them).
//   Strict:  an absent or null key fails; the first failure stops the read.
//   Salvage: an absent or null key fails; every key is tried.
//   Lenient: an absent or null key keeps its field; the first bad value stops
//            the read.
class JsonKeyReader {
public:
    enum class Mode { Strict, Salvage, Lenient };
    JsonKeyReader(const QJsonObject& object, Mode mode) : m_object(object), m_mode(mode) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    QStringList failedKeys() const { return m_failedKeys; }
    // Whether the next key is still worth reading.
    bool reading() const { return m_mode == Mode::Salvage || !failed(); }

    // The value of `key`, when it is present and the read goes on.
    std::optional<QJsonValue> value(const char* key);
    // The same for a key that may be absent or null in every mode.
    std::optional<QJsonValue> optionalValue(const char* key);
    // Records that `key` does not hold `expected` ("a string").
    void fail(const char* key, const char* expected);

    // Sets `field` to what `read` (std::optional<T>(const QJsonValue&)) makes
    // of the value; nothing there fails with `expected`.
    template <typename T, typename Read>
    void readField(const char* key, T& field, Read read, const char* expected)
    {
        if (auto v = value(key)) {
            if (std::optional<T> result = read(*v))
                field = std::move(*result);
            else
                fail(key, expected);
        }
    }

    void readString(const char* key, QString& field);
    void readBool(const char* key, bool& field);
    void readInt64(const char* key, qint64& field, const char* expected = "an integer");
    // A whole number in [min, max] (long double, so that the unsigned 64-bit
    // range fits).
    std::optional<long double> wholeNumber(const char* key, long double min, long double max,
                                           const char* expected = "an integer in range");

    // A string that `parse` knows (the enums' raw values).
    template <typename E>
    void readEnum(const char* key, E& field, std::optional<E> (*parse)(const QString&),
                  const char* expected = "a known value")
    {
        readField(
            key, field, [parse](const QJsonValue& v) { return v.isString() ? parse(v.toString()) : std::nullopt; },
            expected);
    }

    // An array whose every element reads with `read` (see readJsonArray).
    template <typename T, typename Read>
    std::optional<QList<T>> list(const char* key, Read read, const char* expected)
    {
        auto v = value(key);
        if (!v)
            return std::nullopt;
        auto elements = readJsonArray<T>(*v, read);
        if (!elements)
            fail(key, expected);
        return elements;
    }
    void readStringList(const char* key, QStringList& field);

private:
    void record(const char* key, const QString& message);

    QJsonObject m_object;
    Mode m_mode;
    QString m_error;
    QStringList m_failedKeys;
};

} // namespace wisp
