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
//   Strict:  an absent key fails; the first failure stops the read.
//   Salvage: an absent key fails; every key is tried.
//   Lenient: an absent key keeps its field; the first bad value stops the
//            read.
// Each stored form words its failures its own way, and says whether a null
// stands for an absent key or is a value like any other (see Wording).
// Keys that may be absent (optionalValue, readOptionalString) take a null for
// absent in every form.
class JsonKeyReader {
public:
    enum class Mode { Strict, Salvage, Lenient };

    // In the texts %1 is the key and %2 what was expected ("a string").
    struct Wording {
        const char* missing;      // a key that must be there and is not
        const char* notA;         // a value that does not read
        const char* requiredNotA; // that of a key that must be there
        bool nullIsAbsent;        // else a null is a value that does not read
    };
    // "The key "name" is missing." / "The value of "name" is not a string.";
    // null counts as absent. The settings' form.
    static const Wording settingsWording;
    // "missing key "name"" / ""name" is not a string"; null is a value. The
    // history records' form.
    static const Wording recordWording;

    JsonKeyReader(const QJsonObject& object, Mode mode, const Wording& wording = settingsWording)
        : m_object(object), m_mode(mode), m_wording(wording)
    {
    }

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    QStringList failedKeys() const { return m_failedKeys; }
    // Whether the next key is still worth reading.
    bool reading() const { return m_mode == Mode::Salvage || !failed(); }
    // `value` when every key read; else none, and `error` (when given) gets
    // the first message.
    template <typename T>
    std::optional<T> result(T value, QString* error) const
    {
        if (!failed())
            return value;
        if (error)
            *error = m_error;
        return std::nullopt;
    }

    // The value of `key`, when it is present and the read goes on; an absent
    // key is worded with `expected` where the wording names it.
    std::optional<QJsonValue> value(const char* key, const char* expected);
    // The same for a key that may be absent or null in every mode.
    std::optional<QJsonValue> optionalValue(const char* key);
    // Records that `key` does not hold `expected` ("a string").
    void fail(const char* key, const char* expected);
    // Records that `key` did not read, in the caller's own words.
    void failWith(const char* key, const QString& message);

    // Sets `field` to what `read` (std::optional<T>(const QJsonValue&)) makes
    // of the value; nothing there fails with `expected`.
    template <typename T, typename Read>
    void readField(const char* key, T& field, Read read, const char* expected)
    {
        if (auto v = value(key, expected)) {
            if (std::optional<T> result = read(*v))
                field = std::move(*result);
            else
                failRequired(key, expected);
        }
    }

    // The text of `key`, when it is a string; for values read from a text.
    std::optional<QString> string(const char* key);
    void readString(const char* key, QString& field);
    void readBool(const char* key, bool& field);
    void readDouble(const char* key, double& field);
    void readInt64(const char* key, qint64& field, const char* expected = "an integer");
    // A whole number in [min, max] (long double, so that the unsigned 64-bit
    // range fits). A value that is no number at all fails with `notANumber`
    // when one is given, else with `expected`.
    std::optional<long double> wholeNumber(const char* key, long double min, long double max,
                                           const char* expected = "an integer in range",
                                           const char* notANumber = nullptr);
    // A key that may be absent or null (which leave `field` as it is).
    void readOptionalString(const char* key, std::optional<QString>& field);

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
        auto v = value(key, expected);
        if (!v)
            return std::nullopt;
        auto elements = readJsonArray<T>(*v, read);
        if (!elements)
            failRequired(key, expected);
        return elements;
    }
    void readStringList(const char* key, QStringList& field);

private:
    void failRequired(const char* key, const char* expected);
    void record(const char* key, const QString& message);

    QJsonObject m_object;
    Mode m_mode;
    Wording m_wording;
    QString m_error;
    QStringList m_failedKeys;
};

} // namespace wisp
