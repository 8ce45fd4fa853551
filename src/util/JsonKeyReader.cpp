/*
 * Reads typed values out of a JSON object and keeps account of what failed. The readers of
 * required keys go through value(), which decides whether the read goes on and whether the key
 * counts as absent; the conversion follows, and a value that does not convert is worded and handed
 * to record(). The message stored there is the state that reading() checks before the next key, so
 * in the modes that stop, the order of the calls decides which failure is reported.
 */
#include "util/JsonKeyReader.h"

namespace wisp {

const JsonKeyReader::Wording JsonKeyReader::settingsWording{
    "The key \"%1\" is missing.", "The value of \"%1\" is not %2.", "The value of \"%1\" is not %2.", true};
const JsonKeyReader::Wording JsonKeyReader::recordWording{"missing key \"%1\"", "\"%1\" is not %2",
                                                          "\"%1\" is not %2", false};

namespace {

QString worded(const char* pattern, const char* key, const char* expected)
{
    // Filled in by replace() because a pattern may lack %2, as the texts for a missing key do; the
    // second step then changes nothing.
    return QString::fromLatin1(pattern)
        .replace(QLatin1String("%1"), QLatin1String(key))
        .replace(QLatin1String("%2"), QLatin1String(expected ? expected : ""));
}

} // namespace

std::optional<QJsonValue> JsonKeyReader::value(const char* key, const char* expected)
{
    // A read that has stopped returns nothing without recording it, so failedKeys() does not list
    // the keys skipped after the first failure.
    if (!reading())
        return std::nullopt;
    const QJsonValue v = m_object.value(QLatin1String(key));
    if (v.isUndefined() || (v.isNull() && m_wording.nullIsAbsent)) {
        // In Lenient mode an absent key gives nothing and no failure, which is how the caller's
        // field keeps its earlier value.
        if (m_mode != Mode::Lenient)
            record(key, worded(m_wording.missing, key, expected));
        return std::nullopt;
    }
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
    record(key, worded(m_wording.notA, key, expected));
}

void JsonKeyReader::failWith(const char* key, const QString& message)
{
    record(key, message);
}

void JsonKeyReader::failRequired(const char* key, const char* expected)
{
    record(key, worded(m_wording.requiredNotA, key, expected));
}

std::optional<QString> JsonKeyReader::string(const char* key)
{
    const auto v = value(key, "a string");
    if (!v)
        return std::nullopt;
    // With recordWording a null gets this far and fails as not a string; with settingsWording
    // value() has already treated it as absent.
    if (!v->isString()) {
        failRequired(key, "a string");
        return std::nullopt;
    }
    return v->toString();
}

void JsonKeyReader::readString(const char* key, QString& field)
{
    if (std::optional<QString> text = string(key))
        field = std::move(*text);
}

void JsonKeyReader::readBool(const char* key, bool& field)
{
    readField(
        key, field, [](const QJsonValue& v) { return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt; },
        "a Boolean");
}

void JsonKeyReader::readDouble(const char* key, double& field)
{
    readField(
        key, field,
        [](const QJsonValue& v) { return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt; },
        "a number");
}

void JsonKeyReader::readInt64(const char* key, qint64& field, const char* expected)
{
    readField(key, field, &int64Value, expected);
}

std::optional<long double> JsonKeyReader::wholeNumber(const char* key, long double min, long double max,
                                                      const char* expected, const char* notANumber)
{
    auto v = value(key, expected);
    if (!v)
        return std::nullopt;
    // Both bounds are inclusive: with 1 and 10, a 10 passes and an 11 fails with `expected`, while
    // the text "10" fails with `notANumber` if given. The wisp:: prefix is needed, since the
    // member of the same name hides the free function.
    if (auto n = wisp::wholeNumber(*v); n && *n >= min && *n <= max)
        return n;
    failRequired(key, notANumber && !v->isDouble() ? notANumber : expected);
    return std::nullopt;
}

void JsonKeyReader::readOptionalString(const char* key, std::optional<QString>& field)
{
    // Absent or null is no failure here. A value of another type is, and takes the wording for
    // keys that need not be there.
    if (auto v = optionalValue(key)) {
        if (v->isString())
            field = v->toString();
        else
            fail(key, "a string");
    }
}

void JsonKeyReader::readStringList(const char* key, QStringList& field)
{
    readField(key, field, &wisp::readStringList, "a list of strings");
}

void JsonKeyReader::record(const char* key, const QString& message)
{
    // Only the first message is kept, while the key list grows with each failure. The message must
    // not be empty, because failed() tells a failure by its text alone.
    if (!failed())
        m_error = message;
    m_failedKeys << QLatin1String(key);
}

} // namespace wisp
