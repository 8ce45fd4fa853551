#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace wisp::test {

// The error answers a fake server was told to give, per kind of request:
// each one goes to a later request of its kind, after `after` more of that
// kind have passed.
class ScriptedFailures {
public:
    struct Failure {
        int after = 0;
        int status = 500;
        QByteArray body;
    };

    void add(const QString& kind, Failure failure) { m_failures[kind].append(std::move(failure)); }

    // The answer due for this request of `kind`, if any; counts it either way.
    std::optional<Failure> take(const QString& kind)
    {
        QList<Failure>& failures = m_failures[kind];
        if (failures.isEmpty())
            return std::nullopt;
        if (failures.first().after > 0) {
            --failures.first().after;
            return std::nullopt;
        }
        return failures.takeFirst();
    }

private:
    QMap<QString, QList<Failure>> m_failures;
};

} // namespace wisp::test
