#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace wisp {

// A ".strings" text table: "key" = "value"; pairs with /* */ and // comments,
// backslash escapes (\" \\ \n \t \r \0 \uXXXX \UXXXXXXXX) and UTF-8 or UTF-16
// text. A table that cannot be parsed keeps the pairs read before the fault.
class StringsTable {
public:
    static std::optional<StringsTable> load(const QString& path);
    static StringsTable parse(const QString& text, QString* error = nullptr);

    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<QString> value(const QString& key) const;
    QList<QString> keys() const { return m_values.keys(); }
    int size() const { return static_cast<int>(m_values.size()); }

private:
    QHash<QString, QString> m_values;
};

} // namespace wisp
