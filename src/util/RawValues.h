#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// The one of `all` whose raw value, rawValue(value), is `raw`: the reading
// side of the enums whose stored form is their raw value.
template <typename E>
std::optional<E> fromRawValue(const QString& raw, const QList<E>& all)
{
    for (E value : all)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

} // namespace wisp
